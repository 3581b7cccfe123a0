// IPv4 TCP sockets over the POSIX socket calls, with the test seams that let a
// test make any call fail or time out.
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <atomic>

namespace platform {
namespace {

// Set by Call after every wrapped call on this thread: the error of a failed call, or 0 after a
// good one.
thread_local int t_lastError = 0;

// Shared by all threads, unlike the test seams, so starts and clean-ups made on any thread add up
// to one pair of counts.
std::atomic<long> g_startups{0};
std::atomic<long> g_cleanups{0};
// The test seams act on the calling thread only, so a peer running on another
// thread of the same test is never hit by a fault meant for the client.
thread_local long t_secondLengthMs = 1000;
thread_local std::size_t t_sendLimit = 0;

// One counter slot per SocketCall value. This holds only while ReverseLookup stays the last
// enumerator.
constexpr int kCallKinds = static_cast<int>(SocketCall::ReverseLookup) + 1;
thread_local long t_callCounts[kCallKinds] = {};

// `remaining` is how many more calls of `call` are still to fail with `error`.
struct Fault {
  SocketCall call;
  int error;
  int remaining;
};
thread_local std::vector<Fault> t_faults;

// Counts the call and tells whether a test wants it to fail; the error to fail
// with goes to `error`.
bool TakeFault(SocketCall call, int* error) {
  // Counted on every pass, so each restart after EINTR counts as a call of its own.
  t_callCounts[static_cast<int>(call)]++;
  // The first matching fault in injection order wins. Example: Send EINTR with count 2, then Send
  // EPIPE with count 1: one SendSocket restarts twice and then returns kSocketError with EPIPE.
  for (auto it = t_faults.begin(); it != t_faults.end(); ++it) {
    if (it->call != call) continue;
    *error = it->error;
    // The return right after the erase keeps the invalidated iterator from being used.
    if (--it->remaining <= 0) t_faults.erase(it);
    return true;
  }
  return false;
}

// The one place where system calls are made: counts the call, applies an
// injected fault, restarts after EINTR when `restart` says so, and records the
// error for LastSocketError. `failed` tells a failed result from a good one.
template <typename Result, typename SysCall, typename Failed>
Result Call(SocketCall call, bool restart, Result failure, SysCall sysCall,
            Failed failed) {
  for (;;) {
    int injected = 0;
    Result result;
    int error = 0;
    if (TakeFault(call, &injected)) {
      // An injected 0 for a wait stands for a time-out: the result is 0, with no error and no
      // poll.
      if (call == SocketCall::Wait && injected == 0) {
        t_lastError = 0;
        return Result{0};
      }
      result = failure;
      error = injected;
    } else {
      // Cleared so that a lambda can tell whether the library call set errno (the EAI_SYSTEM
      // checks below rely on this).
      errno = 0;
      result = sysCall();
      error = failed(result) ? errno : 0;
    }
    // A restart goes back through TakeFault, so a queued fault can also hit the retried call.
    if (failed(result) && error == EINTR && restart) continue;
    t_lastError = failed(result) ? error : 0;
    return result;
  }
}

// Handles above the int range cannot be descriptors.
int Fd(SocketHandle socket) {
  // A handle that is no descriptor (kInvalidSocket included) becomes -1, which
  // every call rejects with EBADF.
  return socket > static_cast<SocketHandle>(2147483647) ? -1 : static_cast<int>(socket);
}

// The port is copied as stored, already in network byte order. The memset leaves sin_zero and any
// padding zero.
sockaddr_in ToSystem(const SocketAddress& address) {
  sockaddr_in result;
  std::memset(&result, 0, sizeof result);
  result.sin_family = address.family;
  result.sin_port = address.port;
  std::memcpy(&result.sin_addr, address.address, 4);
  return result;
}

SocketAddress FromSystem(const sockaddr_in& address) {
  SocketAddress result;
  result.family = address.sin_family;
  result.port = address.sin_port;
  std::memcpy(result.address, &address.sin_addr, 4);
  return result;
}

// Values other than the two known types go to the system unchanged.
int SystemType(int type) {
  switch (type) {
    case kStreamSocket: return SOCK_STREAM;
    case kDatagramSocket: return SOCK_DGRAM;
    default: return type;
  }
}

bool IntFailed(int result) { return result == -1; }
bool LongFailed(long result) { return result == -1; }
bool HandleFailed(SocketHandle result) { return result == kInvalidSocket; }

SocketHandle FromFd(int fd) { return fd < 0 ? kInvalidSocket : static_cast<SocketHandle>(fd); }

// `length` is reset inside the lambda so that each restart passes the full size. `address` is
// written only when the call succeeded.
int AddressCall(SocketCall call, SocketHandle socket, SocketAddress& address,
                int (*sysCall)(int, sockaddr*, socklen_t*)) {
  sockaddr_in system;
  std::memset(&system, 0, sizeof system);
  int result = Call<int>(call, true, kSocketError, [&] {
    socklen_t length = sizeof system;
    return sysCall(Fd(socket), reinterpret_cast<sockaddr*>(&system), &length);
  }, IntFailed);
  if (result != kSocketError) address = FromSystem(system);
  return result;
}

}  // namespace

int LastSocketError() { return t_lastError; }

SocketHandle OpenSocket(int type) {
  // SOCK_CLOEXEC is ORed into the type so that the descriptor is not inherited across exec.
  return Call<SocketHandle>(SocketCall::Open, true, kInvalidSocket, [&] {
    return FromFd(::socket(AF_INET, SystemType(type) | SOCK_CLOEXEC, 0));
  }, HandleFailed);
}

int ConnectSocket(SocketHandle socket, const SocketAddress& address) {
  sockaddr_in system = ToSystem(address);
  return Call<int>(SocketCall::Connect, true, kSocketError, [&] {
    return ::connect(Fd(socket), reinterpret_cast<const sockaddr*>(&system), sizeof system);
  }, IntFailed);
}

int BindSocket(SocketHandle socket, const SocketAddress& address) {
  sockaddr_in system = ToSystem(address);
  return Call<int>(SocketCall::Bind, true, kSocketError, [&] {
    return ::bind(Fd(socket), reinterpret_cast<const sockaddr*>(&system), sizeof system);
  }, IntFailed);
}

int ListenSocket(SocketHandle socket, int backlog) {
  return Call<int>(SocketCall::Listen, true, kSocketError,
                   [&] { return ::listen(Fd(socket), backlog); }, IntFailed);
}

SocketHandle AcceptSocket(SocketHandle socket, SocketAddress* peer) {
  sockaddr_in system;
  std::memset(&system, 0, sizeof system);
  // Not restarted: an interrupted accept returns kInvalidSocket with EINTR.
  SocketHandle result = Call<SocketHandle>(SocketCall::Accept, false, kInvalidSocket, [&] {
    socklen_t length = sizeof system;
    return FromFd(::accept4(Fd(socket), reinterpret_cast<sockaddr*>(&system), &length, SOCK_CLOEXEC));
  }, HandleFailed);
  if (result != kInvalidSocket && peer != nullptr) *peer = FromSystem(system);
  return result;
}

int CloseSocket(SocketHandle socket) {
  // Never restarted: after an interrupted close the descriptor is already gone,
  // and closing the number again could close someone else's file.
  return Call<int>(SocketCall::Close, false, kSocketError,
                   [&] { return ::close(Fd(socket)); }, IntFailed);
}

long SendSocket(SocketHandle socket, const char* data, std::size_t length) {
  return Call<long>(SocketCall::Send, true, kSocketError, [&] {
    // `length` is captured by reference, so a clipped length also holds for any restart of the
    // same send.
    if (t_sendLimit != 0 && length > t_sendLimit) length = t_sendLimit;
    // MSG_NOSIGNAL turns a vanished peer into EPIPE instead of SIGPIPE.
    return static_cast<long>(::send(Fd(socket), data, length, MSG_NOSIGNAL));
  }, LongFailed);
}

long ReceiveSocket(SocketHandle socket, char* buffer, std::size_t length) {
  return Call<long>(SocketCall::Receive, true, kSocketError, [&] {
    return static_cast<long>(::recv(Fd(socket), buffer, length, 0));
  }, LongFailed);
}

int WaitForSocket(SocketHandle socket, WaitFor what, long seconds) {
  // poll rather than select: a descriptor above FD_SETSIZE must not overrun a set.
  long long ms = static_cast<long long>(seconds < 0 ? 0 : seconds) * t_secondLengthMs;
  // Negative seconds count as 0, and the result is capped at the largest int. Example: 5 seconds
  // with a test second of 10 ms gives a 50 ms poll.
  int timeout = ms > 2147483647LL ? 2147483647 : static_cast<int>(ms);
  return Call<int>(SocketCall::Wait, true, kSocketError, [&] {
    pollfd entry{Fd(socket), static_cast<short>(what == WaitFor::Read ? POLLIN : POLLOUT), 0};
    // A handle that is no descriptor fails at once with EBADF instead of being polled.
    if (entry.fd < 0) {
      errno = EBADF;
      return -1;
    }
    int ready = ::poll(&entry, 1, timeout);
    // poll counts an invalid descriptor as ready. Here it becomes a failure with EBADF.
    if (ready > 0 && (entry.revents & POLLNVAL)) {
      errno = EBADF;
      return -1;
    }
    // With one entry, poll's result is 1 when ready or 0 on time-out.
    return ready;
  }, IntFailed);
}

int GetPeerAddress(SocketHandle socket, SocketAddress& address) {
  return AddressCall(SocketCall::GetPeerAddress, socket, address, ::getpeername);
}

int GetLocalAddress(SocketHandle socket, SocketAddress& address) {
  return AddressCall(SocketCall::GetLocalAddress, socket, address, ::getsockname);
}

// Resolver codes are turned into errno values: EAI_SYSTEM keeps the errno it set, EAI_AGAIN
// becomes EAGAIN, EAI_MEMORY becomes ENOMEM, and every other code becomes EHOSTUNREACH.
bool ResolveHost(const char* host, std::uint8_t address[4]) {
  int result = Call<int>(SocketCall::Resolve, true, kSocketError, [&] {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = ::getaddrinfo(host, nullptr, &hints, &list);
    if (rc != 0 || list == nullptr) {
      if (rc == EAI_SYSTEM && errno != 0) return -1;
      errno = rc == EAI_AGAIN ? EAGAIN : rc == EAI_MEMORY ? ENOMEM : EHOSTUNREACH;
      if (list != nullptr) ::freeaddrinfo(list);
      return -1;
    }
    // The hints ask for AF_INET, so the first entry's address is a sockaddr_in.
    std::memcpy(address, &reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr, 4);
    ::freeaddrinfo(list);
    return 0;
  }, IntFailed);
  return result == 0;
}

const char* ReverseLookup(const std::uint8_t address[4]) {
  // One buffer per thread, overwritten by the next lookup on that thread.
  thread_local char name[NI_MAXHOST];
  int result = Call<int>(SocketCall::ReverseLookup, true, kSocketError, [&] {
    sockaddr_in system;
    std::memset(&system, 0, sizeof system);
    system.sin_family = AF_INET;
    std::memcpy(&system.sin_addr, address, 4);
    // NI_NAMEREQD makes an address without a registered name fail, instead of coming back in
    // numeric form.
    int rc = ::getnameinfo(reinterpret_cast<const sockaddr*>(&system), sizeof system, name,
                           sizeof name, nullptr, 0, NI_NAMEREQD);
    if (rc != 0) {
      if (rc == EAI_SYSTEM && errno != 0) return -1;
      errno = rc == EAI_AGAIN ? EAGAIN : rc == EAI_MEMORY ? ENOMEM : EHOSTUNREACH;
      return -1;
    }
    return 0;
  }, IntFailed);
  return result == 0 ? name : nullptr;
}

std::uint16_t HostToNetwork16(std::uint16_t value) { return htons(value); }
std::uint16_t NetworkToHost16(std::uint16_t value) { return ntohs(value); }

// Only counted: no system call is made.
void StartSocketLibrary() { g_startups++; }
void CleanUpSocketLibrary() { g_cleanups++; }

SocketLibraryCounts GetSocketLibraryCounts() {
  SocketLibraryCounts counts;
  counts.startups = g_startups.load();
  counts.cleanups = g_cleanups.load();
  return counts;
}

void InjectSocketFaultForTesting(SocketCall call, int error, int count) {
  // A count of zero or less queues nothing.
  if (count > 0) t_faults.push_back(Fault{call, error, count});
}

// The call counts are kept; only the queued faults go.
void ClearSocketFaultsForTesting() { t_faults.clear(); }

long SocketCallCountForTesting(SocketCall call) { return t_callCounts[static_cast<int>(call)]; }

// A negative length is stored as 0, which turns every wait into a bare poll.
void SetSecondLengthForTesting(long milliseconds) { t_secondLengthMs = milliseconds < 0 ? 0 : milliseconds; }

void LimitSendLengthForTesting(std::size_t bytes) { t_sendLimit = bytes; }

}  // namespace platform
