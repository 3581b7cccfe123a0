// FTP control connection against a real FTP server and a scripted loopback peer.
#include "FtpClient/FTPClient.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FtpServer.h"
#include "support/HeapUsage.h"
#include "support/ScriptedPeer.h"
#include "support/TempDir.h"

namespace {

using nsFTP::CCommand;
using nsFTP::CCommandArgs;
using nsFTP::CFTPClient;
using nsFTP::CServerReply;
using nsSocket::kInvalidSocket;
using platform::SocketCall;
using testsupport::ScriptedPeer;
using namespace std::string_literals;

// The file name the client itself passes to OnError, backslashes and all, so the expected event
// texts below can be built from it.
const char* const kSourceFile = "src\\FtpClient\\FTPClient.cpp";
// What observers hear when a line or reply passes its bound (EMSGSIZE is 90).
const std::string kTooLongEvent = std::string("error Receive error 0x0000005a @") + kSourceFile + ":1370";
// A timeout reports the same file and place as the other receive failures, so only the message
// text tells the two apart.
const std::string kTimeOutEvent = std::string("error Receive timeout error @") + kSourceFile + ":1370";

// Writes down every notification as one text.
class Recorder : public CFTPClient::IObserver {
 public:
  // Each event becomes one string of kind, text and origin, so a whole run can be compared with
  // one vector equality.
  void OnError(const std::string& message, const std::string& sourceFile, unsigned line) override {
    events.push_back("error " + message + " @" + sourceFile + ":" + std::to_string(line));
  }
  void OnCommandSent(const CCommand& command, const CCommandArgs& args) override {
    events.push_back("sent " + command.FormatCommandLine(args));
  }
  void OnReplyReceived(const CServerReply& reply) override {
    // An invalid reply has an empty code, so its event reads "reply  99 x" with two spaces;
    // RepliesOfOneAndSeveralLines relies on that form.
    events.push_back("reply " + std::string(reply.Code().Value()) + " " + reply.Value());
  }
  std::vector<std::string> events;
};

// Every test gets a fresh Recorder; tests that loop over rows clear its events by hand before each
// row.
class FTPClientTest : public ::testing::Test {
 protected:
  // A client's 40 "seconds" of patience last 2 seconds here.
  void SetUp() override { platform::SetSecondLengthForTesting(50); }
  // Injected socket faults and the shortened second are process-wide, so both are reset here or
  // they would leak into the next test.
  void TearDown() override {
    platform::ClearSocketFaultsForTesting();
    platform::SetSecondLengthForTesting(1000);
  }

  // A client whose socket is connected to 127.0.0.1:`port`, watched by `recorder`.
  std::unique_ptr<CFTPClient> Connect(unsigned short port, unsigned timeout = 10,
                                      unsigned bufferSize = 2048) {
    // The real default socket, connected before the client is built, so the client starts in the
    // connected state without any login step.
    return ConnectWith(nsSocket::CreateDefaultSocket(), port, timeout, bufferSize);
  }
  std::unique_ptr<CFTPClient> ConnectWith(std::unique_ptr<nsSocket::IBlockingSocket> socket,
                                          unsigned short port, unsigned timeout = 10,
                                          unsigned bufferSize = 2048) {
    // Create and Connect results are not checked; a failed connect shows up later as a client that
    // reads or sends nothing.
    socket->Create();
    socket->Connect(socket->GetHostByName("127.0.0.1", port));
    auto client = std::make_unique<CFTPClient>(std::move(socket), timeout, bufferSize, 0, "/");
    // Attached after construction, so nothing the constructor might report reaches the recorder.
    client->AttachObserver(&recorder);
    return client;
  }

  Recorder recorder;
};

// An unconnected client must make no socket sends or closes and report nothing, yet still pair one
// library start-up with one clean-up.
TEST_F(FTPClientTest, AClientThatNeverConnectsSendsNothingAndPairsLibraryStartUp) {
  const auto before = platform::GetSocketLibraryCounts();
  const long sends = platform::SocketCallCountForTesting(SocketCall::Send);
  const long closes = platform::SocketCallCountForTesting(SocketCall::Close);
  {
    // Built the way the main window builds its client.
    CFTPClient client(nsSocket::CreateDefaultSocket(), 10, 2048, 0, "/");
    client.AttachObserver(&recorder);
    // The timeout argument 10 comes back as 40, a factor of four that the later expectations of
    // 40-second waits depend on.
    EXPECT_EQ(40u, client.GetTimeout());
    EXPECT_EQ(2048u, client.GetBufferSize());
    EXPECT_EQ(0u, client.GetReplyWait());
    EXPECT_EQ("/", client.GetRemoteSeparator());
    EXPECT_FALSE(client.IsConnected());
    const nsFTP::CLogonData& logon = client.GetLogonData();
    EXPECT_EQ("", logon.m_strHostname);
    EXPECT_EQ(21, logon.m_ushHostport);
    EXPECT_EQ("anonymous", logon.m_strUsername);
    EXPECT_EQ(21, logon.m_ushFwPort);
    EXPECT_EQ(0, logon.m_iFwType);

    std::string line;
    CServerReply reply;
    // With no connection, reading, sending and logging out all fail at once; Logout signals this
    // with -1 rather than an error event.
    EXPECT_FALSE(client.ReadReplyLine(line));
    EXPECT_FALSE(client.SendCommand(CCommand(CCommand::NOOP), {}));
    EXPECT_EQ(-1, client.Logout());
    // The start-up is counted while the client is alive and the clean-up only after the closing
    // brace, when it is destroyed.
    EXPECT_EQ(before.startups + 1, platform::GetSocketLibraryCounts().startups);
  }
  EXPECT_EQ(before.cleanups + 1, platform::GetSocketLibraryCounts().cleanups);
  EXPECT_EQ(sends, platform::SocketCallCountForTesting(SocketCall::Send));
  EXPECT_EQ(closes, platform::SocketCallCountForTesting(SocketCall::Close));
  EXPECT_TRUE(recorder.events.empty());
  // Destruction also removes the client from the observer's list of clients, so no stale link
  // survives it.
  EXPECT_TRUE(recorder.Clients().empty());
}

// Stands in for a connected socket and notes what the client asks of it.
class NotingSocket : public nsSocket::CBlockingSocket {
 public:
  // Hands back the full 9-byte reply on every call, whatever length is asked, and records the
  // length and wait so the test can check them.
  int Receive(char* buffer, int length, int seconds) override {
    receiveLengths.push_back(length);
    timeouts.push_back(seconds);
    const std::string reply = "221 bye\r\n";
    reply.copy(buffer, reply.size());
    return static_cast<int>(reply.size());
  }
  int Send(const char*, int length, int seconds) override {
    timeouts.push_back(seconds);
    return length;
  }
  // Never readable, so the client cannot find data waiting before it receives.
  bool IsReadable() override { return false; }
  // Any value other than kInvalidSocket makes the client treat the socket as open; Close turns it
  // back to invalid.
  nsSocket::SocketHandle Handle() const override { return open ? 1000000 : kInvalidSocket; }
  void Close() override { open = false; }
  void CloseQuietly() override { open = false; }

  bool open = true;
  std::vector<int> receiveLengths;
  std::vector<int> timeouts;
};

// A client built with 10 and 2048 must wait 40 seconds on each call and ask for receives one byte
// smaller than its buffer.
TEST_F(FTPClientTest, TheMainWindowsArgumentsGiveFortySecondsAndReceivesOf2047Bytes) {
  auto owned = std::make_unique<NotingSocket>();
  NotingSocket& socket = *owned;
  CFTPClient client(std::move(owned), 10, 2048, 0, "/");
  // Logout sends QUIT, reads the canned "221 bye" and returns 0, closing the socket afterwards.
  EXPECT_EQ(0, client.Logout());
  EXPECT_FALSE(socket.open);
  EXPECT_EQ(std::vector<int>{2047}, socket.receiveLengths);
  // One wait for the QUIT send and one for the reply receive, both 40.
  EXPECT_EQ((std::vector<int>{40, 40}), socket.timeouts);
}

// Needs a real server; a zero port means it failed to start, and its error text is printed.
TEST_F(FTPClientTest, GreetingFeaturesAndLogoutWithARealServer) {
  testsupport::TempDir root;
  testsupport::FtpServer server(root.path());
  ASSERT_NE(0, server.port()) << server.error();
  auto client = Connect(server.port());

  CServerReply reply;
  ASSERT_TRUE(client->ReadReply(reply));
  EXPECT_STREQ("220", reply.Code().Value());
  EXPECT_EQ(std::string("220 ") + testsupport::FtpServer::banner(), reply.Value());

  // FEAT answers with a multi-line reply.
  ASSERT_TRUE(client->SendCommandAndReadReply(CCommand(CCommand::FEAT), {}, reply));
  EXPECT_STREQ("211", reply.Code().Value());
  // The multi-line FEAT reply is kept whole: it starts with "211-" and its last line "211 "
  // follows a CR LF inside the text.
  EXPECT_EQ(0u, reply.Value().find("211-"));
  EXPECT_NE(std::string::npos, reply.Value().find("\r\n211 "));

  EXPECT_EQ(0, client->Logout());
  EXPECT_FALSE(client->IsConnected());
  EXPECT_EQ(kInvalidSocket, client->GetSocket()->Handle());
  // Events run greeting reply, sent FEAT, FEAT reply, sent QUIT, QUIT reply; the QUIT reply text
  // itself starts with its code.
  ASSERT_GE(recorder.events.size(), 4u);
  EXPECT_EQ("sent FEAT", recorder.events[1]);
  EXPECT_EQ("sent QUIT", recorder.events[3]);
  EXPECT_EQ(0u, recorder.events[4].find("reply 221 221"));
}

TEST_F(FTPClientTest, LinesAreCutAtLineFeedsAndQueuedAcrossCalls) {
  // Three lines arrive in one piece, then the peer waits for a command line before sending a
  // fourth line in two pieces with a pause between.
  ScriptedPeer peer({ScriptedPeer::Send("220 ready\r\n221 bye\r\n330 lf only\n"),
                     ScriptedPeer::ReadLine(), ScriptedPeer::Send("220 rea"), ScriptedPeer::Pause(30),
                     ScriptedPeer::Send("dy\r\n")});
  auto client = Connect(peer.port());
  std::string line;
  const long receives = platform::SocketCallCountForTesting(SocketCall::Receive);
  ASSERT_TRUE(client->ReadReplyLine(line));
  EXPECT_EQ("220 ready", line);
  ASSERT_TRUE(client->ReadReplyLine(line));
  EXPECT_EQ("221 bye", line);
  ASSERT_TRUE(client->ReadReplyLine(line));
  // A line ended by LF alone keeps its LF; only a closing CR LF is stripped.
  EXPECT_EQ("330 lf only\n", line);
  // The three lines came from a single receive and were handed out one per call from the client's
  // queue.
  EXPECT_EQ(receives + 1, platform::SocketCallCountForTesting(SocketCall::Receive));

  // A piece without a line end waits for the rest of its line.
  ASSERT_TRUE(client->SendCommand(CCommand(CCommand::NOOP), {}));
  // "220 rea" alone does not make a line; the client keeps receiving until "dy\r\n" completes it.
  ASSERT_TRUE(client->ReadReplyLine(line));
  EXPECT_EQ("220 ready", line);
  EXPECT_EQ((std::vector<std::string>{"NOOP\r\n"}), peer.Finish());
  // ReadReplyLine notifies no observer; only whole replies from ReadReply and sent commands do.
  EXPECT_EQ((std::vector<std::string>{"sent NOOP"}), recorder.events);
}

// A multi-line reply and the reply after it, as the peer sends them below.
const char* const kFirstReply = "230-first\r\n230-second\r\n230 done\r\n";
const char* const kNextReply = "200 next\r\n";

TEST_F(FTPClientTest, RepliesCutAtAnyByteArriveWholeAndInStep) {
  const std::string all = std::string(kFirstReply) + kNextReply;
  // Tries every split point, from one byte in the first piece to all but one, so a line end or a
  // line start falling across receives is covered.
  for (std::size_t cut = 1; cut < all.size(); ++cut) {
    SCOPED_TRACE(all.substr(0, cut));
    recorder.events.clear();
    ScriptedPeer peer({ScriptedPeer::Send(all.substr(0, cut)), ScriptedPeer::Pause(5),
                       ScriptedPeer::Send(all.substr(cut))});
    auto client = Connect(peer.port());
    CServerReply reply;
    ASSERT_TRUE(client->ReadReply(reply));
    EXPECT_EQ("230-first\r\n230-second\r\n230 done", reply.Value());
    ASSERT_TRUE(client->ReadReply(reply));
    EXPECT_EQ("200 next", reply.Value());
    // Exactly the two replies, so no split point produced an extra or a broken reply.
    EXPECT_EQ(2u, recorder.events.size());
  }
}

// One byte per send with a pause after each, so most receives bring a single byte.
TEST_F(FTPClientTest, RepliesTrickledOneByteAtATimeArriveWholeAndInStep) {
  const std::string all = std::string(kFirstReply) + kNextReply;
  std::vector<ScriptedPeer::Step> script;
  for (char c : all) {
    script.push_back(ScriptedPeer::Send(std::string(1, c)));
    script.push_back(ScriptedPeer::Pause(1));
  }
  ScriptedPeer peer(script);
  auto client = Connect(peer.port());
  const long receives = platform::SocketCallCountForTesting(SocketCall::Receive);
  CServerReply reply;
  ASSERT_TRUE(client->ReadReply(reply));
  EXPECT_EQ("230-first\r\n230-second\r\n230 done", reply.Value());
  ASSERT_TRUE(client->ReadReply(reply));
  EXPECT_EQ("200 next", reply.Value());
  EXPECT_EQ((std::vector<std::string>{"reply 230 230-first\r\n230-second\r\n230 done", "reply 200 200 next"}),
            recorder.events);
  // The bytes did come in many receives.
  EXPECT_GT(platform::SocketCallCountForTesting(SocketCall::Receive), receives + 2);
}

// The peer closes right after "st", so "230 la" plus "st" forms the last line with no line end at
// all.
TEST_F(FTPClientTest, TextWithoutALineEndIsALineWhenThePeerCloses) {
  ScriptedPeer peer({ScriptedPeer::Send("230-first\r\n230 la"), ScriptedPeer::Pause(20), ScriptedPeer::Send("st"),
                     ScriptedPeer::Close()});
  auto client = Connect(peer.port());
  CServerReply reply;
  ASSERT_TRUE(client->ReadReply(reply));
  EXPECT_EQ("230-first\r\n230 last", reply.Value());
  std::string line;
  // After the close-ended line there is nothing left to read, and the close raises no error event.
  EXPECT_FALSE(client->ReadReplyLine(line));
  EXPECT_EQ(1u, recorder.events.size());
}

// A real socket whose second receive times out: the wait in front of it is
// made to time out through the socket layer's seam, however fast the peer is.
class StallingAfterFirstReceive : public nsSocket::CBlockingSocket {
 public:
  // Lets the first receive run for real, then makes the wait before the second receive report that
  // nothing arrived in time.
  int Receive(char* buffer, int length, int seconds) override {
    ++receives;
    const int count = CBlockingSocket::Receive(buffer, length, seconds);
    // The fault is injected only after the first count is in hand, so the first receive itself is
    // unaffected.
    if (receives == 1) platform::InjectSocketFaultForTesting(SocketCall::Wait, 0);
    return count;
  }
  int receives = 0;
};

// Three rows stall inside a first line, inside the last line of a multi-line reply, and between
// lines of one.
TEST_F(FTPClientTest, ATimeOutInsideALineOrReplyFailsAndNothingHeldBecomesALine) {
  const struct {
    const char* before;  // what comes before the server stalls
    const char* after;   // what it sends when it goes on
  } rows[] = {
      {"220 Wel", "come\r\n221 bye\r\n"},
      {"230-first\r\n230 la", "st\r\n200 next\r\n"},
      {"230-first\r\n", "230 last\r\n200 next\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.before);
    recorder.events.clear();
    ScriptedPeer peer(
        {ScriptedPeer::Send(row.before), ScriptedPeer::Pause(10000), ScriptedPeer::Send(row.after)});
    auto owned = std::make_unique<StallingAfterFirstReceive>();
    StallingAfterFirstReceive& socket = *owned;
    auto client = ConnectWith(std::move(owned), peer.port());
    CServerReply reply;
    EXPECT_FALSE(client->ReadReply(reply));
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(std::vector<std::string>{kTimeOutEvent}, recorder.events);
    // The second receive is the one that timed out; the client did not try again.
    EXPECT_EQ(2, socket.receives);
    // Whatever the server sends later is never read as a reply.
    EXPECT_FALSE(client->ReadReply(reply));
    EXPECT_EQ(1u, recorder.events.size());
  }
}

// The first line "220 " followed by `length` bytes in all, `end` included.
std::string LineOfLength(std::size_t length, const std::string& end) {
  // The length counts "220 " and the end too: for length 10 and end "\r\n" this is "220 " + "xxxx"
  // + "\r\n".
  return "220 " + std::string(length - 4 - end.size(), 'x') + end;
}

TEST_F(FTPClientTest, ALineMayHoldItsBoundAndNotAByteMore) {
  // The bound counts a line's terminating bytes, so a CR LF line of exactly the bound is accepted.
  const std::size_t bound = CFTPClient::kMaxReplyLineLength;
  const struct {
    std::string sent;  // then the peer closes
    bool read;
    const char* what;
  } rows[] = {
      {LineOfLength(bound, "\r\n"), true, "a CR LF line of the bound"},
      {LineOfLength(bound + 1, "\r\n"), false, "a CR LF line one byte over"},
      {LineOfLength(bound, "\n"), true, "an LF line of the bound"},
      {LineOfLength(bound + 1, "\n"), false, "an LF line one byte over"},
      {LineOfLength(bound, ""), true, "text of the bound ended by the peer's close"},
      {LineOfLength(bound + 1, ""), false, "text one byte over, before the peer's close"},
      {LineOfLength(bound + 1, "") + "\r\n", false, "a line over the bound that ends later"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    recorder.events.clear();
    ScriptedPeer peer({ScriptedPeer::Send(row.sent)});
    auto client = Connect(peer.port());
    CServerReply reply;
    EXPECT_EQ(row.read, client->ReadReply(reply));
    EXPECT_EQ(row.read, client->IsConnected());
    // Each row gives exactly one event: either the reply or the too-long error.
    ASSERT_EQ(1u, recorder.events.size());
    if (row.read) {
      std::string text = row.sent;
      // The expected text is the sent text without a final CR LF; an LF-only line keeps its LF.
      if (text.size() > 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.erase(text.size() - 2);
      EXPECT_EQ(text, reply.Value());
      EXPECT_EQ(0u, recorder.events[0].find("reply 220 220 xxx"));
    } else {
      EXPECT_EQ(kTooLongEvent, recorder.events[0]);
    }
  }
}

// A line with no end must fail at the bound instead of growing without limit.
TEST_F(FTPClientTest, AnEndlessLineFailsAtItsBoundWithMemoryStayingFlat) {
  // "220 " and then, if the client kept reading, 256 MiB without a line end.
  ScriptedPeer peer({ScriptedPeer::Send("220 "), ScriptedPeer::Repeat(std::string(65536, 'x'), 4096),
                     ScriptedPeer::Send("\r\n")});
  auto client = Connect(peer.port());
  CServerReply reply;
  bool read = true;
  // Measures the peak heap growth while only the ReadReply call runs.
  const std::size_t growth = testsupport::PeakHeapGrowthDuring([&] { read = client->ReadReply(reply); });
  EXPECT_FALSE(read);
  EXPECT_FALSE(client->IsConnected());
  EXPECT_EQ(std::vector<std::string>{kTooLongEvent}, recorder.events);
  // Growth under 1 MiB shows the client does not keep the endless line in memory.
  EXPECT_LT(growth, std::size_t{1} << 20);
  // The closed connection stopped the peer long before its end.
  peer.Finish();
  // Failing closed the connection, so the peer stopped sending far short of its 256 MiB.
  EXPECT_LT(peer.sent(), 32LL << 20);
}

// Continuation lines of 1024 bytes each, their CR LF included.
std::string Continuations(std::size_t lines) {
  // Each line is "230-" (4) + 1018 y's + CR LF (2) = 1024 bytes, so byte counts follow directly
  // from line counts.
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += "230-" + std::string(1018, 'y') + "\r\n";
  return text;
}

// 64 KiB blocks repeated 8192 times, 512 MiB in all, with a closing "230 end" the client should
// never reach.
TEST_F(FTPClientTest, AnEndlessReplyFailsAtItsBoundWithMemoryHeldInProportion) {
  // "230-start" and then, if the client kept reading, 512 MiB of continuation lines.
  ScriptedPeer peer({ScriptedPeer::Send("230-start\r\n"),
                     ScriptedPeer::Repeat(Continuations(64), 8 * 1024),
                     ScriptedPeer::Send("230 end\r\n")});
  auto client = Connect(peer.port());
  CServerReply reply;
  bool read = true;
  const std::size_t growth = testsupport::PeakHeapGrowthDuring([&] { read = client->ReadReply(reply); });
  EXPECT_FALSE(read);
  EXPECT_FALSE(client->IsConnected());
  EXPECT_EQ(std::vector<std::string>{kTooLongEvent}, recorder.events);
  // Memory may reach about twice the reply bound plus slack, since a joined reply is held in
  // proportion to its size.
  EXPECT_LT(growth, 2 * CFTPClient::kMaxReplyLength + (1u << 20));
  peer.Finish();
  // The peer may have sent the whole bound plus what was in transit, but no more than 32 MiB
  // beyond it.
  EXPECT_LT(peer.sent(), static_cast<long long>(CFTPClient::kMaxReplyLength) + (32LL << 20));
}

TEST_F(FTPClientTest, AReplyMayHoldItsBoundAndNotAByteMore) {
  // The reply text: a first line, `lines` continuation lines of 1024 bytes
  // each (CR LF and 1022 characters) and "\r\n230 end", 9 bytes.
  const std::size_t bound = CFTPClient::kMaxReplyLength;
  // One 1024-byte slot is left for the first line and the end. For a bound of 8192: 7 continuation
  // lines, a first line of 8192 − 7168 − 9 = 1015 bytes, 1011 of them "a", and 1015 + 7168 + 9 =
  // 8192.
  const std::size_t lines = bound / 1024 - 1;
  for (std::size_t over : {0u, 1u}) {
    SCOPED_TRACE(over);
    recorder.events.clear();
    // "over" adds one "a", making the joined reply one byte past the bound.
    const std::string first = "230-" + std::string(bound - lines * 1024 - 9 + over - 4, 'a');
    // The continuation lines go out as whole 64-line blocks, then the remainder together with the
    // final line.
    ScriptedPeer peer({ScriptedPeer::Send(first + "\r\n"),
                       ScriptedPeer::Repeat(Continuations(64), static_cast<long>(lines / 64)),
                       ScriptedPeer::Send(Continuations(lines % 64) + "230 end\r\n")});
    auto client = Connect(peer.port());
    CServerReply reply;
    const bool read = client->ReadReply(reply);
    if (over == 0) {
      EXPECT_TRUE(read);
      // The joined text, with its inner CR LFs and without the final one, is exactly the bound in
      // bytes.
      EXPECT_EQ(bound, reply.Value().size());
      EXPECT_EQ(0u, reply.Value().find(first + "\r\n230-yyy"));
      EXPECT_EQ(reply.Value().size() - 9, reply.Value().rfind("\r\n230 end"));
      EXPECT_TRUE(client->IsConnected());
      ASSERT_EQ(1u, recorder.events.size());
      EXPECT_EQ(0u, recorder.events[0].find("reply 230 230-aaa"));
    } else {
      EXPECT_FALSE(read);
      EXPECT_FALSE(client->IsConnected());
      EXPECT_EQ(std::vector<std::string>{kTooLongEvent}, recorder.events);
    }
  }
}

// Columns: bytes sent, whether ReadReply succeeds, the code it keeps, and the text it joins.
TEST_F(FTPClientTest, RepliesOfOneAndSeveralLines) {
  const struct {
    const char* sent;
    bool valid;
    const char* code;
    const char* text;
  } rows[] = {
      {"220 ready\r\n", true, "220", "220 ready"},
      {"220\r\n", true, "220", "220"},
      {"230-first\r\n230-second\r\n230 done\r\n", true, "230", "230-first\r\n230-second\r\n230 done"},
      {"230-first\r\n231 done\r\n230-done\r\n230 end\r\n", true, "230",
       "230-first\r\n231 done\r\n230-done\r\n230 end"},
      {"230-first\r\n230\r\n230 end\r\n", true, "230", "230-first\r\n230\r\n230 end"},
      {"150-lf\n150 end\n", true, "150", "150-lf\n\r\n150 end\n"},
      {"99 x\r\n", false, "", "99 x"},
      {"ab\r\n", false, "", "ab"},
      {"600 too high\r\n", false, "", "600 too high"},
      {"160 second digit\r\n", false, "", "160 second digit"},
      {"2x0 letters\r\n", false, "", "2x0 letters"},
      {"\xff\xfe\x01garbage\r\n", false, "", "\xff\xfe\x01garbage"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sent);
    recorder.events.clear();
    ScriptedPeer peer({ScriptedPeer::Send(row.sent)});
    auto client = Connect(peer.port());
    CServerReply reply;
    EXPECT_EQ(row.valid, client->ReadReply(reply));
    // An invalid reply leaves the code empty but keeps its text.
    EXPECT_STREQ(row.code, reply.Code().Value());
    EXPECT_EQ(row.text, reply.Value());
    ASSERT_EQ(1u, recorder.events.size());
    // Invalid replies still reach observers and leave the connection open.
    EXPECT_EQ(std::string("reply ") + row.code + " " + row.text, recorder.events[0]);
    EXPECT_TRUE(client->IsConnected());
  }
}

// A fourth digit makes Set fail and clears the code; a too-short reply keeps its earlier code but
// takes the new text.
TEST_F(FTPClientTest, ReplyCodeAndReplyRules) {
  nsFTP::CReplyCode code;
  EXPECT_TRUE(code.Set("559"));
  EXPECT_STREQ("559", code.Value());
  EXPECT_FALSE(code.Set("5590"));
  EXPECT_STREQ("", code.Value());
  EXPECT_FALSE(code.IsValid());

  CServerReply reply;
  EXPECT_TRUE(reply.Set("221 bye"));
  EXPECT_FALSE(reply.Set("22"));  // too short: the code stays as it was
  EXPECT_STREQ("221", reply.Code().Value());
  EXPECT_EQ("22", reply.Value());
}

// Text after a zero byte is dropped up to the line end; the next line is read as normal.
TEST_F(FTPClientTest, AZeroByteEndsTheTextOfItsLineOnly) {
  ScriptedPeer peer({ScriptedPeer::Send("220 a\0b\r\n221 bye\r\n230-x\0y\r\n230 end\r\n"s),
                     ScriptedPeer::ReadLine(), ScriptedPeer::Send("\0\0\0"s)});
  auto client = Connect(peer.port());
  const long receives = platform::SocketCallCountForTesting(SocketCall::Receive);
  const long waits = platform::SocketCallCountForTesting(SocketCall::Wait);
  CServerReply reply;
  ASSERT_TRUE(client->ReadReply(reply));
  EXPECT_EQ("220 a", reply.Value());
  ASSERT_TRUE(client->ReadReply(reply));
  EXPECT_EQ("221 bye", reply.Value());
  ASSERT_TRUE(client->ReadReply(reply));
  // The zero byte cut "230-x\0y" to "230-x", and the reply still ended at "230 end".
  EXPECT_EQ("230-x\r\n230 end", reply.Value());
  // One wait and one receive: all three came whole at once.
  EXPECT_EQ(receives + 1, platform::SocketCallCountForTesting(SocketCall::Receive));
  // All three replies came from one wait and one receive.
  EXPECT_EQ(waits + 1, platform::SocketCallCountForTesting(SocketCall::Wait));

  // Bytes that start with a zero byte carry no text: when the peer closes
  // they are an empty line, and then there is nothing more.
  ASSERT_TRUE(client->SendCommand(CCommand(CCommand::NOOP), {}));
  std::string line = "unchanged";
  // Three zero bytes and then the peer's close give an empty line, overwriting the old value.
  ASSERT_TRUE(client->ReadReplyLine(line));
  EXPECT_EQ("", line);
  EXPECT_FALSE(client->ReadReplyLine(line));
  // The peer closing does not mark the client as disconnected.
  EXPECT_TRUE(client->IsConnected());
}

TEST_F(FTPClientTest, ALineLongerThanTheBufferIsGatheredAcrossReceives) {
  const std::string longLine = "220 " + std::string(100, 'x');
  ScriptedPeer peer({ScriptedPeer::Send(longLine + "\r\n")});
  // A 16-byte buffer against a 106-byte line forces the line to be gathered across several
  // receives.
  auto client = Connect(peer.port(), 10, 16);
  CServerReply reply;
  ASSERT_TRUE(client->ReadReply(reply));
  EXPECT_EQ(longLine, reply.Value());
}

// A peer closing is not an error: ReadReply fails with no event, whether nothing or part of a
// reply had come.
TEST_F(FTPClientTest, APeerThatClosesGivesFalseWithoutAnError) {
  const struct {
    std::vector<ScriptedPeer::Step> script;
    const char* what;
  } rows[] = {
      {{ScriptedPeer::Close()}, "closed at once"},
      {{ScriptedPeer::Send("230-first\r\n"), ScriptedPeer::Pause(50), ScriptedPeer::Close()},
       "closed inside a multi-line reply"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    recorder.events.clear();
    ScriptedPeer peer(row.script);
    auto client = Connect(peer.port());
    CServerReply reply;
    EXPECT_FALSE(client->ReadReply(reply));
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(-1, client->Logout());  // sending may work, reading cannot
  }
}

TEST_F(FTPClientTest, AStallingPeerTimesOutAndTheConnectionIsClosed) {
  ScriptedPeer peer({ScriptedPeer::Pause(10000)});
  // A timeout argument of 1 makes the client give up long before the peer's pause ends.
  auto client = Connect(peer.port(), 1);
  std::string line;
  EXPECT_FALSE(client->ReadReplyLine(line));
  EXPECT_FALSE(client->IsConnected());
  EXPECT_EQ((std::vector<std::string>{std::string("error Receive timeout error @") + kSourceFile + ":1370"}),
            recorder.events);
  // Once closed by the timeout, reading again fails without a second event.
  EXPECT_FALSE(client->ReadReplyLine(line));
  EXPECT_EQ(1u, recorder.events.size());
}

TEST_F(FTPClientTest, SocketFailuresReachTheObserversWithTheirLineNumbers) {
  ScriptedPeer peer({ScriptedPeer::Pause(10000)});
  auto client = Connect(peer.port());
  platform::InjectSocketFaultForTesting(SocketCall::Send, EPIPE);
  // The command is reported as sent before the send itself fails.
  EXPECT_FALSE(client->SendCommand(CCommand(CCommand::NOOP), {}));
  EXPECT_FALSE(client->IsConnected());
  // The injected error appears in hex, in the same form as kTooLongEvent's code, with the send's
  // own place in the client.
  EXPECT_EQ((std::vector<std::string>{"sent NOOP", std::string("error Send error 0x00000020 @") + kSourceFile +
                                                       ":1263"}),
            recorder.events);

  // The peer sends one byte so that the receive is reached, then stalls.
  ScriptedPeer second({ScriptedPeer::Send("x"), ScriptedPeer::Pause(10000)});
  recorder.events.clear();
  auto other = Connect(second.port());
  platform::InjectSocketFaultForTesting(SocketCall::Receive, ECONNRESET);
  std::string line;
  EXPECT_FALSE(other->ReadReplyLine(line));
  EXPECT_FALSE(other->IsConnected());
  EXPECT_EQ((std::vector<std::string>{std::string("error Receive error 0x00000068 @") + kSourceFile + ":1370"}),
            recorder.events);
}

// 221 gives 0; 421 and 500 give 1; 150, 331 and an invalid reply give -1.
TEST_F(FTPClientTest, LogoutAndAbortMapTheReplyCode) {
  const struct {
    const char* reply;
    int result;
    bool closedByLogout;
  } rows[] = {
      {"221 bye\r\n", 0, true},   {"421 gone\r\n", 1, true}, {"500 what\r\n", 1, true},
      {"150 hm\r\n", -1, true},   {"99 x\r\n", -1, false},   {"331 odd\r\n", -1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reply);
    {
      ScriptedPeer peer({ScriptedPeer::ReadLine(), ScriptedPeer::Send(row.reply)});
      auto client = Connect(peer.port());
      EXPECT_EQ(row.result, client->Logout());
      // Logout closes the connection after any valid reply; the invalid "99 x" leaves it open.
      EXPECT_EQ(row.closedByLogout, !client->IsConnected());
      EXPECT_EQ(std::vector<std::string>{"QUIT\r\n"}, peer.Finish());
    }
    {
      ScriptedPeer peer({ScriptedPeer::ReadLine(), ScriptedPeer::Send(row.reply)});
      auto client = Connect(peer.port());
      // Abort maps the same codes but never closes the connection, and clears the abort-requested
      // flag.
      EXPECT_EQ(row.result, client->Abort());
      EXPECT_TRUE(client->IsConnected());
      EXPECT_FALSE(client->IsAbortRequested());
      EXPECT_EQ(std::vector<std::string>{"ABOR\r\n"}, peer.Finish());
      // Closed by hand, since Abort left the connection open.
      client->CloseControlConnection();
    }
  }
}

TEST_F(FTPClientTest, AnArgumentWithALineBreakIsNotSent) {
  ScriptedPeer peer({ScriptedPeer::ReadLine()});
  auto client = Connect(peer.port());
  // Any CR or LF in an argument could start a second command, so each of these is refused.
  for (const char* name : {"a.txt\r\nDELE b.txt", "a\nb", "a\r"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(client->SendCommand(CCommand(CCommand::RETR), {name}));
    // A refused argument sends nothing, raises no event and keeps the connection.
    EXPECT_TRUE(client->IsConnected());
  }
  EXPECT_TRUE(recorder.events.empty());
  // A space inside an argument is allowed and sent as-is.
  ASSERT_TRUE(client->SendCommand(CCommand(CCommand::RETR), {"a b.txt"}));
  EXPECT_EQ(std::vector<std::string>{"RETR a b.txt\r\n"}, peer.Finish());
}

// Destroying a connected client sends QUIT and reads the reply.
TEST_F(FTPClientTest, DestroyingAConnectedClientLogsOut) {
  ScriptedPeer peer({ScriptedPeer::ReadLine(), ScriptedPeer::Send("221 bye\r\n")});
  const auto before = platform::GetSocketLibraryCounts();
  {
    auto client = Connect(peer.port());
  }
  EXPECT_EQ(std::vector<std::string>{"QUIT\r\n"}, peer.Finish());
  // Destruction also cleans up the socket library once.
  EXPECT_EQ(before.cleanups + 1, platform::GetSocketLibraryCounts().cleanups);
  EXPECT_TRUE(recorder.Clients().empty());
}

TEST_F(FTPClientTest, AFailedCloseIsDroppedAndTheHandleClosedAnyway) {
  ScriptedPeer peer({ScriptedPeer::Pause(10000)});
  auto client = Connect(peer.port());
  const long closes = platform::SocketCallCountForTesting(SocketCall::Close);
  // Only the next close fails; the client then closes quietly, which succeeds.
  platform::InjectSocketFaultForTesting(SocketCall::Close, EIO);
  client->CloseControlConnection();
  EXPECT_FALSE(client->IsConnected());
  EXPECT_TRUE(recorder.events.empty());
  // Only the first close was made to fail; the quiet close after it reached the
  // system and released the descriptor. Closing that number once more here
  // would hit whatever the peer's thread had opened under it since.
  EXPECT_EQ(closes + 2, platform::SocketCallCountForTesting(SocketCall::Close));
  // The failed close leaves no error behind and raises no event.
  EXPECT_EQ(0, platform::LastSocketError());
}

// Attaching links both ways; a destroyed observer unlinks itself; detaching clears the observer's
// list.
TEST_F(FTPClientTest, ObserverLinksAreMutual) {
  CFTPClient client(nsSocket::CreateDefaultSocket(), 10, 2048, 0, "/");
  {
    Recorder shortLived;
    client.AttachObserver(&shortLived);
    client.AttachObserver(&recorder);
    EXPECT_EQ(1u, shortLived.Clients().count(&client));
  }
  // The destroyed observer detached itself; notifying reaches only the other.
  client.NotifyError("m", "f", 7);
  EXPECT_EQ(std::vector<std::string>{"error m @f:7"}, recorder.events);
  client.DetachObserver(&recorder);
  EXPECT_TRUE(recorder.Clients().empty());
  // After detaching, the recorder gets nothing more.
  client.NotifyError("m", "f", 8);
  EXPECT_EQ(1u, recorder.events.size());
}

}  // namespace
