// Cost of a generation run against reading the script alone: 2,000 tables of
// 25 columns, handed to a plug-in that does nothing.
#include <benchmark/benchmark.h>

#include <memory>

#include "codegen/CodeGenPlugin.h"
#include "schema/DbTable.h"
#include "support/BenchmarkHelpers.h"
#include "support/SchemaScripts.h"
#include "support/TempDir.h"

namespace {

constexpr int kTables = 2000;
constexpr int kColumns = 25;

// Read and release the model, as a generation run does with its own.
void BM_ReadScriptAlone(benchmark::State& state) {
  testsupport::TempDir dir;
  const std::string path = dir.File("dump.sql");
  testsupport::WriteDumpScript(path, kTables, kColumns);
  testsupport::DiscardStdout silence;
  for (auto _ : state) {
    CDbTableList model;
    if (!model.ReadDbTable(path)) state.SkipWithError("script not read");
    benchmark::DoNotOptimize(model.m_lstTables.size());
  }
}
BENCHMARK(BM_ReadScriptAlone)->Unit(benchmark::kMillisecond);

void BM_CreateSourcesNullPlugin(benchmark::State& state) {
  testsupport::TempDir dir;
  const std::string path = dir.File("dump.sql");
  testsupport::WriteDumpScript(path, kTables, kColumns);
  CCodeGenPlugin plugin(QUERRIN_TEST_PLUGIN_DIR "/codegen_plugin_null.so", testsupport::ReadFile(QUERRIN_TEST_PUBLIC_KEY));
  if (!plugin.IsLoaded()) {
    state.SkipWithError(plugin.LoadError().c_str());
    return;
  }
  testsupport::DiscardStdout silence;
  for (auto _ : state) plugin.CreateSources(path);
}
BENCHMARK(BM_CreateSourcesNullPlugin)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
