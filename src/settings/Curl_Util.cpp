// Download settings and the libcurl download.
#include "settings/Curl_Util.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <curl/curl.h>

#include "log/FileLogMsg.h"
#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "settings/BuildSettings.h"
#include "settings/Cipher.h"
#include "settings/IniFile.h"

namespace {

constexpr long kTransferTimeoutSeconds = 60;
long g_timeoutSeconds = kTransferTimeoutSeconds;
std::uint64_t g_maxDownloadBytes = CCurl_Util::kMaxDownloadBytes;

const char kDataSection[] = "HTTP_SERVER_DATA";
const char kServerSection[] = "HTTP_SERVER";
const char kDefaultDataFolder[] = "//Telvarine";
const char kDefaultPostPath[] = "//api//example//jsondata";

// libcurl's process-wide set-up: made once, before the first easy handle,
// and undone when the process ends. A local static is made exactly once even
// when threads race to it, so curl_global_init (not thread-safe in every
// libcurl) never runs twice.
class CurlLibrary {
 public:
  static bool Ready() {
    static CurlLibrary library;
    return library.m_ready;
  }

 private:
  CurlLibrary() : m_ready(curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK) {}
  ~CurlLibrary() {
    if (m_ready) curl_global_cleanup();
  }
  bool m_ready;
};

struct EasyHandleDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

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

std::uint64_t CCurl_Util::MaxDownloadBytes() { return g_maxDownloadBytes; }

void CCurl_Util::SetMaxDownloadBytesForTesting(std::uint64_t bytes) {
  g_maxDownloadBytes = bytes > 0 ? bytes : kMaxDownloadBytes;
}

// One transfer's receiving end.
struct CCurl_Util::Download {
  CURL* curl = nullptr;
  std::string localFile;
  std::uint64_t maxBytes = 0;  // of a status-200 body
  std::uint64_t received = 0;
  // A status-200 body goes here as it arrives; nothing is begun before its
  // first byte, so other answers never leave a file behind.
  platform::FileReplacement file;
  std::string errorBody;  // the body of any other answer
  bool tooLarge = false;
  std::string saveError;  // why the body could not be saved; empty while it could
};

size_t CCurl_Util::WriteCallback(void* data, size_t size, size_t count, void* sink) {
  // Called from inside libcurl, which is C: an exception must not unwind
  // through it. Taking fewer bytes than offered makes libcurl end the
  // transfer with CURLE_WRITE_ERROR.
  Download& download = *static_cast<Download*>(sink);
  const char* bytes = static_cast<const char*>(data);
  const size_t length = size * count;  // libcurl's size is always 1
  try {
    long status = 0;
    curl_easy_getinfo(download.curl, CURLINFO_RESPONSE_CODE, &status);
    const std::uint64_t bound = status == 200 ? download.maxBytes : std::min(download.maxBytes, kMaxErrorBodyBytes);
    // `received` never passes `bound`, so the subtraction cannot wrap.
    if (length > bound - download.received) {
      download.tooLarge = true;
      return 0;
    }
    download.received += length;
    if (status != 200) {
      download.errorBody.append(bytes, length);
      return length;
    }
    if (!download.file.active() && !download.file.Begin(download.localFile, &download.saveError)) return 0;
    if (!download.file.Append(bytes, length, &download.saveError)) return 0;
    return length;
  } catch (...) {
    return 0;
  }
}

bool CCurl_Util::HttpPutGet(std::string& error, std::string remotePath, std::string localFile) {
  if (!CurlLibrary::Ready()) return false;
  Download download;
  EasyHandle curl(curl_easy_init());
  if (!curl) return false;
  CFileLogMsg::GetInstance()->Log(LOG_INFO, " CCurl_Util::HttpPutGet:xml:%s\r\n\r\n", localFile.c_str());

  download.curl = curl.get();
  download.localFile = localFile;
  download.maxBytes = g_maxDownloadBytes;
  const std::string address = m_strDataUrl + remotePath;
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, g_timeoutSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &CCurl_Util::WriteCallback);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &download);
  curl_easy_setopt(curl.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
  // An announced length past the bound fails before the first byte; a body
  // without one is bounded by WriteCallback as it arrives.
  curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(download.maxBytes));

  CURLcode code = curl_easy_perform(curl.get());
  long status = 0;
  if (code == CURLE_OK) curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_OK && status == 200) {
    // An empty body never reached WriteCallback: the file is made empty here.
    if ((download.file.active() || download.file.Begin(localFile, &download.saveError)) &&
        download.file.Commit(&download.saveError)) {
      error.clear();
      return true;
    }
  }
  if (!download.saveError.empty()) {
    // The earlier copy of the file stays whole; the download counts as failed.
    error = "Cannot save the downloaded file '" + localFile + "': " + download.saveError;
    std::fprintf(stderr, "%s\n", error.c_str());
  } else if (code != CURLE_OK) {
    // One text for a body past its bound, whether its length was announced
    // (libcurl's own refusal) or not (WriteCallback's).
    if (download.tooLarge) code = CURLE_FILESIZE_EXCEEDED;
    std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(code));
  } else {
    CFileLogMsg::GetInstance()->Log(LOG_INFO, " CCurl_Util::HttpPutGet::%s\r\n\r\n", download.errorBody.c_str());
    error = download.errorBody;
  }
  // The temporary file, when one was begun, goes with `download`.
  return false;
}
