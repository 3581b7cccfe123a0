// Download speed and memory for a 20 MB file from the loopback server.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>

#include "settings/Curl_Util.h"
#include "settings/IniFile.h"
#include "support/HttpServer.h"
#include "support/ProgramFolder.h"

namespace {

constexpr size_t kBodyBytes = 20u << 20;

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double StatusMegabytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

void BM_Download20MB(benchmark::State& state) {
  testsupport::ProgramFolder folder;
  testsupport::HttpServer server;
  { CCurl_Util firstRun; }
  WriteIni(folder.File("AppConfig.ini"), "HTTP_SERVER_DATA", "HttpURL", server.BaseUrl());
  {
    // Written in pieces, so the benchmark itself never holds the body.
    server.AddFile("/Telvarine/big.bin", "");
    std::ofstream out(server.root() + "/Telvarine/big.bin", std::ios::binary);
    std::mt19937 random(1);
    std::string chunk(1 << 20, '\0');
    for (size_t written = 0; written < kBodyBytes; written += chunk.size()) {
      for (char& c : chunk) c = static_cast<char>(random());
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
  }
  const double baseline = StatusMegabytes("VmRSS");
  // Resets the peak resident size to the current one (Linux 4.0 and later).
  std::ofstream("/proc/self/clear_refs") << "5";

  const std::string local = folder.File("big.bin");
  for (auto _ : state) {
    CCurl_Util curl;
    std::string error;
    if (!curl.HttpPutGet(error, "//big.bin", local)) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
  state.counters["body_MB"] = kBodyBytes / 1048576.0;
  state.counters["rss_before_MB"] = baseline;
  state.counters["peak_rss_MB"] = StatusMegabytes("VmHWM");
  state.counters["peak_over_before_MB"] = StatusMegabytes("VmHWM") - baseline;
}
BENCHMARK(BM_Download20MB)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
