// Blocking socket over the platform socket layer.
#include "FtpClient/BlockingSocket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "log/FileLogMsg.h"

namespace nsSocket {

// Delegates to the two-argument form with the error number the socket layer reports now, so it
// must be made straight after the failing call, before anything else can change that number.
CBlockingSocketException::CBlockingSocketException(const char* operation)
    : CBlockingSocketException(operation, platform::LastSocketError()) {}

CBlockingSocketException::CBlockingSocketException(const char* operation, int error)
    : m_nError(error), m_strOperation(operation != nullptr ? operation : "") {}

CBlockingSocketException::~CBlockingSocketException() = default;

std::string CBlockingSocketException::GetMessageText(void*) const {
  // The buffer starts zero-filled, so when FormatMessageText refuses and leaves it alone, the
  // first byte is zero and the result is the empty string.
  std::vector<char> buffer(512, '\0');
  FormatMessageText(buffer.data(), static_cast<unsigned>(buffer.size()), nullptr);
  return std::string(buffer.data());
}

bool CBlockingSocketException::FormatMessageText(char* buffer, unsigned size, unsigned*) const {
  // The margins are the fixed parts plus the terminating zero: " error 0x" and
  // eight digits are 17 characters, " error" is 6.
  if (m_nError != 0) {
    // Example: "Connect" with error 0x6f needs 7 + 18 = 25 bytes, since "Connect error 0x0000006f"
    // is 24 characters and its terminating zero.
    if (m_strOperation.size() + 18 > size) return false;
    std::snprintf(buffer, size, "%s error 0x%08x", m_strOperation.c_str(),
                  static_cast<unsigned>(m_nError));
    return true;
  }
  // Example: "Send" with error 0 gives "Send error", 10 characters, so 4 + 7 = 11 bytes are
  // needed.
  if (m_strOperation.size() + 7 > size) return false;
  std::snprintf(buffer, size, "%s error", m_strOperation.c_str());
  return true;
}

// Each object starts the platform socket library once here and cleans it up once in its
// destructor, so starts and clean-ups stay paired per socket.
CBlockingSocket::CBlockingSocket() : m_hSocket(kInvalidSocket) { platform::StartSocketLibrary(); }

CBlockingSocket::~CBlockingSocket() {
  // The result of closing is not looked at, since a destructor must not throw.
  if (m_hSocket != kInvalidSocket) platform::CloseSocket(m_hSocket);
  platform::CleanUpSocketLibrary();
}

// With nothrow new, a failed allocation gives null instead of std::bad_alloc, as the interface's
// "never throws" needs.
IBlockingSocket* CBlockingSocket::NewInstance() const { return new (std::nothrow) CBlockingSocket(); }

void CBlockingSocket::Create(int type) {
  // Expects a closed socket: a handle held before is replaced without being closed.
  m_hSocket = platform::OpenSocket(type);
  if (m_hSocket == kInvalidSocket) throw CBlockingSocketException("Create");
}

void CBlockingSocket::Connect(const SocketAddress& address) {
  if (platform::ConnectSocket(m_hSocket, address) == platform::kSocketError)
    throw CBlockingSocketException("Connect");
}

void CBlockingSocket::Bind(const SocketAddress& address) {
  if (platform::BindSocket(m_hSocket, address) == platform::kSocketError)
    throw CBlockingSocketException("Bind");
}

void CBlockingSocket::Listen() {
  // At most 5 pending connections are queued.
  if (platform::ListenSocket(m_hSocket, 5) == platform::kSocketError)
    throw CBlockingSocketException("Listen");
}

void CBlockingSocket::CloseQuietly() {
  if (m_hSocket == kInvalidSocket) return;
  platform::CloseSocket(m_hSocket);
  // With the handle marked invalid, a second call and the destructor do nothing.
  m_hSocket = kInvalidSocket;
}

bool CBlockingSocket::Accept(IBlockingSocket& target, SocketAddress* peer) {
  // The target is always a CBlockingSocket: sockets of one kind accept into
  // sockets of the same kind. A handle it held is overwritten, not closed.
  auto& socket = static_cast<CBlockingSocket&>(target);
  socket.m_hSocket = platform::AcceptSocket(m_hSocket, peer);
  if (socket.Handle() != kInvalidSocket) return true;
  // The target's handle is then kInvalidSocket, and the caller may accept again.
  if (platform::LastSocketError() == EINTR) return false;
  throw CBlockingSocketException("Accept");
}

void CBlockingSocket::Close() {
  // A closed socket skips the call; when closing fails, the throw skips the next line, so the
  // handle is kept.
  if (m_hSocket != kInvalidSocket && platform::CloseSocket(m_hSocket) == platform::kSocketError)
    throw CBlockingSocketException("Close");
  m_hSocket = kInvalidSocket;
}

int CBlockingSocket::Send(const char* data, int length, int seconds) {
  // A negative length would read as a huge unsigned count and send whatever
  // memory follows `data`.
  if (length < 0) throw CBlockingSocketException("Send", EINVAL);
  // A zero length still runs the loop once: it waits for room and sends nothing. Example: length
  // 10 sent as 6 then 4 bytes takes two rounds, each with its own wait.
  int sent = 0;
  do {
    // A result of 0 means the wait ran out.
    if (platform::WaitForSocket(m_hSocket, platform::WaitFor::Write, seconds) == 0)
      throw CBlockingSocketException("Send timeout");
    long count = platform::SendSocket(m_hSocket, data + sent, static_cast<std::size_t>(length - sent));
    if (count == platform::kSocketError) throw CBlockingSocketException("Send");
    sent += static_cast<int>(count);
  } while (sent < length);
  return sent;
}

int CBlockingSocket::Receive(char* buffer, int length, int seconds) {
  if (platform::WaitForSocket(m_hSocket, platform::WaitFor::Read, seconds) == 0)
    throw CBlockingSocketException("Receive timeout");
  // A negative length asks for 0 bytes.
  long count = platform::ReceiveSocket(m_hSocket, buffer, static_cast<std::size_t>(length < 0 ? 0 : length));
  // Logged before the result is looked at, so a failed receive shows as -1. The
  // error number is the socket layer's own and survives the logging.
  CFileLogMsg::GetInstance()->Log(LOG_INFO, "CBlockingSocket::Receive: Size %ld", count);
  // A count of 0, the peer's close, is returned rather than thrown.
  if (count == platform::kSocketError) throw CBlockingSocketException("Receive");
  return static_cast<int>(count);
}

void CBlockingSocket::GetPeerName(SocketAddress& address) {
  if (platform::GetPeerAddress(m_hSocket, address) == platform::kSocketError)
    throw CBlockingSocketException("GetPeerName");
}

void CBlockingSocket::GetSockName(SocketAddress& address) {
  if (platform::GetLocalAddress(m_hSocket, address) == platform::kSocketError)
    throw CBlockingSocketException("GetSockName");
}

bool CBlockingSocket::IsReadable() {
  // A zero wait only polls: 1 means readable, 0 means nothing waiting.
  int ready = platform::WaitForSocket(m_hSocket, platform::WaitFor::Read, 0);
  if (ready == platform::kSocketError) throw CBlockingSocketException("Socket Error");
  return ready == 1;
}

SocketAddress CBlockingSocket::GetHostByName(const char* host, unsigned short port) {
  SocketAddress address;
  if (!platform::ResolveHost(host, address.address)) throw CBlockingSocketException("GetHostByName");
  address.family = platform::kAddressFamilyInet;
  // The port is stored in network byte order: port 21 is held as the bytes 0x00 0x15.
  address.port = platform::HostToNetwork16(port);
  return address;
}

const char* CBlockingSocket::GetHostByAddr(const SocketAddress& address) {
  // The pointer is passed on as the resolver gave it.
  const char* name = platform::ReverseLookup(address.address);
  if (name == nullptr) throw CBlockingSocketException("GetHostByAddr");
  return name;
}

std::unique_ptr<IBlockingSocket> CreateDefaultSocket() {
  // As NewInstance, but owned; an allocation failure gives an empty pointer.
  return std::unique_ptr<IBlockingSocket>(new (std::nothrow) CBlockingSocket());
}

}  // namespace nsSocket
