// The built program on a display of its own, driven like a person would:
// start, screenshot, Exit with its question, Esc.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <regex>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/XDisplay.h"

namespace {

using testsupport::ChildProcess;
using testsupport::FindWindows;
using testsupport::PollUntil;
using testsupport::RunCommand;

constexpr char kTitlePattern[] = "Vornak Tool Freeware!.*";

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    // A program folder of its own: the program keeps its files beside itself.
    program = folder.File("querrin");
    ASSERT_EQ(0, RunCommand({"cp", QUERRIN_PROGRAM, program}, ""));
  }

  // Starts the program and waits for its window; the time it took to appear
  // goes to the test log.
  void Start() {
    auto begin = std::chrono::steady_clock::now();
    // A home of its own, so that the file dialog keeps its history there.
    child = std::make_unique<ChildProcess>(std::vector<std::string>{program}, server.display(), folder.File("out.txt"),
                                           std::vector<std::string>{"HOME=" + folder.path()});
    ASSERT_TRUE(child->started());
    ASSERT_TRUE(PollUntil(
        [&] {
          auto ids = FindWindows(server.display(), kTitlePattern);
          if (ids.empty()) return false;
          window = ids.front();
          return true;
        },
        10000, 2));
    startMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    RecordProperty("window_shown_ms", static_cast<int>(startMs));
    std::printf("window shown after %lld ms\n", static_cast<long long>(startMs));
  }

  int Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, server.display());
  }

  // Visible windows other than the main window: the question box.
  std::vector<std::string> OtherWindows() {
    std::vector<std::string> others;
    for (const std::string& id : testsupport::FindWindowsOfProcess(server.display(), child->pid())) {
      if (id != window) others.push_back(id);
    }
    return others;
  }

  void PressExitButton() {
    ASSERT_EQ(0, Xdo({"mousemove", "--window", window, "548", "535", "click", "1"}));
  }

  std::string WaitForQuestion() {
    std::string question;
    PollUntil(
        [&] {
          auto others = OtherWindows();
          if (others.empty()) return false;
          question = others.front();
          return true;
        },
        5000, 5);
    return question;
  }

  void KeyTo(const std::string& id, const char* key) {
    ASSERT_EQ(0, Xdo({"windowfocus", "--sync", id}));
    ASSERT_EQ(0, Xdo({"key", key}));
  }

  bool Capture(testsupport::WindowImage* image) {
    std::string error;
    return testsupport::CaptureWindow(server.display(), window, image, &error);
  }

  testsupport::XvfbServer server;
  testsupport::TempDir folder;
  std::string program;
  std::unique_ptr<ChildProcess> child;
  std::string window;
  long long startMs = 0;
};

TEST_F(ProgramTest, ShowsItsTitledWindowAndEndsNormallyOnEsc) {
  Start();
  std::string name;
  RunCommand({"xdotool", "getwindowname", window}, server.display(), &name);
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(Vornak Tool Freeware!\(Ver:1\.002,Date:[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}-[0-9:]{8}\)\n)")))
      << name;

  testsupport::WindowImage image;
  std::string error;
  ASSERT_TRUE(PollUntil([&] { return testsupport::CaptureWindow(server.display(), window, &image, &error) &&
                                     image.DistinctColours() > 10; },
                        3000, 10))
      << error;
  EXPECT_EQ(610, image.width);
  EXPECT_EQ(560, image.height);

  KeyTo(window, "Escape");
  int status = -1;
  ASSERT_TRUE(child->Wait(5000, &status));
  EXPECT_EQ(0, status);
}

TEST_F(ProgramTest, ExitAnsweredYesEndsAtOnceWithStatus3) {
  Start();
  PressExitButton();
  std::string question = WaitForQuestion();
  ASSERT_FALSE(question.empty()) << "no question box";
  // Return presses the question's default button, "Yes".
  KeyTo(question, "Return");
  int status = -1;
  ASSERT_TRUE(child->Wait(5000, &status));
  EXPECT_EQ(3, status);
}

TEST_F(ProgramTest, ExitQuestionClosedWithoutAnswerKeepsTheProgram) {
  Start();
  PressExitButton();
  std::string question = WaitForQuestion();
  ASSERT_FALSE(question.empty()) << "no question box";
  KeyTo(question, "Escape");
  ASSERT_TRUE(PollUntil([&] { return OtherWindows().empty(); }, 5000, 5));
  EXPECT_EQ(1u, FindWindows(server.display(), kTitlePattern).size());
  // Still running its loop: the window answers the Exit button again.
  PressExitButton();
  question = WaitForQuestion();
  ASSERT_FALSE(question.empty()) << "the program no longer answers";
  KeyTo(question, "Escape");
  ASSERT_TRUE(PollUntil([&] { return OtherWindows().empty(); }, 5000, 5));

  int status = -1;
  KeyTo(window, "Escape");
  ASSERT_TRUE(child->Wait(5000, &status));
  EXPECT_EQ(0, status);
}

// The real file dialog (GTK's when the system has it, else FLTK's own):
// typing a full path and Return picks that file.
TEST_F(ProgramTest, OpensASchemaThroughTheRealDialog) {
  // The dialog completes names as they are typed, and the temporary folder
  // is crowded by the tests running beside this one; the folder the dialog
  // starts in (/var/tmp) holds few names, so the file goes there.
  char pattern[] = "/var/tmp/querrin-dialog-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  struct RemoveFolder {
    std::string path;
    ~RemoveFolder() { RunCommand({"rm", "-rf", path}, ""); }
  } removeFolder{pattern};
  const std::string schema = std::string(pattern) + "/shop.sql";
  testsupport::WriteFile(schema, "CREATE TABLE `alpha` (\n `one` int\n);\nCREATE TABLE `beta` (\n `two` int\n);\n");
  Start();
  // Row 0 of the names view, right of the table name: background until filled.
  const int rowX = 195, rowY = 50;
  testsupport::WindowImage image;
  ASSERT_TRUE(PollUntil([&] { return Capture(&image) && image.DistinctColours() > 10; }, 3000, 10));
  ASSERT_NE(0xFFFFFFu, image.Pixel(rowX, rowY));

  ASSERT_EQ(0, Xdo({"mousemove", "--window", window, "250", "535", "click", "1"}));
  std::vector<std::string> dialogs;
  ASSERT_TRUE(PollUntil([&] { return !(dialogs = FindWindows(server.display(), "^Pick a file$")).empty(); }, 10000, 10))
      << "no file dialog";
  // The dialog goes on top, so that every step of it shows in screenshots:
  // each key is sent only once the dialog has visibly taken the one before,
  // since GTK opens its location field and completes names asynchronously.
  const std::string dialog = dialogs.front();
  ASSERT_EQ(0, Xdo({"windowraise", dialog}));
  auto shot = [&] {
    testsupport::WindowImage picture;
    std::string error;
    testsupport::CaptureWindow(server.display(), dialog, &picture, &error);
    return picture.pixels;
  };
  auto settled = [&] {
    std::vector<uint32_t> previous = shot();
    return PollUntil(
        [&] {
          std::vector<uint32_t> now = shot();
          bool same = now == previous && !now.empty();
          previous = now;
          return same;
        },
        5000, 50);
  };
  PollUntil([&] {
    testsupport::WindowImage picture;
    std::string error;
    return testsupport::CaptureWindow(server.display(), dialog, &picture, &error) && picture.DistinctColours() > 20;
  }, 10000, 20);
  settled();
  // Ctrl+L opens GTK's location field with its text selected, so a try whose
  // keys were partly lost is simply typed over.
  bool filled = false;
  for (int attempt = 0; attempt < 3 && !filled; ++attempt) {
    // A try whose Return was taken late may close the dialog between this
    // look and the focus change; the names view then tells how it went.
    if (FindWindows(server.display(), "^Pick a file$").empty()) break;
    if (Xdo({"windowfocus", "--sync", dialog}) != 0) break;
    ASSERT_EQ(0, Xdo({"key", "ctrl+l"}));
    settled();
    ASSERT_EQ(0, Xdo({"type", "--delay", "15", schema}));
    settled();
    ASSERT_EQ(0, Xdo({"key", "Return"}));
    filled = PollUntil([&] { return Capture(&image) && image.Pixel(rowX, rowY) == 0xFFFFFFu; }, 5000, 10);
  }
  if (!filled) filled = PollUntil([&] { return Capture(&image) && image.Pixel(rowX, rowY) == 0xFFFFFFu; }, 5000, 10);
  EXPECT_TRUE(filled) << "the names view was not filled";

  // Exit and Yes: the lines printed before still reach the output.
  PressExitButton();
  std::string question = WaitForQuestion();
  ASSERT_FALSE(question.empty()) << "no question box";
  KeyTo(question, "Return");
  int status = -1;
  ASSERT_TRUE(child->Wait(5000, &status));
  EXPECT_EQ(3, status);
  const std::string output = testsupport::ReadFile(folder.File("out.txt"));
  EXPECT_NE(std::string::npos, output.find("PICKED: " + schema + "\n")) << output.substr(0, 500);
  EXPECT_NE(std::string::npos, output.find("alpha`>")) << "the reader's trace";
}

}  // namespace
