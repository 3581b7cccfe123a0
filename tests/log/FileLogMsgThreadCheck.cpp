// Two threads logging while the local date changes back and forth, built with
// ThreadSanitizer: a data race in the logger fails the run (exit status 66),
// and a record lost, doubled or torn across the file switches fails it too.
//
// A plain program rather than a GoogleTest one: everything of the logger is
// compiled into it again with -fsanitize=thread, so it links no library of
// the project.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>

#include "log/FileLogMsg.h"
#include "platform/ExecutablePath.h"

namespace {

constexpr int kThreads = 2;
constexpr int kDayChanges = 200;
constexpr int kRecordsPerDay = 4;

std::atomic<std::time_t> g_now{0};
std::time_t Clock() { return g_now.load(); }

std::time_t Local(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

std::string ReadWhole(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
  }
  return text;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "FAIL: %s\n", why.c_str());
  return 1;
}

int Run(const std::string& folder) {
  const std::string logDir = folder + "/Querrin_Log";
  if (mkdir(logDir.c_str(), 0755) != 0) return Fail("cannot make " + logDir);
  platform::SetExecutablePathForTesting(folder + "/querrin");

  // The logger announces every file it opens on standard output; those
  // lines count the file switches.
  const std::string announcements = folder + "/stdout.txt";
  if (!std::freopen(announcements.c_str(), "w", stdout)) return Fail("cannot redirect standard output");

  const std::time_t lateEvening = Local(2023, 12, 28, 23, 59, 59);
  const std::time_t afterMidnight = Local(2023, 12, 29, 0, 0, 1);
  g_now = lateEvening;
  logclock::SetSourceForTesting(&Clock);
  CFileLogMsg* logger = CFileLogMsg::GetInstance();

  // The clock moves kDayChanges times. Between two moves each thread writes
  // kRecordsPerDay records, all after the move, so both threads meet every
  // file switch and the records stay few.
  std::atomic<int> written[kThreads];
  for (auto& w : written) w = 0;
  std::atomic<int> moves{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      while (!stop.load()) {
        if (written[t].load() >= (moves.load() + 1) * kRecordsPerDay) {
          std::this_thread::yield();
          continue;
        }
        logger->Log(0, "thread %d record %d", t, written[t].load());
        ++written[t];
      }
    });
  auto waitForRecords = [&](int phase) {
    for (int t = 0; t < kThreads; ++t)
      while (written[t].load() < (phase + 1) * kRecordsPerDay) std::this_thread::yield();
  };
  for (int change = 0; change < kDayChanges; ++change) {
    waitForRecords(change);
    g_now = change % 2 == 0 ? afterMidnight : lateEvening;
    ++moves;
  }
  waitForRecords(kDayChanges);
  stop = true;
  for (auto& th : threads) th.join();
  logclock::SetSourceForTesting(nullptr);
  std::fflush(stdout);

  std::set<std::string> records;
  size_t count = 0;
  for (const char* date : {"2023_12_28", "2023_12_29"}) {
    const std::string text = ReadWhole(logDir + "/Querrin_Log_" + date + ".txt");
    for (size_t pos = 0; pos < text.size();) {
      const size_t end = text.find("\r\n\n", pos);
      if (end == std::string::npos) return Fail(std::string("torn record at the end of the file of ") + date);
      const std::string record = text.substr(pos, end - pos);
      const size_t tab = record.find("\t ");
      if (record.compare(0, 8, "Default ") != 0 || tab == std::string::npos)
        return Fail("malformed record: " + record);
      if (record.find("GetInstance", tab) == std::string::npos) {
        records.insert(record.substr(tab + 2));
        ++count;
      }
      pos = end + 3;
    }
  }
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < written[t].load(); ++i)
      if (!records.count("thread " + std::to_string(t) + " record " + std::to_string(i)))
        return Fail("lost record " + std::to_string(i) + " of thread " + std::to_string(t));
  if (count != static_cast<size_t>(kThreads * (kDayChanges + 1) * kRecordsPerDay))
    return Fail(std::to_string(count) + " records written");

  const std::string opened = ReadWhole(announcements);
  int opens = 0;
  for (size_t pos = 0; (pos = opened.find("open_ostream", pos)) != std::string::npos; ++pos) ++opens;
  if (opens != kDayChanges + 1)
    return Fail("expected " + std::to_string(kDayChanges + 1) + " files opened, got " + std::to_string(opens));
  std::fprintf(stderr, "%zu records from %d threads across %d day changes\n", count, kThreads, kDayChanges);
  return 0;
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/querrin-log-threads-XXXXXX";
  if (!mkdtemp(&pattern[0])) return Fail("cannot make a temporary folder");
  const int status = Run(pattern);
  boost::system::error_code ec;
  boost::filesystem::remove_all(pattern, ec);
  return status;
}
