// The program folder and the process-wide file logger.
#include "log/FileLogMsg.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <system_error>
#include <vector>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/filesystem.hpp>

#include "platform/ExecutablePath.h"
#include "platform/FileDescriptor.h"
#include "platform/PathSeparator.h"

namespace {

constexpr size_t kRecordBufferSize = 131072;
const std::string kSep = platform::kPathSeparator;

struct NamedLevel {
  int value;
  const char* name;
};
constexpr NamedLevel kLevels[] = {
    {LOG_DEBUG, "DEBUG"},     {LOG_INFO, "INFO"},       {LOG_NOTICE, "NOTICE"}, {LOG_WARNING, "WARNING"},
    {LOG_ERROR, "ERROR"},     {LOG_SEVERE, "SEVERE"},   {LOG_FATAL, "FATAL"},   {LOG_NONE, "NONE"},
};

const char* LevelName(int level) {
  for (const NamedLevel& l : kLevels)
    if (l.value == level) return l.name;
  return nullptr;
}

std::tm LocalNow() {
  std::time_t now = logclock::Now();
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string DateText(const std::tm& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return text;
}

bool IsFolder(const std::string& path) {
  boost::system::error_code ec;
  return boost::filesystem::is_directory(path, ec);
}

std::atomic<logclock::Source> g_clockSource{nullptr};

std::mutex g_instanceMutex;
std::atomic<CFileLogMsg*> g_instance{nullptr};

}  // namespace

namespace logclock {

void SetSourceForTesting(Source source) { g_clockSource = source; }

std::time_t Now() {
  Source source = g_clockSource.load();
  return source ? source() : std::time(nullptr);
}

}  // namespace logclock

std::string FolderOfPath(const std::string& path) {
  // A backslash is an ordinary character of a file name here.
  std::string::size_type cut = path.find_last_of('/');
  if (cut == std::string::npos) return path;
  return path.substr(0, cut);
}

std::string GetExeFolder() {
  std::string exe = platform::GetExecutablePath();
  if (exe.empty()) return ".";
  return FolderOfPath(exe);
}

CFileLogMsg::CFileLogMsg() : m_dDayNumber(0.0), m_nLevelMask(0) {
  std::tm now = LocalNow();
  m_strLogPrefix = GetExeFolder();
  std::string dateText = DateText(now);

  const std::string logFolder = m_strLogPrefix + kSep + "Querrin_Log";
  if (!IsFolder(logFolder)) return;

  for (const NamedLevel& l : kLevels)
    if (IsFolder(logFolder + kSep + l.name)) m_nLevelMask |= static_cast<uint32_t>(l.value);

  m_strLogPrefix += kSep + "Querrin_Log" + kSep + "Querrin_Log_";
  m_dDayNumber = std::floor(DayNumber());
  open_ostream(m_strLogPrefix + dateText + ".txt");
  Log(LOG_INFO, "%s", "Querrin_Log Data");
}

CFileLogMsg* CFileLogMsg::GetInstance() {
  CFileLogMsg* instance = g_instance.load(std::memory_order_acquire);
  if (instance) return instance;
  {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    instance = g_instance.load(std::memory_order_relaxed);
    if (instance) return instance;
    instance = new CFileLogMsg();
    g_instance.store(instance, std::memory_order_release);
  }
  instance->Log(65535, "CFileLogMsg::GetInstance:(Build Date:%s, Build Time:%s) Fw Version <%s>", __DATE__,
                __TIME__, "1.0.0.0");
  return instance;
}

void CFileLogMsg::ResetForTesting() {
  // Never destroyed, so the retired loggers stay reachable to the end.
  static std::vector<CFileLogMsg*>* const retired = new std::vector<CFileLogMsg*>;
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  CFileLogMsg* old = g_instance.exchange(nullptr);
  if (!old) return;
  {
    std::lock_guard<boost::recursive_mutex> closing(old->m_mutex);
    old->SwitchOff();
  }
  retired->push_back(old);
}

void CFileLogMsg::open_ostream(std::string path) {
  std::printf("\r\n CFileLogMsg::open_ostream:%s %s\t \r\n", "INFO", path.c_str());
  m_pStream.reset();
  std::unique_ptr<std::ofstream> stream(new std::ofstream);
  // A FIFO or device in the day file's place would block every record (or
  // the start itself); it counts as a file that cannot be opened.
  if (platform::CheckRegularFileForAppending(path, nullptr) == platform::OpenRegular::kOpened) {
    stream->open(path, std::ios::out | std::ios::app | std::ios::binary);
  }
  if (!stream->is_open()) {
    std::cerr << "LOGGER: Unable to open an output stream" << std::endl;
    SwitchOff();
    return;
  }
  m_pStream = std::move(stream);
  m_strFilePath = path;
  m_bWriting = true;
}

// Off for the rest of the run; called under the lock (or before the logger
// is published).
void CFileLogMsg::SwitchOff() {
  m_bWriting = false;
  m_pStream.reset();
}

double CFileLogMsg::DayNumber() {
  std::tm t = LocalNow();
  boost::gregorian::date date(static_cast<unsigned short>(t.tm_year + 1900), static_cast<unsigned short>(t.tm_mon + 1),
                              static_cast<unsigned short>(t.tm_mday));
  return static_cast<double>(date.modjulian_day()) + t.tm_hour / 24.0 + t.tm_min / 1440.0 + t.tm_sec / 86400.0;
}

std::string CFileLogMsg::Timestamp() {
  std::tm t = LocalNow();
  char text[96];
  // The clock has whole seconds only, so the milliseconds always read 000.
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d.%03d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, 0);
  return text;
}

bool CFileLogMsg::IsWriting() { return m_bWriting; }

void CFileLogMsg::Log(int level, const char* format, ...) {
  // The stream itself may be replaced by a day change in another thread at
  // this moment; only the flag may be read without the lock.
  if (!m_bWriting) return;
  std::lock_guard<boost::recursive_mutex> lock(m_mutex);
  // Switched off since the test above: a day change must not open a file
  // again.
  if (!m_pStream) return;

  // The day change comes first, so the first call of a new day switches the
  // file even when its own record is then dropped.
  if (std::floor(DayNumber()) != m_dDayNumber) {
    m_pStream.reset();
    std::string dateText = DateText(LocalNow());
    std::string path = m_strLogPrefix + dateText + ".txt";
    m_dDayNumber = std::floor(DayNumber());
    open_ostream(path);
  }

  const char* name = LevelName(level);
  if (name) {
    if ((m_nLevelMask & static_cast<uint32_t>(level)) == 0) return;
  } else {
    name = "Default";
  }

  static thread_local char buffer[kRecordBufferSize];
  int head = std::snprintf(buffer, kRecordBufferSize, "%s %s\t ", name, Timestamp().c_str());
  size_t used = head > 0 ? static_cast<size_t>(head) : 0;
  // Room for the message so that the whole text, CR LF included, stays within
  // kRecordBufferSize - 1 characters; a longer message is cut.
  size_t room = kRecordBufferSize - 2 - used;
  if (format == nullptr) {
    int n = std::snprintf(buffer + used, room, "%s", "A NULL message is sent for logging.");
    used += std::min(static_cast<size_t>(n > 0 ? n : 0), room - 1);
  } else {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer + used, room, format, args);
    va_end(args);
    used += std::min(static_cast<size_t>(n > 0 ? n : 0), room - 1);
  }
  buffer[used++] = '\r';
  buffer[used++] = '\n';

  if (m_pStream) {
    errno = 0;
    m_pStream->write(buffer, static_cast<std::streamsize>(used));
    *m_pStream << std::endl;
    if (!*m_pStream) {
      // The stream keeps no reason of its own; the failed write() left it.
      const int reason = errno;
      std::cerr << "LOGGER: Unable to write to " << m_strFilePath
                << (reason != 0 ? ": " + std::system_category().message(reason) : std::string())
                << "; logging is off for the rest of the run" << std::endl;
      SwitchOff();
    }
  }
}
