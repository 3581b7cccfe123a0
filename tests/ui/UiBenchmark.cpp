// How fast the program shows its window, and how fast Open schema fills the
// names view from a 2,000-table script.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <FL/Fl.H>

#include "support/BenchmarkHelpers.h"
#include "support/SchemaScripts.h"
#include "support/TempDir.h"
#include "support/XDisplay.h"
#include "ui/DBTableNames.h"
#include "ui/FileChooser.h"
#include "ui/QuerrinFLTK.h"

namespace {

using Clock = std::chrono::steady_clock;

testsupport::XvfbServer& Display() {
  static testsupport::XvfbServer server;
  return server;
}

// From the start of the program (no plug-in folder beside it) until its
// window is viewable on the X server, as seen by polling xdotool.
void BM_StartUntilWindowShown(benchmark::State& state) {
  if (!Display().running()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  testsupport::TempDir folder;
  const std::string program = folder.File("querrin");
  if (testsupport::RunCommand({"cp", QUERRIN_PROGRAM, program}, "") != 0) {
    state.SkipWithError("program not copied");
    return;
  }
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    testsupport::ChildProcess child({program}, Display().display(), folder.File("out.txt"));
    bool shown = testsupport::PollUntil(
        [&] { return !testsupport::FindWindows(Display().display(), "Vornak Tool Freeware!.*").empty(); }, 10000, 1);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!shown) state.SkipWithError("no window");
  }
}
BENCHMARK(BM_StartUntilWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

std::string g_pickedPath;

class PickOneFile : public IFileChooser {
 public:
  void title(const char*) override {}
  void type(int) override {}
  void filter(const char*) override {}
  void directory(const char*) override {}
  int show() override { return 0; }
  const char* filename() const override { return g_pickedPath.c_str(); }
  const char* errmsg() const override { return ""; }
};

std::unique_ptr<IFileChooser> MakePickOneFile(int) { return std::make_unique<PickOneFile>(); }

// Open schema on the 2,000-table script (25 columns each) until the names
// view holds every table and has been drawn; the reader's token trace goes
// to /dev/null.
void BM_OpenSchemaFillsNamesView(benchmark::State& state) {
  if (!Display().running()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  setenv("DISPLAY", Display().display().c_str(), 1);
  testsupport::TempDir dir;
  g_pickedPath = dir.File("dump.sql");
  testsupport::WriteDumpScript(g_pickedPath, 2000, 25);
  SetFileChooserFactoryForTesting(&MakePickOneFile);
  {
    CQuerrinFLTK window("benchmark");
    for (int i = 0; i < 20; ++i) Fl::wait(0.01);
    CDBTableNames* names = dynamic_cast<CDBTableNames*>(window.child(3));
    testsupport::DiscardStdout silence;
    for (auto _ : state) {
      CQuerrinFLTK::OnOpenSchema(nullptr, &window);
      Fl::flush();
      if (names == nullptr || names->rows() != 2000) state.SkipWithError("names view not filled");
    }
  }
  SetFileChooserFactoryForTesting(nullptr);
}
BENCHMARK(BM_OpenSchemaFillsNamesView)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
