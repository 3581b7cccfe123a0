// FTP control connection against a real vsftpd: the replies the client joins
// are the server's own text, byte for byte, however the server's writes were
// cut into receives.
#include "FtpClient/FTPClient.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Socket.h"
#include "support/VsftpdServer.h"

namespace {

using nsFTP::CCommand;
using nsFTP::CCommandArgs;
using nsFTP::CFTPClient;
using nsFTP::CServerReply;

// A real socket that keeps every byte its receives brought: the server's raw
// text, as it came off the connection.
class RecordingSocket : public nsSocket::CBlockingSocket {
 public:
  int Receive(char* buffer, int length, int seconds) override {
    const int count = CBlockingSocket::Receive(buffer, length, seconds);
    if (count > 0) {
      received.append(buffer, static_cast<std::size_t>(count));
      ++receives;
    }
    return count;
  }
  std::string received;
  int receives = 0;
};

// Keeps the text of every reply the client reads, Logout's included.
class ReplyLog : public CFTPClient::IObserver {
 public:
  void OnReplyReceived(const CServerReply& reply) override { replies.push_back(reply.Value()); }
  std::vector<std::string> replies;
};

nsSocket::SocketAddress Loopback(unsigned short port) {
  nsSocket::SocketAddress address;
  address.address[0] = 127;
  address.address[3] = 1;
  address.port = platform::HostToNetwork16(port);
  return address;
}

// Everything the server sends on a connection of its own, read with plain
// socket calls until it closes: the commands go out in one piece up front and
// end with QUIT.
std::string RawSession(unsigned short port, const std::string& commands) {
  const platform::SocketHandle socket = platform::OpenSocket(platform::kStreamSocket);
  std::string text;
  if (socket == platform::kInvalidSocket) return text;
  if (platform::ConnectSocket(socket, Loopback(port)) == 0 &&
      platform::SendSocket(socket, commands.data(), commands.size()) == static_cast<long>(commands.size())) {
    char buffer[4096];
    while (platform::WaitForSocket(socket, platform::WaitFor::Read, 10) == 1) {
      const long count = platform::ReceiveSocket(socket, buffer, sizeof buffer);
      if (count <= 0) break;
      text.append(buffer, static_cast<std::size_t>(count));
    }
  }
  platform::CloseSocket(socket);
  return text;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(FTPClientVsftpdTest, JoinedRepliesAreTheServersTextInEveryRun) {
  testsupport::VsftpdServer server;
  ASSERT_NE(0, server.port()) << server.error();

  // The same exchange without the client; STAT is left out, since its text
  // names how many sessions the server had at that moment.
  const std::string raw = RawSession(server.port(), "USER anonymous\r\nPASS guest@\r\nFEAT\r\nHELP\r\nQUIT\r\n");
  ASSERT_TRUE(EndsWith(raw, "221 Goodbye.\r\n")) << raw;

  const int kRuns = 20;
  int wholeRuns = 0;
  int splitReplies = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    auto owned = std::make_unique<RecordingSocket>();
    RecordingSocket& socket = *owned;
    socket.Create();
    socket.Connect(Loopback(server.port()));
    CFTPClient client(std::move(owned), 10, 2048, 0, "/");
    ReplyLog log;
    client.AttachObserver(&log);

    struct Exchange {
      int command;
      CCommandArgs args;
      CServerReply reply;
      int receives;
    };
    std::vector<Exchange> exchanges = {
        {-1, {}, {}, 0},  // the greeting
        {CCommand::USER, {"anonymous"}, {}, 0},
        {CCommand::PASS, {"guest@"}, {}, 0},
        {CCommand::FEAT, {}, {}, 0},
        {CCommand::HELP, {}, {}, 0},
        {CCommand::STAT, {}, {}, 0},
    };
    bool allRead = true;
    for (Exchange& exchange : exchanges) {
      const int before = socket.receives;
      const bool read = exchange.command < 0
                            ? client.ReadReply(exchange.reply)
                            : client.SendCommandAndReadReply(CCommand(exchange.command), exchange.args, exchange.reply);
      EXPECT_TRUE(read) << exchange.reply.Value();
      allRead = allRead && read;
      exchange.receives = socket.receives - before;
      if (exchange.receives > 1) ++splitReplies;
    }
    EXPECT_EQ(0, client.Logout());
    EXPECT_FALSE(client.IsConnected());
    ASSERT_EQ(exchanges.size() + 1, log.replies.size());
    const std::string& quitText = log.replies.back();
    EXPECT_EQ("221 Goodbye.", quitText);

    const CServerReply& feat = exchanges[3].reply;
    const CServerReply& help = exchanges[4].reply;
    const CServerReply& stat = exchanges[5].reply;
    EXPECT_STREQ("220", exchanges[0].reply.Code().Value());
    EXPECT_STREQ("230", exchanges[2].reply.Code().Value());
    EXPECT_TRUE(StartsWith(feat.Value(), "211-Features:\r\n") && EndsWith(feat.Value(), "\r\n211 End")) << feat.Value();
    EXPECT_TRUE(StartsWith(help.Value(), "214-") && EndsWith(help.Value(), "\r\n214 Help OK.")) << help.Value();
    EXPECT_TRUE(StartsWith(stat.Value(), "211-FTP server status:\r\n") &&
                EndsWith(stat.Value(), "\r\n211 End of status"))
        << stat.Value();
    EXPECT_NE(std::string::npos, stat.Value().find("\r\n     Logged in as ftp\r\n")) << stat.Value();

    // Every reply and its line end, in order, is exactly what came off this
    // connection: nothing split, lost, doubled or out of step.
    std::string joined;
    for (const Exchange& exchange : exchanges) joined += exchange.reply.Value() + "\r\n";
    joined += quitText + "\r\n";
    EXPECT_EQ(socket.received, joined);

    // And the replies that do not change from session to session are those
    // the server sent on a connection of its own.
    std::string withoutStat;
    for (const Exchange& exchange : exchanges) {
      if (exchange.command != CCommand::STAT) withoutStat += exchange.reply.Value() + "\r\n";
    }
    withoutStat += quitText + "\r\n";
    EXPECT_EQ(raw, withoutStat);

    if (allRead && socket.received == joined && raw == withoutStat) ++wholeRuns;
  }
  EXPECT_EQ(kRuns, wholeRuns);
  // How often the server's text came in more than one receive for one reply.
  RecordProperty("replies_split_across_receives", splitReplies);
  std::printf("%d of %d runs whole; %d replies came in several receives\n", wholeRuns, kRuns, splitReplies);
}

}  // namespace
