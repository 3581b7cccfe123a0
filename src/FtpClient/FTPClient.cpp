// FTP control connection: command lines out, reply lines in.
#include "FtpClient/FTPClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "FtpClient/FTPListParse.h"

namespace nsFTP {

const char* const CFTPClient::kSourceFile = "src\\FtpClient\\FTPClient.cpp";

namespace {

// A line or reply past its bound fails as a receive of a message too long.
nsSocket::CBlockingSocketException TooLong() {
  return nsSocket::CBlockingSocketException("Receive", EMSGSIZE);
}

}  // namespace

std::string TextFromString(const std::string& text) { return text; }

std::string TextFromCString(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

bool CReplyCode::Set(const std::string& code) {
  if (code.size() == 3 && code[0] >= '1' && code[0] <= '5' && code[1] >= '0' && code[1] <= '5') {
    std::copy(code.begin(), code.end(), m_szCode);
    m_szCode[3] = '\0';
    return true;
  }
  std::fill(m_szCode, m_szCode + 4, '\0');
  return false;
}

bool CServerReply::Set(const std::string& text) {
  m_strValue = text;
  if (text.size() < 3) return false;
  return m_Code.Set(text.substr(0, 3));
}

CFTPClient::IObserver::~IObserver() {
  // Copy first: detaching edits the set being walked.
  std::set<CFTPClient*> clients = m_setClients;
  for (CFTPClient* client : clients) client->DetachObserver(this);
}

CFTPClient::CFTPClient(std::unique_ptr<nsSocket::IBlockingSocket> socket, unsigned timeout,
                       unsigned bufferSize, unsigned replyWaitMs,
                       const std::string& remoteSeparator)
    : m_uiTimeout(4 * timeout),
      m_uiReplyWait(replyWaitMs),
      m_strEolCharacterSequence("\r\n"),
      m_strRemoteSeparator(remoteSeparator),
      // Each receive asks for size − 1 bytes and puts a zero after them, so
      // fewer than 2 bytes would leave no room at all.
      m_vBuffer(std::max(bufferSize, 2u), '\0'),
      m_apSocket(std::move(socket)),
      m_apFileListParser(new CFTPListParser()),
      m_fTransferInProgress(false),
      m_fAbortTransfer(false),
      m_apLogonData(new CLogonData()) {}

CFTPClient::~CFTPClient() {
  if (m_fTransferInProgress) Abort();
  if (IsConnected()) Logout();
  m_apLogonData.reset();
  std::set<IObserver*> observers = m_setObservers;
  for (IObserver* observer : observers) DetachObserver(observer);
  m_apFileListParser.reset();
  m_apSocket.reset();
}

void CFTPClient::AttachObserver(IObserver* observer) {
  if (observer == nullptr) return;
  m_setObservers.insert(observer);
  observer->m_setClients.insert(this);
}

void CFTPClient::DetachObserver(IObserver* observer) {
  if (observer == nullptr) return;
  m_setObservers.erase(observer);
  observer->m_setClients.erase(this);
}

bool CFTPClient::IsConnected() const {
  return m_apSocket != nullptr && m_apSocket->Handle() != nsSocket::kInvalidSocket;
}

void CFTPClient::NotifyError(const std::string& message, const std::string& sourceFile,
                             unsigned line) const {
  // A copy, so an observer may detach itself from inside its call.
  std::set<IObserver*> observers = m_setObservers;
  for (IObserver* observer : observers) observer->OnError(message, sourceFile, line);
}

bool CFTPClient::SendCommand(const CCommand& command, const CCommandArgs& args) {
  if (!IsConnected()) return false;
  // An argument with a line break in it (a file name from a listing, say) would
  // smuggle a second command onto the connection; such a command is not sent.
  for (const std::string& arg : args) {
    if (arg.find_first_of("\r\n") != std::string::npos) return false;
  }
  try {
    std::set<IObserver*> observers = m_setObservers;
    for (IObserver* observer : observers) observer->OnCommandSent(command, args);
    const std::string line = TextFromString(command.FormatCommandLine(args) + m_strEolCharacterSequence);
    m_apSocket->Send(line.data(), static_cast<int>(line.size()), static_cast<int>(m_uiTimeout));
    return true;
  } catch (const nsSocket::CBlockingSocketException& error) {
    NotifyError(error.GetMessageText(nullptr), TextFromCString(kSourceFile), kSendErrorLine);
    m_apSocket->CloseQuietly();
    return false;
  }
}

bool CFTPClient::ReadReplyLine(std::string& line) {
  if (!IsConnected()) return false;
  try {
    const int request = static_cast<int>(m_vBuffer.size() - 1);
    // A server's reply comes in as many pieces as the network makes of it, so
    // a piece may end inside a line. What follows the last line end waits for
    // the rest of its line; only the peer's close makes it a line as it
    // stands. A time-out throws like any other failure: a line cut short by
    // it is not the line the server sent.
    while (m_qResponseBuffer.empty()) {
      // The held text has no line end in it; only what comes now is searched.
      const std::size_t newText = m_strPartialLine.size();
      const int received = m_apSocket->Receive(m_vBuffer.data(), request, static_cast<int>(m_uiTimeout));
      if (m_uiReplyWait != 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_uiReplyWait));
      if (received == 0) {
        // The peer has closed: held text is its last line.
        if (!m_strPartialLine.empty()) m_qResponseBuffer.push_back(std::move(m_strPartialLine));
        m_strPartialLine.clear();
        break;
      }
      m_vBuffer[static_cast<std::size_t>(received)] = '\0';
      // Every byte counts, zero bytes too: a zero byte ends the text of its
      // line, never the lines after it.
      m_strPartialLine.append(m_vBuffer.data(), static_cast<std::size_t>(received));

      // Every line keeps its LF. Lines are taken out after each receive, so
      // what is held never grows past one line and one receive.
      std::size_t start = 0;
      for (std::size_t end = m_strPartialLine.find('\n', newText); end != std::string::npos;
           end = m_strPartialLine.find('\n', start)) {
        if (end + 1 - start > kMaxReplyLineLength) throw TooLong();
        m_qResponseBuffer.push_back(m_strPartialLine.substr(start, end + 1 - start));
        start = end + 1;
      }
      m_strPartialLine.erase(0, start);
      if (m_strPartialLine.size() > kMaxReplyLineLength) throw TooLong();
    }
    if (m_qResponseBuffer.empty()) return false;  // the peer has closed
    std::string next = TextFromCString(m_qResponseBuffer.front().c_str());
    m_qResponseBuffer.pop_front();
    if (next.size() > 1 && next.compare(next.size() - 2, 2, "\r\n") == 0) next.erase(next.size() - 2);
    line = next;
    return true;
  } catch (const nsSocket::CBlockingSocketException& error) {
    FailReceive(error);
    return false;
  }
}

void CFTPClient::FailReceive(const nsSocket::CBlockingSocketException& error) {
  // Text held for the rest of its line belongs to a connection that is gone.
  m_strPartialLine.clear();
  NotifyError(error.GetMessageText(nullptr), TextFromCString(kSourceFile), kReceiveErrorLine);
  m_apSocket->CloseQuietly();
}

bool CFTPClient::ReadReply(CServerReply& reply) {
  std::string text;
  if (!ReadReplyLine(text)) return false;

  if (text.size() > 3 && text[3] == '-') {
    // A multi-line reply ends only at a line with the same number and a blank;
    // "230-done" or "231 done" inside it do not end it.
    const long number = std::strtol(text.c_str(), nullptr, 10);
    for (;;) {
      std::string line;
      if (!ReadReplyLine(line)) return false;
      const std::size_t length = text.size() + m_strEolCharacterSequence.size() + line.size();
      if (length > kMaxReplyLength) {
        FailReceive(TooLong());
        return false;
      }
      // Grown as strings grow, but never past the bound, so that a reply near
      // it holds no more than it.
      if (length > text.capacity()) {
        text.reserve(std::min(std::max(length, 2 * text.capacity()), kMaxReplyLength));
      }
      text += m_strEolCharacterSequence;
      text += line;
      if (line.size() > 3 && line[3] == ' ' && std::strtol(line.c_str(), nullptr, 10) == number) break;
    }
  }

  const bool valid = reply.Set(text);
  std::set<IObserver*> observers = m_setObservers;
  for (IObserver* observer : observers) observer->OnReplyReceived(reply);
  return valid;
}

bool CFTPClient::SendCommandAndReadReply(const CCommand& command, const CCommandArgs& args,
                                         CServerReply& reply) {
  return SendCommand(command, args) && ReadReply(reply);
}

int CFTPClient::MapReplyToResult(const CServerReply& reply) const {
  switch (reply.Code().Value()[0]) {
    case '2': return 0;
    case '4':
    case '5': return 1;
    default: return -1;
  }
}

int CFTPClient::Logout() {
  CServerReply reply;
  if (!SendCommandAndReadReply(CCommand(CCommand::QUIT), CCommandArgs(), reply)) return -1;
  CloseControlConnection();
  return MapReplyToResult(reply);
}

int CFTPClient::Abort() {
  if (m_fTransferInProgress) {
    m_fAbortTransfer = true;
    return 0;
  }
  m_fAbortTransfer = false;
  CServerReply reply;
  if (!SendCommandAndReadReply(CCommand(CCommand::ABOR), CCommandArgs(), reply)) return -1;
  return MapReplyToResult(reply);
}

void CFTPClient::CloseControlConnection() {
  if (m_apSocket == nullptr) return;
  try {
    m_apSocket->Close();
  } catch (const nsSocket::CBlockingSocketException& error) {
    // Nobody is told; the handle is closed regardless.
    (void)error.GetMessageText(nullptr);
    m_apSocket->CloseQuietly();
  }
}

}  // namespace nsFTP
