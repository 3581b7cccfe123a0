// The program folder and the process-wide file logger.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include <boost/thread/recursive_mutex.hpp>

// The folder of the running executable, without a trailing separator: the
// path cut before its last '/', or the whole path when it holds none (a
// backslash is an ordinary character of a file name on Linux). When the
// system gives no usable path the result is ".", so files land in the
// current folder rather than at the file-system root.
std::string GetExeFolder();

// Cuts `path` before its last '/'; the whole path when it has none.
std::string FolderOfPath(const std::string& path);

// Level values: single bits, each switched on by a folder of its name inside
// "Querrin_Log" beside the program. Any other value is written as "Default".
enum LogLevel {
  LOG_DEBUG = 1,
  LOG_INFO = 2,
  LOG_NOTICE = 4,
  LOG_WARNING = 8,
  LOG_ERROR = 16,
  LOG_SEVERE = 32,
  LOG_FATAL = 64,
  LOG_NONE = 128,
};

// Process-wide file logger. It is on only when the folder "Querrin_Log" is
// beside the program when the logger is first used; records then go to one
// file per local date. Safe to call from any thread.
class CFileLogMsg {
 public:
  // The single logger, created on the first call (exactly once, also when
  // threads race), never destroyed.
  static CFileLogMsg* GetInstance();

  // Writes one record when logging is on and `level` is enabled; the format
  // follows printf. A null format logs "A NULL message is sent for logging.".
  void Log(int level, const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;

  // True while records go to a log file. When false, Log writes and prints
  // nothing, and it stays false for the rest of the process: callers that
  // log in a tight loop may then leave the calls out. It turns false when a
  // log file cannot be opened, and when a record cannot be written to it (a
  // full disk, say): that is told once on standard error, and the logger
  // writes nothing more rather than leave torn records between whole ones.
  bool IsWriting();

  // Test seam, never called by the program: forgets the single logger, so the
  // next GetInstance creates it anew and tests the folders again, as at a new
  // start. The old logger closes its file and stays allocated, switched off,
  // so a pointer to it that is still held logs nothing rather than crash.
  static void ResetForTesting();

  CFileLogMsg(const CFileLogMsg&) = delete;
  CFileLogMsg& operator=(const CFileLogMsg&) = delete;

 private:
  friend struct CFileLogMsgTestPeer;

  CFileLogMsg();
  void open_ostream(std::string path);
  void SwitchOff();
  static double DayNumber();
  static std::string Timestamp();

  double m_dDayNumber;
  uint32_t m_nLevelMask;
  std::string m_strLogPrefix;
  boost::recursive_mutex m_mutex;
  std::unique_ptr<std::ofstream> m_pStream;
  // The open file's path, named when a write to it fails.
  std::string m_strFilePath;
  // Whether logging is on: set once a file is open, cleared for good when it
  // goes off. Log tests it before taking the lock, so that a switched-off
  // logger costs no lock; m_pStream itself is touched only under the lock.
  std::atomic<bool> m_bWriting{false};
};

namespace logclock {

// The clock the logger reads its local time from (whole seconds). Test seam:
// the program never changes it.
using Source = std::time_t (*)();
void SetSourceForTesting(Source source);  // nullptr restores the system clock
std::time_t Now();

}  // namespace logclock
