// Fuzzes the reading of server replies: the bytes arrive in pieces through an
// in-memory socket, and the client reads lines and replies until they run out.
// However the bytes are cut into pieces, the lines read must be the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FtpClient/FTPClient.h"

namespace {

// Hands out the text in pieces: of sizes drawn from `seed`, or, with a seed
// of 0, as much as each receive asks for. When the text has run out, every
// receive times out.
class PieceSocket : public nsSocket::CBlockingSocket {
 public:
  PieceSocket(const std::uint8_t* data, std::size_t size, std::uint32_t seed)
      : m_data(data), m_size(size), m_state(seed) {}
  int Receive(char* buffer, int length, int) override {
    if (m_pos >= m_size) throw nsSocket::CBlockingSocketException("Receive timeout");
    std::size_t piece = m_state == 0 ? m_size : 1 + Next() % 64;
    piece = std::min({piece, m_size - m_pos, static_cast<std::size_t>(length)});
    std::memcpy(buffer, m_data + m_pos, piece);
    m_pos += piece;
    return static_cast<int>(piece);
  }
  int Send(const char*, int length, int) override { return length; }
  bool IsReadable() override { return m_pos < m_size && (m_state == 0 || Next() % 2 == 0); }
  nsSocket::SocketHandle Handle() const override { return m_closed ? nsSocket::kInvalidSocket : 1000000; }
  void Close() override { m_closed = true; }
  void CloseQuietly() override { m_closed = true; }

 private:
  std::uint32_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
  }

  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
  std::uint32_t m_state;
  bool m_closed = false;
};

std::vector<std::string> Lines(const std::uint8_t* data, std::size_t size, std::uint32_t seed,
                               unsigned bufferSize) {
  nsFTP::CFTPClient client(std::make_unique<PieceSocket>(data, size, seed), 10, bufferSize, 0, "/");
  std::vector<std::string> lines;
  std::string line;
  // Each line takes at least one byte; the time-out after the last piece ends
  // the reading and drops any rest held without a line end.
  for (std::size_t i = 0; i <= size + 1 && client.ReadReplyLine(line); ++i) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned bufferSize = 2 + data[0] % 40;
  const std::uint32_t seed = 1u + data[1];
  const std::uint8_t* text = data + 2;
  const std::size_t length = size - 2;

  if (Lines(text, length, seed, bufferSize) != Lines(text, length, 0, bufferSize)) __builtin_trap();

  nsFTP::CFTPClient client(std::make_unique<PieceSocket>(text, length, seed), 10, bufferSize, 0, "/");
  nsFTP::CServerReply reply;
  for (int i = 0; i < 1000 && client.IsConnected(); ++i) {
    if (!client.ReadReply(reply) && !client.IsConnected()) break;
  }
  return 0;
}
