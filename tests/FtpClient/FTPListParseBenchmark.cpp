// Parsing speed for typical LIST answers.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "FtpClient/FTPListParse.h"

namespace {

std::vector<std::string> ReadLines(const std::string& path) {
  // A missing file yields an empty vector, which the benchmark reports as an error instead of
  // timing nothing.
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A whole `ls -lR` of about 3000 lines, dates with years and with times.
void BM_ParseUnixListing(benchmark::State& state) {
  const std::vector<std::string> lines =
      ReadLines(std::string(QUERRIN_SHARED_TESTDATA) + "/ftp-listings/unix-ls-lR-forth.org.txt");
  if (lines.empty()) {
    state.SkipWithError("listing not found");
    return;
  }
  nsFTP::CFTPListParser parser;
  nsFTP::CRemoteFileInfo info;
  // One record is reused for every line. DoNotOptimize keeps each Parse result from being
  // discarded.
  for (auto _ : state) {
    for (const std::string& line : lines) benchmark::DoNotOptimize(parser.Parse(info, line));
  }
  // The item rate counts listing lines, so the result is lines per second and not passes over the
  // file.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_ParseUnixListing);

// BENCHMARK_CAPTURE passes the line as the extra argument. Each registration below times one
// listing format on its own.
void BM_ParseOneLine(benchmark::State& state, const char* line) {
  nsFTP::CFTPListParser parser;
  nsFTP::CRemoteFileInfo info;
  const std::string text(line);
  for (auto _ : state) benchmark::DoNotOptimize(parser.Parse(info, text));
}
BENCHMARK_CAPTURE(BM_ParseOneLine, eplf, "+i8388621.48594,m825718503,r,s280,\tdjb.html");
BENCHMARK_CAPTURE(BM_ParseOneLine, unix_time,
                  "-rw-r--r--   1 root     root       123456 Dec 17 03:27 data.bin");
BENCHMARK_CAPTURE(BM_ParseOneLine, vms, "CORE.DIR;1          1  8-SEP-1996 16:09 [SYSTEM]");
BENCHMARK_CAPTURE(BM_ParseOneLine, msdos, "04-05-02 02:18PM 462848 test1.dll");

}  // namespace

BENCHMARK_MAIN();
