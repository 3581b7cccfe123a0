// The main window loads the optional tool plug-in while it is built.
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "codegen/ToolDllLoader.h"
#include "support/ProgramFolder.h"

namespace {

using Peer = CQuerrinFLTKTestPeer;

TEST(ToolPluginHook, WindowWithoutThePluginHasAnEmptyLoader) {
  uitest::UseTestDisplay();
  testsupport::ProgramFolder folder;
  CQuerrinFLTK window("Tool plug-in");
  CToolDllLoader* loader = Peer::ToolLoader(&window);
  ASSERT_NE(nullptr, loader);
  EXPECT_EQ(nullptr, loader->Module());
  EXPECT_EQ(nullptr, loader->Interface());
  EXPECT_TRUE(window.shown());
}

TEST(ToolPluginHook, WindowAcquiresThePluginObjectBesideTheProgram) {
  uitest::UseTestDisplay();
  testsupport::ProgramFolder folder;
  boost::filesystem::copy_file(QUERRIN_TOOL_PLUGIN, folder.File(CToolDllLoader::kLibraryName));
  CToolDllLoader* loader = nullptr;
  {
    CQuerrinFLTK window("Tool plug-in");
    loader = Peer::ToolLoader(&window);
  }
  // The loader and the plug-in's object outlive the window.
  ASSERT_NE(nullptr, loader);
  EXPECT_NE(nullptr, loader->Module());
  EXPECT_NE(nullptr, loader->Interface());
}

}  // namespace
