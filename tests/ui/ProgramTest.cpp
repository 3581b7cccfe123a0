// The built program on a display of its own, driven like a person would:
// start, screenshot, Exit with its question, Esc.
#include <chrono>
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
    child = std::make_unique<ChildProcess>(std::vector<std::string>{program}, server.display(), folder.File("out.txt"));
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
  int status = -1;
  EXPECT_FALSE(child->Wait(100, &status)) << "the program ended";
  EXPECT_EQ(1u, FindWindows(server.display(), kTitlePattern).size());

  KeyTo(window, "Escape");
  ASSERT_TRUE(child->Wait(5000, &status));
  EXPECT_EQ(0, status);
}

}  // namespace
