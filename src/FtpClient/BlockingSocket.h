// Blocking IPv4 TCP socket with time-outs in front of sending and receiving: the
// network layer the FTP client is written against.
#pragma once

#include <memory>
#include <string>

#include "platform/Socket.h"

namespace nsSocket {

using SocketHandle = platform::SocketHandle;
using SocketAddress = platform::SocketAddress;
constexpr SocketHandle kInvalidSocket = platform::kInvalidSocket;

// A failed socket operation: the operation's name and the error number the
// socket layer reported at the moment the exception was made. Thrown by value;
// deliberately not a std::exception, so only code that names it catches it.
class CBlockingSocketException {
 public:
  explicit CBlockingSocketException(const char* operation);
  // A failure found before any socket call: `error` is the error number.
  CBlockingSocketException(const char* operation, int error);
  CBlockingSocketException(const CBlockingSocketException&) = default;
  CBlockingSocketException& operator=(const CBlockingSocketException&) = default;
  virtual ~CBlockingSocketException();

  // The message, or the empty text when it does not fit 512 bytes. The argument
  // is ignored; pass null.
  virtual std::string GetMessageText(void* unused = nullptr) const;
  // Writes "<operation> error 0x%08x" (or "<operation> error" when the error
  // number is 0) into `buffer` and returns true; returns false and leaves the
  // buffer alone when the text and its terminating zero need more than `size`
  // bytes. `unused` is ignored.
  virtual bool FormatMessageText(char* buffer, unsigned size, unsigned* unused = nullptr) const;

  int GetErrorCode() const { return m_nError; }
  const std::string& GetOperation() const { return m_strOperation; }

 private:
  int m_nError;
  std::string m_strOperation;
};

// A blocking TCP/IPv4 socket. Every failing operation throws
// CBlockingSocketException with the operation's name, except the ones marked.
class IBlockingSocket {
 public:
  // Closes an open socket; never throws.
  virtual ~IBlockingSocket() = default;
  // A new closed socket of the same kind, owned by the caller; null when it
  // cannot be allocated. Never throws.
  virtual IBlockingSocket* NewInstance() const = 0;
  virtual void Create(int type = platform::kStreamSocket) = 0;
  virtual void Connect(const SocketAddress& address) = 0;
  virtual void Bind(const SocketAddress& address) = 0;
  virtual void Listen() = 0;
  // Closes an open socket ignoring any error; never throws.
  virtual void CloseQuietly() = 0;
  // Accepts one connection into `target`, which must be a closed socket of the
  // same kind. False when the wait was interrupted by a signal.
  virtual bool Accept(IBlockingSocket& target, SocketAddress* peer) = 0;
  // Closes an open socket; when closing fails the handle is kept.
  virtual void Close() = 0;
  // Sends every byte, waiting up to `seconds` for room before each piece;
  // returns `length`. A negative `length` sends nothing and throws "Send"
  // with the error number EINVAL.
  virtual int Send(const char* data, int length, int seconds) = 0;
  // Waits up to `seconds` for data and makes one receive of up to `length`
  // bytes; returns the count, 0 when the peer has closed the connection.
  virtual int Receive(char* buffer, int length, int seconds) = 0;
  virtual void GetPeerName(SocketAddress& address) = 0;
  virtual void GetSockName(SocketAddress& address) = 0;
  // The open socket or kInvalidSocket; never throws.
  virtual SocketHandle Handle() const = 0;
  // True when data (or the peer's close) is waiting; does not wait.
  virtual bool IsReadable() = 0;
  // Address of `host` (a name or dotted address) with `port`.
  virtual SocketAddress GetHostByName(const char* host, unsigned short port) = 0;
  // Host name registered for the address; the text belongs to the resolver and
  // stays valid until the next look-up on this thread.
  virtual const char* GetHostByAddr(const SocketAddress& address) = 0;
};

class CBlockingSocket : public IBlockingSocket {
 public:
  CBlockingSocket();
  CBlockingSocket(const CBlockingSocket&) = delete;
  CBlockingSocket& operator=(const CBlockingSocket&) = delete;
  ~CBlockingSocket() override;

  IBlockingSocket* NewInstance() const override;
  void Create(int type = platform::kStreamSocket) override;
  void Connect(const SocketAddress& address) override;
  void Bind(const SocketAddress& address) override;
  void Listen() override;
  void CloseQuietly() override;
  bool Accept(IBlockingSocket& target, SocketAddress* peer) override;
  void Close() override;
  int Send(const char* data, int length, int seconds) override;
  int Receive(char* buffer, int length, int seconds) override;
  void GetPeerName(SocketAddress& address) override;
  void GetSockName(SocketAddress& address) override;
  SocketHandle Handle() const override { return m_hSocket; }
  bool IsReadable() override;
  SocketAddress GetHostByName(const char* host, unsigned short port) override;
  const char* GetHostByAddr(const SocketAddress& address) override;

 private:
  SocketHandle m_hSocket;
};

// A new closed CBlockingSocket, or null when it cannot be allocated.
std::unique_ptr<IBlockingSocket> CreateDefaultSocket();

}  // namespace nsSocket
