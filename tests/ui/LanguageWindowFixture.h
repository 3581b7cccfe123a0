// A main window with a temporary program folder, signed test plug-ins and
// scripted answers to its message boxes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "support/HttpServer.h"
#include "support/ProgramFolder.h"
#include "support/TempDir.h"

namespace uitest {

// Runs `action`; each message box that opens meanwhile is answered with the
// next of `answers` (the label of the button to press: "Close", "Yes",
// "No"), or closed when no answer is left. Returns the boxes' texts in order.
// `inspect`, when given, sees each box first, shown and drawn.
using BoxInspector = std::function<void(Fl_Window* box)>;
std::vector<std::string> RunAnswering(const std::function<void()>& action, std::vector<std::string> answers = {},
                                      BoxInspector inspect = nullptr);

// The path of a signed test plug-in built by the test tree ("codegen_plugin_a",
// "codegen_plugin_b", "codegen_plugin_a.other-key").
std::string TestPlugin(const std::string& name);

// Two tables, "customer" and "orders".
extern const char kTwoTableSchema[];

class LanguageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Constructs the window as the program does (the language list is read).
  void StartWindow();
  // Opens `schema` through the button with the file dialog stood in for.
  void OpenSchemaFile(const std::string& schema);
  // Puts `text` into the chooser's input, as typing or picking would.
  void Choose(const std::string& text);
  // Presses "&Create Code" and answers its boxes; returns their texts.
  std::vector<std::string> CreateCode(std::vector<std::string> answers = {"No"}, BoxInspector inspect = nullptr);
  // Presses "Start Web Update" and closes its boxes; returns their texts.
  std::vector<std::string> WebUpdate();

  // The chooser's menu item texts, in order (submenu items included).
  std::vector<std::string> MenuTexts();
  LanguageMap& Languages() { return CQuerrinFLTKTestPeer::Languages(window.get()); }

  // Starts the HTTP server and points the program's settings at it: the
  // settings file is written with its defaults, then its data server address
  // is replaced, so the data address is the server + "//Telvarine".
  void UseServer();
  // Serves `json` as the language list.
  void ServeList(const std::string& json);
  // Serves a test plug-in as remotefolder + "//" + dll_file (remote folders
  // begin with their own "//", as the data address ends without one).
  void ServePlugin(const std::string& remotefolder, const std::string& dll_file, const std::string& plugin);
  // The request paths the server received, doubled '/' made single.
  std::vector<std::string> Requests() const;

  // Copies a test plug-in to VornakDLLs/<localfolder>/<dll_file>.
  void Install(const LanguageEntry& entry, const std::string& plugin);
  // What the test plug-ins recorded: one line per call, tagged A or B.
  std::string PluginCalls() const;

  testsupport::ProgramFolder folder;
  testsupport::TempDir files;
  std::string shop;  // a schema file named shop.sql outside the program folder
  std::unique_ptr<testsupport::HttpServer> server;
  std::unique_ptr<CQuerrinFLTK> window;
};

}  // namespace uitest
