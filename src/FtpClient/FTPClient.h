// FTP control connection: sends command lines over a blocking socket, reads the
// server's replies line by line, joins multi-line replies and tells observers.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FtpClient/BlockingSocket.h"
#include "FtpClient/FTPCommand.h"
#include "FtpClient/Definements.h"

namespace nsFTP {

class CRemoteFileInfo;
class IFileListParser;
class CFTPClient;

std::string TextFromString(const std::string& text);
std::string TextFromCString(const char* text);

// The three digits of a reply code and a terminating zero; all four are zero
// while the code is not valid.
class CReplyCode {
 public:
  CReplyCode() = default;
  // Takes a three-character code whose first digit is 1 to 5 and second 0 to 5;
  // anything else clears the code and gives false.
  bool Set(const std::string& code);
  const char* Value() const { return m_szCode; }
  bool IsValid() const { return m_szCode[0] != '\0'; }

 private:
  char m_szCode[4] = {0, 0, 0, 0};
};

// One server reply: its lines joined with CR LF (no final line end) and its code.
class CServerReply {
 public:
  CServerReply() = default;
  // Stores the text; a text shorter than 3 characters leaves the code as it was
  // and gives false, otherwise the result is that of setting the code from the
  // first three characters.
  bool Set(const std::string& text);
  const std::string& Value() const { return m_strValue; }
  const CReplyCode& Code() const { return m_Code; }

 private:
  std::string m_strValue;
  CReplyCode m_Code;
};

// What a connection logs on with. Nothing in the program reads it yet.
class CLogonData {
 public:
  std::string m_strHostname;
  unsigned short m_ushHostport = 21;
  std::string m_strUsername = "anonymous";
  std::string m_strPassword;
  std::string m_strAccount;
  std::string m_strFwHostname;
  std::string m_strFwUsername;
  std::string m_strFwPassword;
  unsigned short m_ushFwPort = 21;
  int m_iFwType = 0;
};

class CFTPClient {
 public:
  // Turns one line of a directory listing into a record (declared with the
  // parser, so that the parser needs nothing of the client).
  using IFileListParser = nsFTP::IFileListParser;

  // Watches clients. Attaching is mutual: an observer knows the clients it
  // watches, and detaching on either side (or destroying either one) removes
  // the link on both.
  class IObserver {
   public:
    IObserver() = default;
    IObserver(const IObserver&) = delete;
    IObserver& operator=(const IObserver&) = delete;
    virtual ~IObserver();

    // A socket failure: the message, the source file and line that report it.
    virtual void OnError(const std::string& message, const std::string& sourceFile,
                         unsigned line) {
      (void)message, (void)sourceFile, (void)line;
    }
    // Called before a command line is sent.
    virtual void OnCommandSent(const CCommand& command, const CCommandArgs& args) {
      (void)command, (void)args;
    }
    // Called with every reply read, valid or not.
    virtual void OnReplyReceived(const CServerReply& reply) { (void)reply; }

    const std::set<CFTPClient*>& Clients() const { return m_setClients; }

   private:
    friend class CFTPClient;
    std::set<CFTPClient*> m_setClients;
  };

  // Takes the socket over (connected or not; it must not be null for a working
  // client). `timeout` is stored four-fold as the seconds of every send and
  // receive; each receive asks for at most `bufferSize` − 1 bytes (sizes below
  // 2 are raised to 2) and is followed by a sleep of `replyWaitMs`
  // milliseconds when that is not 0.
  CFTPClient(std::unique_ptr<nsSocket::IBlockingSocket> socket, unsigned timeout,
             unsigned bufferSize, unsigned replyWaitMs, const std::string& remoteSeparator);
  CFTPClient(const CFTPClient&) = delete;
  CFTPClient& operator=(const CFTPClient&) = delete;
  // Aborts a running transfer, logs out of an open connection (QUIT), detaches
  // the observers and closes the socket. A client that never connected sends
  // nothing.
  virtual ~CFTPClient();

  void AttachObserver(IObserver* observer);
  void DetachObserver(IObserver* observer);

  // False when not connected, when an argument holds a CR or LF (nothing is
  // sent then), or when sending failed (observers then get OnError and the
  // connection is closed).
  bool SendCommand(const CCommand& command, const CCommandArgs& args);
  // True when a reply was read and its code is valid; observers see every reply
  // read, valid or not. A reply whose text would grow past kMaxReplyLength is
  // a receive failure, as in ReadReplyLine; observers then see no reply.
  bool ReadReply(CServerReply& reply);
  bool SendCommandAndReadReply(const CCommand& command, const CCommandArgs& args,
                               CServerReply& reply);
  // One line of the server's output without its CR LF (a line ended by LF alone
  // keeps it), however the line was cut into receives; the text stops at a
  // zero byte in it. Text without a line end waits for the rest of its line;
  // it becomes a line as it stands only when the peer closes. False when not
  // connected, when the peer has closed and no text is left, or when
  // receiving failed (observers then get OnError and the connection is
  // closed; text held for the rest of its line is dropped). A receive that
  // times out is such a failure, also in the middle of a line, and so is a
  // line longer than kMaxReplyLineLength.
  bool ReadReplyLine(std::string& line);

  // QUIT: 0 for a 2xx reply, 1 for 4xx or 5xx, -1 for any other reply (the
  // connection is closed in these cases) and -1 when the exchange failed (the
  // connection is left as it is).
  int Logout();
  // ABOR, with Logout's results; the connection stays open. While a transfer
  // runs only the request is noted and the result is 0.
  int Abort();
  // Closes the socket; a failure is dropped and the handle closed anyway.
  void CloseControlConnection();
  void NotifyError(const std::string& message, const std::string& sourceFile, unsigned line) const;

  bool IsConnected() const;
  unsigned GetTimeout() const { return m_uiTimeout; }
  unsigned GetReplyWait() const { return m_uiReplyWait; }
  std::size_t GetBufferSize() const { return m_vBuffer.size(); }
  const std::string& GetRemoteSeparator() const { return m_strRemoteSeparator; }
  bool IsAbortRequested() const { return m_fAbortTransfer; }
  const CLogonData& GetLogonData() const { return *m_apLogonData; }
  IFileListParser& GetListParser() const { return *m_apFileListParser; }
  nsSocket::IBlockingSocket* GetSocket() const { return m_apSocket.get(); }

  // What a server may send. A reply line longer than kMaxReplyLineLength bytes
  // (its line end included), or a reply whose text (its lines joined with CR
  // LF) would be longer than kMaxReplyLength bytes, fails as a receive error:
  // observers get OnError with "Receive error" and the error number EMSGSIZE,
  // the connection is closed and the read gives false. Real servers' lines
  // are a few hundred bytes; a multi-line reply can be long, since a STAT of a
  // large folder comes over the control connection. Reading a reply holds at
  // most about twice kMaxReplyLength bytes.
  static constexpr std::size_t kMaxReplyLineLength = 64 * 1024;
  static constexpr std::size_t kMaxReplyLength = 64 * 1024 * 1024;

  // Source-file text and line numbers given to OnError for send and receive
  // failures.
  static const char* const kSourceFile;
  static constexpr unsigned kSendErrorLine = 1263;
  static constexpr unsigned kReceiveErrorLine = 1370;

 private:
  int MapReplyToResult(const CServerReply& reply) const;
  // Reports a receive failure to the observers and closes the connection.
  void FailReceive(const nsSocket::CBlockingSocketException& error);

  unsigned m_uiTimeout;
  unsigned m_uiReplyWait;
  std::string m_strEolCharacterSequence;
  std::string m_strRemoteSeparator;
  std::vector<char> m_vBuffer;
  std::deque<std::string> m_qResponseBuffer;
  std::string m_strPartialLine;  // received after the last line end
  std::unique_ptr<nsSocket::IBlockingSocket> m_apSocket;
  std::unique_ptr<IFileListParser> m_apFileListParser;
  bool m_fTransferInProgress;
  bool m_fAbortTransfer;
  std::set<IObserver*> m_setObservers;
  std::unique_ptr<CLogonData> m_apLogonData;
};

}  // namespace nsFTP
