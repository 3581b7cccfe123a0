// Download settings and the libcurl download.
#include "settings/Curl_Util.h"

#include <cstdio>

#include <curl/curl.h>

#include "log/FileLogMsg.h"
#include "log/FileUtil.h"
#include "platform/FileLock.h"
#include "settings/BuildSettings.h"
#include "settings/Cipher.h"
#include "settings/IniFile.h"

namespace {

constexpr long kTransferTimeoutSeconds = 60;
long g_timeoutSeconds = kTransferTimeoutSeconds;

const char kDataSection[] = "HTTP_SERVER_DATA";
const char kServerSection[] = "HTTP_SERVER";
const char kDefaultDataFolder[] = "//Telvarine";
const char kDefaultPostPath[] = "//api//example//jsondata";

}  // namespace

CCurl_Util::CCurl_Util() {
  const std::string folder = GetExeFolder();
  const std::string keyText = KeyTextFromSeed(SettingsSeed());
  const std::string settings = folder + "//AppConfig.ini";
  const std::string server = DefaultServerAddress();

  // Copies of the program started together each read and rewrite the file;
  // without one lock over the probe and the writes, one copy's rewrite can
  // drop another's entry, or a copy can read a file half-way created. The
  // lock is on the program folder, so that it leaves no file behind.
  platform::FileLock lock(folder);
  if (lock.timedOut()) {
    std::fprintf(stderr,
                 "Another copy of the program holds the settings in '%s' (the lock on its folder); after "
                 "waiting %d s this copy went on without the lock.\n",
                 folder.c_str(), lock.waitSeconds());
  } else if (!lock.locked()) {
    std::fprintf(stderr, "%s\n", lock.error().c_str());
  }

  const std::string probe = ReadIni(settings, kServerSection, "HttpURL");
  if (probe == "File Not Found" || probe == "Error") {
    // Whether the writes succeed is not consulted: the defaults hold in
    // memory either way, and the next start tries to write them again.
    WriteIni(settings, kDataSection, "HttpURL", server);
    m_strDataUrl = server;
    WriteIniValue(keyText.c_str(), true, kDataSection, "DataFolder", kDefaultDataFolder, settings);
    m_strDataUrl += kDefaultDataFolder;
    WriteIni(settings, kServerSection, "HttpURL", server);
    m_strPostUrl = server;
    WriteIniValue(keyText.c_str(), true, kServerSection, "PostMsg", kDefaultPostPath, settings);
    m_strPostUrl += kDefaultPostPath;
    WriteIni(settings, kServerSection, "HttpSSL", "true");
    m_strHttpSSL = "true";
    WriteIni(settings, kServerSection, "HttpRespWait", "1000");
    m_strRespWait = "1000";
  } else {
    m_strDataUrl = ReadIni(settings, kDataSection, "HttpURL") +
                   ReadIniValue(true, kDataSection, "DataFolder", settings, keyText);
    m_strPostUrl = ReadIni(settings, kServerSection, "HttpURL") +
                   ReadIniValue(true, kServerSection, "PostMsg", settings, keyText);
    m_strHttpSSL = ReadIni(settings, kServerSection, "HttpSSL");
    m_strRespWait = ReadIni(settings, kServerSection, "HttpRespWait");
  }
}

CCurl_Util::~CCurl_Util() = default;

long CCurl_Util::TransferTimeoutSeconds() { return g_timeoutSeconds; }

void CCurl_Util::SetTransferTimeoutForTesting(long seconds) {
  g_timeoutSeconds = seconds > 0 ? seconds : kTransferTimeoutSeconds;
}

size_t CCurl_Util::WriteCallback(void* data, size_t size, size_t count, void* body) {
  // Called from inside libcurl, which is C: an exception must not unwind
  // through it. A body that cannot grow is a failed transfer; taking fewer
  // bytes than offered makes libcurl end it with CURLE_WRITE_ERROR.
  try {
    static_cast<std::string*>(body)->append(static_cast<const char*>(data), size * count);
  } catch (...) {
    return 0;
  }
  return size * count;
}

bool CCurl_Util::HttpPutGet(std::string& error, std::string remotePath, std::string localFile) {
  CURL* curl = curl_easy_init();
  curl_global_init(CURL_GLOBAL_ALL);
  std::string body;
  long status = 0;
  bool result = false;
  if (!curl) {
    curl_global_cleanup();
    return false;
  }
  CFileLogMsg::GetInstance()->Log(LOG_INFO, " CCurl_Util::HttpPutGet:xml:%s\r\n\r\n", localFile.c_str());

  const std::string address = m_strDataUrl + remotePath;
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, g_timeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CCurl_Util::WriteCallback);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());

  CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(code));
  } else {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
      CFileLogMsg::GetInstance()->Log(LOG_INFO, " CCurl_Util::HttpPutGet::%s\r\n\r\n", body.c_str());
      error = body;
    } else if (CFileUtil::WriteFile(body, false, localFile)) {
      error.clear();
      result = true;
    } else {
      // The earlier copy of the file stays whole; the download counts as failed.
      error = "Cannot save the downloaded file '" + localFile + "'";
      std::fprintf(stderr, "%s\n", error.c_str());
    }
  }
  curl_easy_cleanup(curl);
  curl_global_cleanup();
  return result;
}
