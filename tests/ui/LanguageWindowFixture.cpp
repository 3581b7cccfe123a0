// Message-box answering and the language window fixture.
#include "LanguageWindowFixture.h"

#include <stdlib.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Menu_Item.H>

#include <boost/filesystem.hpp>

#include "settings/Curl_Util.h"
#include "settings/IniFile.h"
#include "support/CaptureOutput.h"

namespace fs = boost::filesystem;

namespace uitest {

// This schema of two tables is what OpenSchemaFile(shop) loads. Its "customer" table gives the
// customer.h checked after code generation.
const char kTwoTableSchema[] = R"sql(
CREATE TABLE `customer` (
  `id` int(11) NOT NULL,
  `name` varchar(45) DEFAULT NULL
);
CREATE TABLE `orders` (
  `id` int(11) NOT NULL
);
)sql";

namespace {

// This state is shared between RunAnswering and the timer. `main` is skipped, the front of
// `answers` is the next button to press, and `texts` gathers every box's text.
struct AnswerScript {
  Fl_Window* main = nullptr;
  std::vector<std::string> answers;
  std::vector<std::string> texts;
  BoxInspector inspect;
};

// FLTK's message box is a window of its own: its text is the one label of
// more than one character that is not a button's.
void AnswerMessageBox(void* data) {
  AnswerScript* script = static_cast<AnswerScript*>(data);
  // At most one box is handled per tick because of the break. Any shown window other than the main
  // one counts as a message box.
  for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
    if (w == script->main || !w->shown()) continue;
    std::string text;
    Fl_Button* press = nullptr;
    const std::string answer = script->answers.empty() ? std::string() : script->answers.front();
    for (int i = 0; i < w->children(); ++i) {
      Fl_Widget* child = w->child(i);
      Fl_Button* button = dynamic_cast<Fl_Button*>(child);
      const char* label = child->label();
      if (button && child->visible() && label && answer == label) press = button;
      // If several labels qualify, the last one seen becomes the text.
      if (!button && label && label[0] != '\0' && label[1] != '\0') text = label;
    }
    script->texts.push_back(text);
    if (script->inspect) {
      WaitUntilExposed(w);
      script->inspect(w);
    }
    // A pressed answer is used up. With no matching button the box is only hidden and the answer
    // stays queued for the next box.
    if (press) {
      script->answers.erase(script->answers.begin());
      press->do_callback();
    } else {
      w->hide();
    }
    break;
  }
  // The timer reschedules itself on every tick, found or not, until RunAnswering removes it.
  Fl::repeat_timeout(0.005, AnswerMessageBox, data);
}

}  // namespace

std::vector<std::string> RunAnswering(const std::function<void()>& action, std::vector<std::string> answers,
                                      BoxInspector inspect) {
  AnswerScript script;
  // The window that is first when the call starts is taken to be the main window and is never
  // answered.
  script.main = Fl::first_window();
  script.answers = std::move(answers);
  script.inspect = std::move(inspect);
  Fl::add_timeout(0.005, AnswerMessageBox, &script);
  action();
  // The timer is removed before `script`, a local, goes away, so no later tick can reach it.
  Fl::remove_timeout(AnswerMessageBox, &script);
  return script.texts;
}

std::string TestPlugin(const std::string& name) { return std::string(QUERRIN_TEST_PLUGIN_DIR) + "/" + name + ".so"; }

void LanguageWindowTest::SetUp() {
  UseTestDisplay();
  // The test plug-ins write where their host's program folder is.
  setenv("QUERRIN_TEST_PLUGIN_ROOT", folder.path().c_str(), 1);
  shop = files.File("shop.sql");
  testsupport::WriteFile(shop, kTwoTableSchema);
}

// The window is destroyed and its pending events pumped before the server goes, so nothing queued
// can still reach a stopped server.
void LanguageWindowTest::TearDown() {
  window.reset();
  Pump();
  server.reset();
  unsetenv("QUERRIN_TEST_PLUGIN_ROOT");
}

void LanguageWindowTest::StartWindow() {
  window = std::make_unique<CQuerrinFLTK>("test");
  ASSERT_TRUE(WaitUntilExposed(window.get()));
}

void LanguageWindowTest::OpenSchemaFile(const std::string& schema) {
  testsupport::CaptureStdout quiet;
  OpenSchema(window.get(), schema);
  Pump();
}

void LanguageWindowTest::Choose(const std::string& text) {
  CQuerrinFLTKTestPeer::Language(window.get())->value(text.c_str());
}

std::vector<std::string> LanguageWindowTest::CreateCode(std::vector<std::string> answers, BoxInspector inspect) {
  Fl_Button* button = CQuerrinFLTKTestPeer::CreateCode(window.get());
  testsupport::CaptureStdout quiet;  // the schema reader's trace
  // The click lands on the button's centre, and any boxes it opens are answered from `answers`.
  return RunAnswering([&] { Click(window.get(), button->x() + button->w() / 2, button->y() + button->h() / 2); },
                      std::move(answers), std::move(inspect));
}

std::vector<std::string> LanguageWindowTest::WebUpdate() {
  Fl_Button* button = CQuerrinFLTKTestPeer::WebUpdateButton(window.get());
  testsupport::CaptureStderr quiet;  // failed transfers are reported there
  // Up to two boxes are closed with "Close" and their texts returned, for example kThanks or
  // kFailed.
  return RunAnswering([&] { Click(window.get(), button->x() + button->w() / 2, button->y() + button->h() / 2); },
                      {"Close", "Close"});
}

std::vector<std::string> LanguageWindowTest::MenuTexts() {
  std::vector<std::string> texts;
  Fl_Menu_Button* menu = CQuerrinFLTKTestPeer::Language(window.get())->menubutton();
  // size() counts the terminators of the menu and its submenus too.
  for (int i = 0; i < menu->size(); ++i) {
    // Items with null text, the terminators that size() includes, are skipped, so only real
    // entries are returned.
    if (menu->menu()[i].text) texts.push_back(menu->menu()[i].text);
  }
  return texts;
}

void LanguageWindowTest::UseServer() {
  server = std::make_unique<testsupport::HttpServer>();
  { CCurl_Util defaults; }
  WriteIni(folder.path() + "//AppConfig.ini", "HTTP_SERVER_DATA", "HttpURL", server->BaseUrl());
}

void LanguageWindowTest::ServeList(const std::string& json) { server->AddFile("/Telvarine/Vornak/Vornak.json", json); }

void LanguageWindowTest::ServePlugin(const std::string& remotefolder, const std::string& dll_file,
                                     const std::string& plugin) {
  // The server takes empty path parts for nothing, as it does in requests.
  std::string path;
  for (char c : "/Telvarine/" + remotefolder + "/" + dll_file) {
    if (!(c == '/' && !path.empty() && path.back() == '/')) path += c;
  }
  server->AddFile(path, testsupport::ReadFile(TestPlugin(plugin)));
}

std::vector<std::string> LanguageWindowTest::Requests() const {
  std::vector<std::string> paths;
  // The same merging as ServePlugin, so requests compare directly with the served paths.
  for (std::string path : server->RequestPaths()) {
    std::string single;
    for (char c : path) {
      if (!(c == '/' && !single.empty() && single.back() == '/')) single += c;
    }
    paths.push_back(single);
  }
  return paths;
}

void LanguageWindowTest::Install(const LanguageEntry& entry, const std::string& plugin) {
  // This places a plug-in where the reader would put it, under the entry's localfolder, replacing
  // any earlier copy.
  fs::create_directories(folder.File("VornakDLLs/" + entry.localfolder));
  fs::copy_file(TestPlugin(plugin), folder.File("VornakDLLs/" + entry.localfolder + "/" + entry.dll_file),
                fs::copy_option::overwrite_if_exists);
}

std::string LanguageWindowTest::PluginCalls() const {
  // calls.txt is written by the test plug-ins in the program folder. With no file, this returns an
  // empty text.
  return fs::exists(folder.File("calls.txt")) ? testsupport::ReadFile(folder.File("calls.txt")) : "";
}

}  // namespace uitest
