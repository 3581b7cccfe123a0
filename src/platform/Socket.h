// IPv4 TCP sockets: the one place where the program talks to the system's socket calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// An open socket, or kInvalidSocket. Pointer-wide and unsigned, so "all bits set"
// means "no socket" the way callers of the socket classes expect.
using SocketHandle = std::uintptr_t;
constexpr SocketHandle kInvalidSocket = ~SocketHandle{0};

// Result of the calls below that return an int when they fail.
constexpr int kSocketError = -1;

constexpr std::uint16_t kAddressFamilyInet = 2;
constexpr int kStreamSocket = 1;
constexpr int kDatagramSocket = 2;

// An IPv4 socket address laid out as the classic 16-byte record: family, port
// in network byte order, four address bytes and eight zero bytes.
struct SocketAddress {
  std::uint16_t family = kAddressFamilyInet;
  std::uint16_t port = 0;
  std::uint8_t address[4] = {0, 0, 0, 0};
  std::uint8_t zero[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(SocketAddress) == 16, "socket addresses are 16 bytes");

// The error number of the last failed socket call on this thread, 0 after a call
// that succeeded (a wait that timed out counts as success). Error numbers are
// the system's errno values.
int LastSocketError();

// Each call below sets LastSocketError. Calls interrupted by a signal are
// restarted, except CloseSocket (the descriptor is gone either way) and
// AcceptSocket (an interrupted accept is reported to the caller, as EINTR).
SocketHandle OpenSocket(int type);
int ConnectSocket(SocketHandle socket, const SocketAddress& address);
int BindSocket(SocketHandle socket, const SocketAddress& address);
int ListenSocket(SocketHandle socket, int backlog);
// The accepted socket, or kInvalidSocket; `peer` may be null.
SocketHandle AcceptSocket(SocketHandle socket, SocketAddress* peer);
int CloseSocket(SocketHandle socket);
// Bytes sent or kSocketError. A peer that has gone away gives an error (EPIPE),
// never a signal.
long SendSocket(SocketHandle socket, const char* data, std::size_t length);
// Bytes received, 0 when the peer has closed, or kSocketError.
long ReceiveSocket(SocketHandle socket, char* buffer, std::size_t length);

enum class WaitFor { Read, Write };
// Waits up to `seconds` for the socket to become readable or writable: 1 when it
// is, 0 on time-out, kSocketError on failure. 0 seconds only polls.
int WaitForSocket(SocketHandle socket, WaitFor what, long seconds);

int GetPeerAddress(SocketHandle socket, SocketAddress& address);
int GetLocalAddress(SocketHandle socket, SocketAddress& address);

// The first IPv4 address of `host`, or false (LastSocketError then gives the
// reason; EHOSTUNREACH when the name is unknown).
bool ResolveHost(const char* host, std::uint8_t address[4]);
// The host name registered for the address, or null. The text stays valid until
// the next call on the same thread.
const char* ReverseLookup(const std::uint8_t address[4]);

std::uint16_t HostToNetwork16(std::uint16_t value);
std::uint16_t NetworkToHost16(std::uint16_t value);

// Start-up and clean-up of the socket library. Linux sockets need neither; the
// counts stay so that every socket object can be seen to pair them.
void StartSocketLibrary();
void CleanUpSocketLibrary();
struct SocketLibraryCounts {
  long startups = 0;
  long cleanups = 0;
};
SocketLibraryCounts GetSocketLibraryCounts();

// ---- Test seams. The program itself never calls these. Each acts only on the
// calls made by the thread that set it, so a test's own peer thread is spared.

enum class SocketCall {
  Open, Connect, Bind, Listen, Accept, Close, Send, Receive, Wait,
  GetPeerAddress, GetLocalAddress, Resolve, ReverseLookup
};

// Makes the next `count` calls of `call` fail with the errno value `error`
// instead of reaching the system; for Wait, `error` 0 makes the wait time out.
// An injected EINTR goes through the same restart as a real one.
void InjectSocketFaultForTesting(SocketCall call, int error, int count = 1);
void ClearSocketFaultsForTesting();
// How many times `call` has reached the wrapper (injected failures and restarts
// included).
long SocketCallCountForTesting(SocketCall call);
// Length of one "second" of the waits above, in milliseconds (1000 unless a test
// shortens it).
void SetSecondLengthForTesting(long milliseconds);
// Makes each send pass at most `bytes` bytes to the system (0: no limit), so
// that senders meet partial sends.
void LimitSendLengthForTesting(std::size_t bytes);

}  // namespace platform
