// Download settings from "AppConfig.ini" and one-file downloads from the configured server.
#pragma once

#include <cstddef>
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

  // GETs the data address followed by `remotePath` (no separator added or
  // removed) and, on status 200, replaces `localFile` with the body through a
  // temporary file, so a failed download or save leaves an earlier copy whole.
  // True only when the status was 200 and the body was saved; `error` is then
  // emptied. Another status: `error` is the whole body. A failed save: `error`
  // says so. A failed transfer: a line on standard error, `error` unchanged.
  // Redirects are not followed; HTTPS certificates are verified.
  bool HttpPutGet(std::string& error, std::string remotePath, std::string localFile);

  // libcurl's write function: appends size * count bytes to the std::string
  // at `body` and takes them all. When the body cannot hold them (out of
  // memory, or longer than a string may be) it takes none and returns 0, so
  // libcurl ends the transfer as failed; no exception leaves it.
  static size_t WriteCallback(void* data, size_t size, size_t count, void* body);

  // The whole-transfer time-out in seconds (60). Test seam: a test may
  // shorten it; zero or less restores 60.
  static long TransferTimeoutSeconds();
  static void SetTransferTimeoutForTesting(long seconds);

 private:
  friend struct CCurl_UtilTestPeer;

  std::string m_strDataUrl;
  std::string m_strPostUrl;
  std::string m_strHttpSSL;
  std::string m_strRespWait;
};
