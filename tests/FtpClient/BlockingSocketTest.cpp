// Blocking socket: library start-up pairs, closing, time-outs, partial sends,
// error messages, over real loopback connections.
#include "FtpClient/BlockingSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "support/ProgramFolder.h"
#include "support/ScriptedPeer.h"
#include "support/TempDir.h"

namespace {

using nsSocket::CBlockingSocket;
using nsSocket::CBlockingSocketException;
using nsSocket::kInvalidSocket;
using platform::SocketCall;
using testsupport::ScriptedPeer;

class BlockingSocketTest : public ::testing::Test {
 protected:
  // The testing hooks are process-wide, so each test's faults, second length and send limit are
  // undone here, even when the test fails midway.
  void TearDown() override {
    platform::ClearSocketFaultsForTesting();
    // 1000 is a full second, as the receive time-out test calls it; tests shorten it to 20 so
    // one-second time-outs end quickly.
    platform::SetSecondLengthForTesting(1000);
    // Undoes the 1000-byte cap that the partial-send test puts on each send.
    platform::LimitSendLengthForTesting(0);
  }

  // A socket connected to `peer`.
  static std::unique_ptr<CBlockingSocket> ConnectTo(const ScriptedPeer& peer) {
    auto socket = std::make_unique<CBlockingSocket>();
    // Create opens the descriptor that Connect then uses; GetHostByName turns the numeric loopback
    // address and the peer's port into a socket address.
    socket->Create();
    socket->Connect(socket->GetHostByName("127.0.0.1", peer.port()));
    return socket;
  }
};

// An exception made right after a socket call failed with `error`.
CBlockingSocketException ExceptionWithCode(const char* operation, int error) {
  // The fault makes the next receive fail with `error`, and receiving on the invalid handle
  // triggers it. The exception built right after picks up that code, as GetErrorCode shows in the
  // message test.
  platform::InjectSocketFaultForTesting(SocketCall::Receive, error);
  char byte;
  platform::ReceiveSocket(kInvalidSocket, &byte, 1);
  return CBlockingSocketException(operation);
}

// Runs `action` and returns the message of the socket exception it throws.
template <typename Action>
std::string ThrownMessage(Action action) {
  try {
    action();
  } catch (const CBlockingSocketException& e) {
    return e.GetMessageText(nullptr);
  }
  // A sentinel text, so a call that throws nothing fails the comparison with a readable value;
  // other exception types escape and fail the test.
  return "(nothing thrown)";
}

TEST_F(BlockingSocketTest, EachObjectStartsAndCleansUpTheLibraryOnceAndNeverClosesWhenUnopened) {
  // Each object pairs one library start-up with one clean-up, and NewInstance makes a second such
  // object. The counts are cumulative, so they are compared with a snapshot taken first.
  const auto before = platform::GetSocketLibraryCounts();
  const long closes = platform::SocketCallCountForTesting(SocketCall::Close);
  {
    CBlockingSocket socket;
    EXPECT_EQ(kInvalidSocket, socket.Handle());
    EXPECT_EQ(before.startups + 1, platform::GetSocketLibraryCounts().startups);
    EXPECT_EQ(before.cleanups, platform::GetSocketLibraryCounts().cleanups);
    std::unique_ptr<nsSocket::IBlockingSocket> another(socket.NewInstance());
    ASSERT_NE(nullptr, another);
    EXPECT_EQ(kInvalidSocket, another->Handle());
    EXPECT_EQ(before.startups + 2, platform::GetSocketLibraryCounts().startups);
  }
  // Both objects are gone here, so two clean-ups match the two start-ups, and neither ever had a
  // descriptor to close.
  EXPECT_EQ(before.cleanups + 2, platform::GetSocketLibraryCounts().cleanups);
  EXPECT_EQ(closes, platform::SocketCallCountForTesting(SocketCall::Close));

  // The factory also hands back an unopened socket.
  auto created = nsSocket::CreateDefaultSocket();
  ASSERT_NE(nullptr, created);
  EXPECT_EQ(kInvalidSocket, created->Handle());
}

TEST_F(BlockingSocketTest, ClosingAClosedSocketDoesNothing) {
  CBlockingSocket socket;
  const long closes = platform::SocketCallCountForTesting(SocketCall::Close);
  // Neither Close nor CloseQuietly reaches the system close while the handle is invalid.
  EXPECT_NO_THROW(socket.Close());
  EXPECT_NO_THROW(socket.CloseQuietly());
  EXPECT_EQ(closes, platform::SocketCallCountForTesting(SocketCall::Close));
  EXPECT_EQ(kInvalidSocket, socket.Handle());
}

TEST_F(BlockingSocketTest, FailedCloseKeepsTheHandleAndCloseQuietlyThenClosesIt) {
  CBlockingSocket socket;
  socket.Create();
  const auto handle = socket.Handle();
  ASSERT_NE(kInvalidSocket, handle);

  platform::InjectSocketFaultForTesting(SocketCall::Close, EIO);
  // A failed Close throws and keeps the handle, so the caller may still close it; the code prints
  // as eight hex digits, EIO being 5.
  EXPECT_EQ("Close error 0x00000005", ThrownMessage([&] { socket.Close(); }));
  EXPECT_EQ(handle, socket.Handle());

  const long closes = platform::SocketCallCountForTesting(SocketCall::Close);
  platform::InjectSocketFaultForTesting(SocketCall::Close, EIO);
  EXPECT_NO_THROW(socket.CloseQuietly());
  // CloseQuietly swallows the same failure but still makes one close call and forgets the handle.
  EXPECT_EQ(closes + 1, platform::SocketCallCountForTesting(SocketCall::Close));
  EXPECT_EQ(kInvalidSocket, socket.Handle());
  // The injected failure never reached the system: close the real descriptor.
  platform::CloseSocket(handle);
}

TEST_F(BlockingSocketTest, MessageTextsAndTheirExactBufferMargins) {
  // The size column is the buffer length offered. "Send error 0x00000020" is 21 characters and
  // needs 22 with its terminator, so 21 fails; with error 0 the hex part is left out, so "Send
  // error" needs 11.
  const struct {
    const char* operation;
    int error;
    unsigned size;
    bool fits;
    const char* text;
  } rows[] = {
      {"Send", 32, 22, true, "Send error 0x00000020"},
      {"Send", 32, 21, false, ""},
      {"Send", 0, 11, true, "Send error"},
      {"Send", 0, 10, false, ""},
      {"Accept", 10004, 64, true, "Accept error 0x00002714"},
      {"Receive", 10054, 64, true, "Receive error 0x00002746"},
      {"Receive timeout", 0, 64, true, "Receive timeout error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.operation) + " size " + std::to_string(row.size));
    const CBlockingSocketException e = ExceptionWithCode(row.operation, row.error);
    EXPECT_EQ(row.error, e.GetErrorCode());
    char buffer[64];
    // Filled with '#' and terminated at its last byte, so a buffer the formatter did not touch
    // equals 63 '#' characters.
    std::memset(buffer, '#', sizeof buffer);
    buffer[63] = '\0';
    EXPECT_EQ(row.fits, e.FormatMessageText(buffer, row.size, nullptr));
    if (row.fits) {
      EXPECT_STREQ(row.text, buffer);
      EXPECT_EQ(row.text, e.GetMessageText(nullptr));
    } else {
      EXPECT_EQ(std::string(63, '#'), buffer) << "the buffer must be left as it was";
    }
    const CBlockingSocketException copy = e;
    EXPECT_EQ(e.GetMessageText(nullptr), copy.GetMessageText(nullptr));
  }
  // A text that does not fit the 512-byte buffer gives the empty message.
  const std::string longName(500, 'x');
  // 500 characters, plus the 17 of " error 0x00000001" and a terminator, need 518 bytes, more than
  // the 512 the message is built in.
  EXPECT_EQ("", ExceptionWithCode(longName.c_str(), 1).GetMessageText(nullptr));
}

TEST_F(BlockingSocketTest, ReceivesWhatThePeerSendsAndZeroWhenItCloses) {
  // The log folders are made first so the receives below have somewhere to write; the check then
  // reads every regular file directly inside Querrin_Log.
  testsupport::ProgramFolder folder;
  testsupport::MakeDir(folder.File("Querrin_Log"));
  testsupport::MakeDir(folder.File("Querrin_Log/INFO"));

  // The peer sends five bytes, waits for one line and then closes its end.
  ScriptedPeer peer({ScriptedPeer::Send("hello"), ScriptedPeer::ReadLine(), ScriptedPeer::Close()});
  auto socket = ConnectTo(peer);
  char buffer[16] = {};
  EXPECT_EQ(5, socket->Receive(buffer, sizeof buffer, 5));
  EXPECT_EQ("hello", std::string(buffer, 5));
  EXPECT_EQ(6, socket->Send("NOOP\r\n", 6, 5));
  // Once the peer has closed, Receive returns 0 rather than throwing.
  EXPECT_EQ(0, socket->Receive(buffer, sizeof buffer, 5));
  EXPECT_EQ(std::vector<std::string>{"NOOP\r\n"}, peer.Finish());

  std::string log;
  for (const auto& entry : boost::filesystem::directory_iterator(folder.File("Querrin_Log"))) {
    if (boost::filesystem::is_regular_file(entry.status())) log += testsupport::ReadFile(entry.path().string());
  }
  // Both receives, the one with data and the one at close, leave their sizes in the log.
  EXPECT_NE(std::string::npos, log.find("CBlockingSocket::Receive: Size 5")) << log;
  EXPECT_NE(std::string::npos, log.find("CBlockingSocket::Receive: Size 0")) << log;
}

TEST_F(BlockingSocketTest, ReceiveFailuresAndTimeOutsThrowTheirTexts) {
  ScriptedPeer peer({ScriptedPeer::ReadLine(), ScriptedPeer::Send("x"), ScriptedPeer::Pause(5000)});
  auto socket = ConnectTo(peer);
  char buffer[16];
  // The peer reads a line before it sends anything, so this receive has nothing to get; with a
  // second of 20, its one-second time-out ends quickly.
  platform::SetSecondLengthForTesting(20);
  EXPECT_EQ("Receive timeout error", ThrownMessage([&] { socket->Receive(buffer, sizeof buffer, 1); }));
  socket->Send("go\n", 3, 1);
  // The peer answers "x" only now; a full second keeps a busy machine from
  // turning the injected failure into a second time-out.
  platform::SetSecondLengthForTesting(1000);

  platform::InjectSocketFaultForTesting(SocketCall::Receive, ECONNRESET);
  platform::InjectSocketFaultForTesting(SocketCall::Wait, EINTR);  // restarted, not reported
  // The wait is retried past EINTR, and then the receive reports ECONNRESET, shown as 0x68.
  EXPECT_EQ("Receive error 0x00000068", ThrownMessage([&] { socket->Receive(buffer, sizeof buffer, 1); }));
}

TEST_F(BlockingSocketTest, InterruptedCallsAreRestarted) {
  ScriptedPeer peer({ScriptedPeer::Send("abc")});
  auto socket = ConnectTo(peer);
  const long receives = platform::SocketCallCountForTesting(SocketCall::Receive);
  // Two interrupted receives are retried, so the third call gets the three bytes: three receive
  // calls in all.
  platform::InjectSocketFaultForTesting(SocketCall::Receive, EINTR, 2);
  char buffer[8];
  EXPECT_EQ(3, socket->Receive(buffer, sizeof buffer, 5));
  EXPECT_EQ(receives + 3, platform::SocketCallCountForTesting(SocketCall::Receive));
}

TEST_F(BlockingSocketTest, SendLoopsOverPartialSendsWaitingBeforeEachOne) {
  ScriptedPeer peer({ScriptedPeer::Drain(10000)});
  auto socket = ConnectTo(peer);
  const std::string block(10000, 'x');
  // With each send capped at 1000 bytes, 10000 bytes take ten sends, and each one is preceded by
  // its own wait.
  platform::LimitSendLengthForTesting(1000);
  const long sends = platform::SocketCallCountForTesting(SocketCall::Send);
  const long waits = platform::SocketCallCountForTesting(SocketCall::Wait);
  EXPECT_EQ(10000, socket->Send(block.data(), static_cast<int>(block.size()), 5));
  EXPECT_EQ(sends + 10, platform::SocketCallCountForTesting(SocketCall::Send));
  EXPECT_EQ(waits + 10, platform::SocketCallCountForTesting(SocketCall::Wait));
  peer.Finish();
  EXPECT_EQ(10000, peer.drained());

  // A length of 0 still waits once and sends once.
  EXPECT_EQ(0, socket->Send("", 0, 5));
  EXPECT_EQ(sends + 11, platform::SocketCallCountForTesting(SocketCall::Send));
  EXPECT_EQ(waits + 11, platform::SocketCallCountForTesting(SocketCall::Wait));
}

TEST_F(BlockingSocketTest, SendFailuresAndTimeOutsThrowTheirTexts) {
  ScriptedPeer peer({ScriptedPeer::Pause(5000)});
  auto socket = ConnectTo(peer);
  // A wait that ends with code 0 counts as nothing ready, so Send reports its time-out; EPIPE on
  // the send itself gives 0x20.
  platform::InjectSocketFaultForTesting(SocketCall::Wait, 0);
  EXPECT_EQ("Send timeout error", ThrownMessage([&] { socket->Send("x", 1, 5); }));
  platform::InjectSocketFaultForTesting(SocketCall::Send, EPIPE);
  EXPECT_EQ("Send error 0x00000020", ThrownMessage([&] { socket->Send("x", 1, 5); }));
}

TEST_F(BlockingSocketTest, ANegativeLengthSendsNothingAndIsAnInvalidArgument) {
  ScriptedPeer peer({ScriptedPeer::ReadLine()});
  auto socket = ConnectTo(peer);
  // What lies beyond the data must never reach the peer.
  std::vector<char> block(1 << 20, 'x');
  const std::string secret = "SECRET-NOT-FOR-THE-PEER";
  std::copy(secret.begin(), secret.end(), block.begin() + 4096);
  const long sends = platform::SocketCallCountForTesting(SocketCall::Send);
  const long waits = platform::SocketCallCountForTesting(SocketCall::Wait);
  // -2147483647 - 1 writes the smallest int without a literal that overflows.
  for (int length : {-1, -2, -2147483647 - 1}) {
    SCOPED_TRACE(length);
    // Each negative length must be refused before any wait or send, with EINVAL (0x16 in the text)
    // under the operation name "Send".
    try {
      socket->Send(block.data(), length, 2);
      ADD_FAILURE() << "nothing thrown";
    } catch (const CBlockingSocketException& e) {
      EXPECT_EQ("Send", e.GetOperation());
      EXPECT_EQ(EINVAL, e.GetErrorCode());
      EXPECT_EQ("Send error 0x00000016", e.GetMessageText(nullptr));
    }
  }
  // Unchanged counts show that no system call ran, so no part of the buffer, the marker text
  // included, could reach the peer.
  EXPECT_EQ(sends, platform::SocketCallCountForTesting(SocketCall::Send));
  EXPECT_EQ(waits, platform::SocketCallCountForTesting(SocketCall::Wait));
  EXPECT_NE(kInvalidSocket, socket->Handle());
  // The connection carries on: the peer's first line is the next one sent.
  EXPECT_EQ(6, socket->Send("NOOP\r\n", 6, 2));
  EXPECT_EQ(std::vector<std::string>{"NOOP\r\n"}, peer.Finish());
}

TEST_F(BlockingSocketTest, ListenAcceptAndAddresses) {
  CBlockingSocket listener;
  listener.Create();
  // Binding to port 0 lets the system pick a free port, which GetSockName reads back for the
  // client to connect to.
  listener.Bind(listener.GetHostByName("127.0.0.1", 0));
  listener.Listen();
  nsSocket::SocketAddress local;
  listener.GetSockName(local);
  EXPECT_EQ(platform::kAddressFamilyInet, local.family);
  EXPECT_NE(0, local.port);

  CBlockingSocket client;
  client.Create();
  client.Connect(local);
  CBlockingSocket accepted;
  nsSocket::SocketAddress peer;
  // Accept fills `accepted` and the peer's address, here a loopback 127.x address.
  EXPECT_TRUE(listener.Accept(accepted, &peer));
  EXPECT_NE(kInvalidSocket, accepted.Handle());
  EXPECT_EQ(127, peer.address[0]);

  nsSocket::SocketAddress peerOfClient;
  client.GetPeerName(peerOfClient);
  EXPECT_EQ(local.port, peerOfClient.port);

  // IsReadable checks without waiting; the loop below waits in short steps, with a second of 20,
  // for the one byte to arrive, up to 100 tries.
  EXPECT_FALSE(accepted.IsReadable());
  client.Send("x", 1, 5);
  platform::SetSecondLengthForTesting(20);
  for (int i = 0; i < 100 && !accepted.IsReadable(); ++i) {
    platform::WaitForSocket(accepted.Handle(), platform::WaitFor::Read, 1);
  }
  EXPECT_TRUE(accepted.IsReadable());

  // An interrupted accept reports false; any other failure throws.
  CBlockingSocket target;
  platform::InjectSocketFaultForTesting(SocketCall::Accept, EINTR);
  // An interrupted accept returns false, while EMFILE (0x18) throws; in both cases the target gets
  // no handle.
  EXPECT_FALSE(listener.Accept(target, nullptr));
  platform::InjectSocketFaultForTesting(SocketCall::Accept, EMFILE);
  EXPECT_EQ("Accept error 0x00000018", ThrownMessage([&] { listener.Accept(target, nullptr); }));
  EXPECT_EQ(kInvalidSocket, target.Handle());
}

TEST_F(BlockingSocketTest, OperationsOnAClosedSocketThrowTheirTexts) {
  // The socket is never created, so each call fails with EBADF; IsReadable names its operation
  // "Socket Error".
  CBlockingSocket socket;
  nsSocket::SocketAddress address = socket.GetHostByName("127.0.0.1", 9);
  const std::string bad = " error 0x" + std::string(6, '0') + "09";  // EBADF
  EXPECT_EQ("Connect" + bad, ThrownMessage([&] { socket.Connect(address); }));
  EXPECT_EQ("Bind" + bad, ThrownMessage([&] { socket.Bind(address); }));
  EXPECT_EQ("Listen" + bad, ThrownMessage([&] { socket.Listen(); }));
  EXPECT_EQ("GetPeerName" + bad, ThrownMessage([&] { socket.GetPeerName(address); }));
  EXPECT_EQ("GetSockName" + bad, ThrownMessage([&] { socket.GetSockName(address); }));
  EXPECT_EQ("Socket Error" + bad, ThrownMessage([&] { socket.IsReadable(); }));
  char buffer[4];
  EXPECT_EQ("Receive" + bad, ThrownMessage([&] { socket.Receive(buffer, 4, 1); }));
  EXPECT_EQ("Send" + bad, ThrownMessage([&] { socket.Send("x", 1, 1); }));

  platform::InjectSocketFaultForTesting(SocketCall::Open, EMFILE);
  // An injected open failure makes Create throw and leaves the handle invalid.
  EXPECT_EQ("Create error 0x00000018", ThrownMessage([&] { socket.Create(); }));
  EXPECT_EQ(kInvalidSocket, socket.Handle());
}

TEST_F(BlockingSocketTest, ConnectToAPortNobodyListensOnIsRefused) {
  CBlockingSocket probe;
  probe.Create();
  probe.Bind(probe.GetHostByName("127.0.0.1", 0));
  nsSocket::SocketAddress address;
  probe.GetSockName(address);  // bound but not listening: connecting is refused

  CBlockingSocket socket;
  socket.Create();
  // The refusal shows as ECONNREFUSED, 0x6f.
  EXPECT_EQ("Connect error 0x0000006f", ThrownMessage([&] { socket.Connect(address); }));
}

TEST_F(BlockingSocketTest, HostLookUps) {
  CBlockingSocket socket;
  const nsSocket::SocketAddress address = socket.GetHostByName("127.0.0.1", 21);
  EXPECT_EQ(2, address.family);
  EXPECT_EQ(platform::HostToNetwork16(21), address.port);
  EXPECT_EQ(127, address.address[0]);
  EXPECT_EQ(1, address.address[3]);
  for (unsigned char zero : address.zero) EXPECT_EQ(0, zero);
  EXPECT_EQ(kInvalidSocket, socket.Handle());

  EXPECT_STREQ("localhost", socket.GetHostByAddr(address));

  // Injected resolver failures throw with their operation name and EHOSTUNREACH, shown as 0x71.
  platform::InjectSocketFaultForTesting(SocketCall::Resolve, EHOSTUNREACH);
  EXPECT_EQ("GetHostByName error 0x00000071",
            ThrownMessage([&] { socket.GetHostByName("localhost", 21); }));
  platform::InjectSocketFaultForTesting(SocketCall::ReverseLookup, EHOSTUNREACH);
  EXPECT_EQ("GetHostByAddr error 0x00000071", ThrownMessage([&] { socket.GetHostByAddr(address); }));
}

}  // namespace
