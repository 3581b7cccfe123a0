// Download settings from "AppConfig.ini" and one-file downloads from the configured server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Created on the stack for one operation. The constructor reads the settings
// file in the program folder or, when it holds no "HttpURL" under
// "HTTP_SERVER", writes it with the defaults; either way the data address is
// set. A missing or undecipherable value stands in the address as "Error".
// Construction holds an advisory lock on the program folder from the first
// read to the last write, so copies of the program started together never
// lose each other's entries.
class CCurl_Util {
 public:
  CCurl_Util();
  ~CCurl_Util();
  CCurl_Util(const CCurl_Util&) = delete;
  CCurl_Util& operator=(const CCurl_Util&) = delete;

  // The largest body a download may have: 256 MiB, far above any real
  // language list or plug-in library. A longer body (announced or not) ends
  // the download as a failed transfer.
  static constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t{256} << 20;
  // The largest body of an answer other than status 200 (an error page) that
  // is taken into `error`: 1 MiB. It is held in memory, so its bound is much
  // lower; a longer one ends the download as a failed transfer.
  static constexpr std::uint64_t kMaxErrorBodyBytes = std::uint64_t{1} << 20;

  // GETs the data address followed by `remotePath` (no separator added or
  // removed). The body of a status-200 answer goes to a temporary file beside
  // `localFile` as it arrives (memory stays flat, whatever its size) and
  // replaces `localFile` only when the transfer has ended whole; on every
  // failure `localFile` stays as it was and no temporary file remains.
  // True only when the status was 200 and the body was saved; `error` is then
  // emptied. Another status: `error` is the whole body. A failed save: `error`
  // says so, and so does a line on standard error. A failed transfer (a
  // body longer than its bound included): a line on standard error, `error`
  // unchanged. Redirects are not followed; HTTPS certificates are verified.
  bool HttpPutGet(std::string& error, std::string remotePath, std::string localFile);

  // The whole-transfer time-out in seconds (60). Test seam: a test may
  // shorten it; zero or less restores 60.
  static long TransferTimeoutSeconds();
  static void SetTransferTimeoutForTesting(long seconds);

  // The bound on a status-200 body (kMaxDownloadBytes). Test seam: a test
  // may lower it; zero restores kMaxDownloadBytes. The bound on an error
  // body is the lower of the two.
  static std::uint64_t MaxDownloadBytes();
  static void SetMaxDownloadBytesForTesting(std::uint64_t bytes);

 private:
  friend struct CCurl_UtilTestPeer;
  struct Download;

  // libcurl's write function: `sink` is the Download under way. Takes every
  // byte or, when a byte is past its bound or cannot be kept (the file
  // cannot be written, memory runs out), none, so libcurl ends the transfer
  // as failed. No exception leaves it.
  static size_t WriteCallback(void* data, size_t size, size_t count, void* sink);

  std::string m_strDataUrl;
  std::string m_strPostUrl;
  std::string m_strHttpSSL;
  std::string m_strRespWait;
};
