// Speed and memory of the schema reader on a large mysqldump-style script:
// the first read of a fresh process, as a user meets it (the headline), the
// same read with its trace on a terminal, and repeated reads in one process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "schema/DbTable.h"
#include "support/BenchmarkHelpers.h"
#include "support/SchemaScripts.h"
#include "support/TempDir.h"

namespace {

constexpr int kTables = 2000;
constexpr int kColumns = 25;
constexpr char kFirstReadOption[] = "--first-read";

// What a child reports about its one read.
struct FirstRead {
  double seconds = 0;
  double cpuSeconds = 0;
  double systemSeconds = 0;
  long pageFaults = 0;
  double peakResidentBytes = 0;
  long columns = 0;
};

// The child's side: one read of `path` in this fresh process, timed from the
// call until its trace has left stdio; the report goes to kChildReportFd.
int ReadOnceAndReport(const char* path) {
  CDbTableList model;
  const testsupport::ProcessUsage before = testsupport::CurrentUsage();
  const double start = testsupport::MonotonicSeconds();
  const bool ok = model.ReadDbTable(path);
  std::fflush(stdout);
  const double seconds = testsupport::MonotonicSeconds() - start;
  const testsupport::ProcessUsage after = testsupport::CurrentUsage();
  long columns = 0;
  for (const CDbTable* table : model.m_lstTables) columns += static_cast<long>(table->m_lstFields.size());
  char line[200];
  const int n = std::snprintf(line, sizeof line, "%.9f %.6f %.6f %ld %zu %ld\n", seconds,
                              after.cpuSeconds - before.cpuSeconds, after.systemSeconds - before.systemSeconds,
                              after.minorPageFaults - before.minorPageFaults, testsupport::PeakResidentBytes(),
                              columns);
  if (write(testsupport::kChildReportFd, line, static_cast<std::size_t>(n)) != n) return 1;
  return ok ? 0 : 1;
}

// Runs one first read in a fresh child whose standard output is `stdoutFd`.
bool RunFirstRead(const std::string& path, int stdoutFd, FirstRead* result, std::string* error) {
  std::string report;
  if (!testsupport::RunSelf({kFirstReadOption, path}, stdoutFd, &report)) {
    *error = report;
    return false;
  }
  std::istringstream in(report);
  if (!(in >> result->seconds >> result->cpuSeconds >> result->systemSeconds >> result->pageFaults >>
        result->peakResidentBytes >> result->columns)) {
    *error = "unreadable report: " + report;
    return false;
  }
  return true;
}

// Minimum, maximum and mean of a series of figures.
struct Range {
  double min = 0, max = 0, sum = 0;
  int count = 0;
  void Add(double value) {
    min = count ? std::min(min, value) : value;
    max = count ? std::max(max, value) : value;
    sum += value;
    ++count;
  }
  double Mean() const { return count ? sum / count : 0; }
};

// The headline: the first read of a fresh process, trace to /dev/null.
void BM_FirstReadFreshProcess(benchmark::State& state) {
  testsupport::TempDir dir;
  const std::string path = dir.File("dump.sql");
  const std::size_t bytes = testsupport::WriteDumpScript(path, kTables, kColumns);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  Range milliseconds, cpu, system, faults, resident;
  long columns = 0;
  for (auto _ : state) {
    FirstRead read;
    std::string error;
    if (!RunFirstRead(path, devNull, &read, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(read.seconds);
    milliseconds.Add(read.seconds * 1e3);
    cpu.Add(read.cpuSeconds * 1e3);
    system.Add(read.systemSeconds * 1e3);
    faults.Add(static_cast<double>(read.pageFaults));
    resident.Add(read.peakResidentBytes / 1e6);
    columns = read.columns;
  }
  close(devNull);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["MB/s_worst"] = bytes / 1e3 / milliseconds.max;
  state.counters["ms_min"] = milliseconds.min;
  state.counters["ms_max"] = milliseconds.max;
  // Processor time is less disturbed by other work on the machine than the
  // wall-clock figures above.
  state.counters["cpu_ms"] = cpu.Mean();
  state.counters["cpu_ms_min"] = cpu.min;
  state.counters["sys_ms"] = system.Mean();
  state.counters["page_faults"] = faults.Mean();
  state.counters["peak_RSS_MB"] = resident.max;
  state.counters["columns"] = static_cast<double>(columns);
  state.counters["script_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_FirstReadFreshProcess)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The same first read with standard output on a pseudo-terminal, as when the
// program is started from a shell. Beside it, per round: the read to
// /dev/null and `cat` writing the same trace to the same kind of terminal.
// The goal: terminal time <= /dev/null time + 1.5 x cat time, that is
// over_null_per_cat <= 1.5.
void BM_FirstReadToTerminal(benchmark::State& state) {
  testsupport::TempDir dir;
  const std::string path = dir.File("dump.sql");
  const std::size_t bytes = testsupport::WriteDumpScript(path, kTables, kColumns);
  const std::string tracePath = dir.File("trace.txt");
  std::string error;
  {
    const int traceFd = open(tracePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FirstRead read;
    const bool ok = RunFirstRead(path, traceFd, &read, &error);
    close(traceFd);
    if (!ok) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  testsupport::PseudoTerminal terminal;
  if (terminal.Terminal() < 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  Range toTerminal, toNull, cat, ratio;
  for (auto _ : state) {
    FirstRead onTerminal, onNull;
    if (!RunFirstRead(path, terminal.Terminal(), &onTerminal, &error) ||
        !RunFirstRead(path, devNull, &onNull, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    const double catSeconds = testsupport::TimeProgram({"cat", tracePath}, terminal.Terminal());
    if (catSeconds < 0) {
      state.SkipWithError("cat failed");
      break;
    }
    state.SetIterationTime(onTerminal.seconds);
    toTerminal.Add(onTerminal.seconds * 1e3);
    toNull.Add(onNull.seconds * 1e3);
    cat.Add(catSeconds * 1e3);
    ratio.Add((onTerminal.seconds - onNull.seconds) / catSeconds);
  }
  close(devNull);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["tty_ms_min"] = toTerminal.min;
  state.counters["tty_ms_max"] = toTerminal.max;
  state.counters["null_ms"] = toNull.Mean();
  state.counters["cat_ms"] = cat.Mean();
  state.counters["budget_ms"] = toNull.Mean() + 1.5 * cat.Mean();
  state.counters["over_null_per_cat"] = ratio.Mean();
  state.counters["over_null_per_cat_max"] = ratio.max;
  state.counters["trace_MB"] = static_cast<double>(testsupport::ReadFile(tracePath).size()) / 1e6;
}
BENCHMARK(BM_FirstReadToTerminal)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Repeated reads in one process, trace to /dev/null. Freed memory is reused
// from one read to the next, so this is faster than any read a user sees:
// shown beside the first read, never instead of it.
void BM_WarmReadSameProcess(benchmark::State& state) {
  testsupport::TempDir dir;
  const std::string path = dir.File("dump.sql");
  const std::size_t bytes = testsupport::WriteDumpScript(path, kTables, kColumns);
  std::size_t columns = 0;
  {
    testsupport::DiscardStdout silence;
    for (auto _ : state) {
      auto model = std::make_unique<CDbTableList>();
      if (!model->ReadDbTable(path)) state.SkipWithError("script not read");
      columns = 0;
      for (const CDbTable* table : model->m_lstTables) columns += table->m_lstFields.size();
      state.PauseTiming();  // releasing the model is not reading
      model.reset();
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["columns"] = static_cast<double>(columns);
  state.counters["peak_RSS_MB"] = static_cast<double>(testsupport::PeakResidentBytes()) / 1e6;
}
BENCHMARK(BM_WarmReadSameProcess)->Unit(benchmark::kMillisecond);

}  // namespace

// `schema_benchmark --first-read <script>` is the child that the first-read
// benchmarks start; anything else runs the benchmarks.
int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kFirstReadOption) == 0) return ReadOnceAndReport(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
