// Fuzzes the reading of server replies: the bytes arrive in pieces through an
// in-memory socket, and the client reads lines and replies until they run out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "FtpClient/FTPClient.h"

namespace {

// Hands out the input in pieces whose sizes come from the input itself.
class PieceSocket : public nsSocket::CBlockingSocket {
 public:
  PieceSocket(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  int Receive(char* buffer, int length, int) override {
    if (m_pos >= m_size) throw nsSocket::CBlockingSocketException("Receive timeout");
    std::size_t piece = 1 + m_data[m_pos++] % 64;
    piece = std::min({piece, m_size - m_pos, static_cast<std::size_t>(length)});
    std::memcpy(buffer, m_data + m_pos, piece);
    m_pos += piece;
    return static_cast<int>(piece);
  }
  int Send(const char*, int length, int) override { return length; }
  bool IsReadable() override { return m_pos < m_size && m_data[m_pos] % 2 == 0; }
  nsSocket::SocketHandle Handle() const override { return m_closed ? nsSocket::kInvalidSocket : 1000000; }
  void Close() override { m_closed = true; }
  void CloseQuietly() override { m_closed = true; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
  bool m_closed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned bufferSize = 2 + data[0] % 40;
  nsFTP::CFTPClient client(std::make_unique<PieceSocket>(data + 1, size - 1), 10, bufferSize, 0, "/");
  nsFTP::CServerReply reply;
  for (int i = 0; i < 1000 && client.IsConnected(); ++i) {
    if (!client.ReadReply(reply) && !client.IsConnected()) break;
  }
  return 0;
}
