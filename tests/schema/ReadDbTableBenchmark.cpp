// Speed and memory of the schema reader on a large mysqldump-style script.
#include <benchmark/benchmark.h>

#include <memory>

#include "schema/DbTable.h"
#include "support/BenchmarkHelpers.h"
#include "support/SchemaScripts.h"
#include "support/TempDir.h"

namespace {

// 2,000 tables of 25 columns, read with the token trace going to /dev/null.
void BM_ReadDumpScript(benchmark::State& state) {
  testsupport::TempDir dir;
  const std::string path = dir.File("dump.sql");
  const std::size_t bytes = testsupport::WriteDumpScript(path, 2000, 25);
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
  state.counters["script_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_RSS_MB"] = static_cast<double>(testsupport::PeakResidentBytes()) / 1e6;
}
BENCHMARK(BM_ReadDumpScript)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
