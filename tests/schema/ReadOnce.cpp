// A program that reads one schema script, for tests that need the reader in
// a process of its own: with standard output on a terminal from the start,
// or with a logger that this process creates.
//   schema_read_once <script> [<program folder> <clock calls before midnight>]
// Prints "before", the reader's output and "after" on standard output. With
// a program folder, the logger looks for "Querrin_Log" there, and its clock
// stands one second before midnight of 10 March 2024 for the given number of
// readings, then one second after it. Exit status 0 when the read succeeded.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "log/FileLogMsg.h"
#include "platform/ExecutablePath.h"
#include "schema/DbTable.h"

namespace {

std::atomic<long> g_readingsBeforeMidnight{0};

std::time_t LocalTime(int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

std::time_t ClockCrossingMidnight() {
  static const std::time_t before = LocalTime(10, 23, 59, 59);
  static const std::time_t after = LocalTime(11, 0, 0, 1);
  return g_readingsBeforeMidnight.fetch_sub(1) > 0 ? before : after;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) return 2;
  if (argc == 4) {
    platform::SetExecutablePathForTesting(std::string(argv[2]) + "/querrin");
    g_readingsBeforeMidnight = std::atol(argv[3]);
    logclock::SetSourceForTesting(&ClockCrossingMidnight);
  }
  std::printf("before\n");
  CDbTableList model;
  const bool ok = model.ReadDbTable(argv[1]);
  std::printf("after\n");
  return ok ? 0 : 1;
}
