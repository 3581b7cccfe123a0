// The tool plug-in loader against real plug-in libraries.
#include "codegen/ToolDllLoader.h"

#include <typeinfo>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "platform/DynamicLibrary.h"
#include "support/CaptureOutput.h"
#include "support/ForkedChild.h"
#include "support/ProgramFolder.h"
#include "support/SpecialFiles.h"

namespace fs = boost::filesystem;
using testsupport::ProgramFolder;

namespace {

// Puts the test plug-in `kind` beside the program under the plug-in's name.
void InstallPlugin(const ProgramFolder& folder, const char* kind) {
  fs::copy_file(fs::path(QUERRIN_TOOL_PLUGIN_DIR) / (std::string("tool_") + kind + ".so"),
                folder.File(CToolDllLoader::kLibraryName));
}

int KindOf(const CToolDllLoader& loader) {
  auto kind = reinterpret_cast<int (*)()>(platform::FindLibrarySymbol(loader.Module(), "TestToolKind"));
  return kind ? kind() : -1;
}

TEST(ToolDllLoaderTest, WithoutThePluginEverythingStaysNullAndQuiet) {
  ProgramFolder folder;
  testsupport::CaptureStdout out;
  testsupport::CaptureStderr err;
  CToolDllLoader loader;
  EXPECT_EQ("", err.Finish());
  EXPECT_EQ("", out.Finish());
  EXPECT_EQ(nullptr, loader.Module());
  EXPECT_EQ(nullptr, loader.AcquireFunction());
  EXPECT_EQ(nullptr, loader.DropFunction());
  EXPECT_EQ(nullptr, loader.Interface());
  EXPECT_EQ(nullptr, loader.Base());
}

TEST(ToolDllLoaderTest, AFileThatIsNoLibraryIsIgnored) {
  ProgramFolder folder;
  testsupport::WriteFile(folder.File(CToolDllLoader::kLibraryName), "MZ not a library");
  CToolDllLoader loader;
  EXPECT_EQ(nullptr, loader.Module());
  EXPECT_EQ(nullptr, loader.Interface());
}

// The window builds the loader before it shows: a FIFO under the plug-in's
// name used to keep the program from ever starting.
TEST(ToolDllLoaderTest, ThingsThatAreNoRegularFilesAreIgnoredAtOnce) {
  for (testsupport::SpecialFile kind : testsupport::kSpecialFiles) {
    ProgramFolder folder;
    SCOPED_TRACE(testsupport::MakeSpecialFile(kind, folder.File(CToolDllLoader::kLibraryName)));
    std::string outcome = testsupport::RunInChild(
        [] {
          CToolDllLoader loader;
          return std::string(loader.Module() ? "loaded" : "ignored");
        },
        false, 10);
    EXPECT_EQ("ignored", outcome);
  }
}

TEST(ToolDllLoaderTest, ProperObjectIsHeldThroughItsInterface) {
  ProgramFolder folder;
  InstallPlugin(folder, "proper");
  CToolDllLoader loader;
  ASSERT_NE(nullptr, loader.Module());
  EXPECT_EQ(1, KindOf(loader));
  EXPECT_NE(nullptr, loader.AcquireFunction());
  EXPECT_NE(nullptr, loader.DropFunction());
  ASSERT_NE(nullptr, loader.Base());
  ASSERT_NE(nullptr, loader.Interface());
  EXPECT_EQ(static_cast<CVornakToolBase*>(loader.Interface()), loader.Base());
  // The plug-in's own class, seen from the program.
  CVornakToolBase* object = loader.Base();
  EXPECT_NE(typeid(CVornakToolInterface), typeid(*object));
  // The plug-in hands out objects for good: no drop, no unload.
  delete loader.Base();
}

TEST(ToolDllLoaderTest, MissingFactoryLeavesTheLibraryLoadedWithoutACall) {
  ProgramFolder folder;
  InstallPlugin(folder, "no_acquire");
  CToolDllLoader loader;
  ASSERT_NE(nullptr, loader.Module());
  EXPECT_EQ(2, KindOf(loader));
  EXPECT_EQ(nullptr, loader.AcquireFunction());
  EXPECT_NE(nullptr, loader.DropFunction());
  EXPECT_EQ(nullptr, loader.Base());
  EXPECT_EQ(nullptr, loader.Interface());
}

TEST(ToolDllLoaderTest, FailingFactoryGivesNoInterface) {
  ProgramFolder folder;
  InstallPlugin(folder, "acquire_fails");
  CToolDllLoader loader;
  EXPECT_EQ(3, KindOf(loader));
  EXPECT_NE(nullptr, loader.AcquireFunction());
  EXPECT_EQ(nullptr, loader.Interface());
  delete loader.Base();  // the plug-in stored one anyway
}

// The loader runs while the window is built: a factory that throws
// something that is no std::exception used to end the program there.
TEST(ToolDllLoaderTest, FactoryThatThrowsAnythingGivesNoInterface) {
  ProgramFolder folder;
  InstallPlugin(folder, "acquire_throws");
  CToolDllLoader loader;
  EXPECT_EQ(5, KindOf(loader));
  EXPECT_NE(nullptr, loader.AcquireFunction());
  EXPECT_EQ(nullptr, loader.Base());
  EXPECT_EQ(nullptr, loader.Interface());
}

TEST(ToolDllLoaderTest, ObjectOfAnotherClassIsKeptButNotAsInterface) {
  ProgramFolder folder;
  InstallPlugin(folder, "unrelated");
  CToolDllLoader loader;
  EXPECT_EQ(4, KindOf(loader));
  ASSERT_NE(nullptr, loader.Base());
  EXPECT_EQ(nullptr, loader.Interface());
  delete loader.Base();
}

TEST(ToolDllLoaderTest, ProcessWideLoadersStayAlive) {
  ProgramFolder folder;
  InstallPlugin(folder, "proper");
  CToolDllLoader* first = CToolDllLoader::CreateForProcess();
  CToolDllLoader* second = CToolDllLoader::CreateForProcess();
  ASSERT_NE(first, second);
  // Both hold their own object of the one loaded library; neither is ever
  // given back, and the leak checker sees them as still in use.
  EXPECT_EQ(first->Module(), second->Module());
  EXPECT_NE(nullptr, first->Interface());
  EXPECT_NE(first->Base(), second->Base());
}

}  // namespace
