// The formatter export: in-place formatting, backups, patterns and failures.
#include "codegen/FormatFile.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "platform/DynamicLibrary.h"
#include "support/AccessLists.h"
#include "support/CaptureOutput.h"
#include "support/FailingAllocation.h"
#include "support/ForkedChild.h"
#include "support/ProcessState.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

namespace fs = boost::filesystem;
using testsupport::CaptureStderr;
using testsupport::CaptureStdout;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Unindented input; kTidy is what the formatter makes of it.
const char kMessy[] = R"(int main(){
if(x){
y();}
}
)";

const char kTidy[] = R"(int main() {
    if(x) {
        y();
    }
}
)";

// What one call printed on stdout and on stderr.
struct Outcome {
  std::string out;
  std::string err;
};

// Every call switches the process locale; the next test must not inherit it.
Outcome FormatAndCapture(const std::string& path) {
  testsupport::StartLocale locale;
  CaptureStdout out;
  CaptureStderr err;
  // Format_File returns nothing; its result shows only in what it prints and in the file.
  Format_File(path.c_str());
  Outcome result;
  result.err = err.Finish();
  result.out = out.Finish();
  return result;
}

TEST(FormatFileTest, FormatsInPlaceAndKeepsTheOldTextAsOrig) {
  struct {
    const char* name;
    std::string before;
    const char* olderOrig;  // null: no ".orig" beforehand
    std::string after;
    bool formatted;
  } rows[] = {
      {"messy.cpp", kMessy, nullptr, kTidy, true},
      {"tidy.cpp", kTidy, nullptr, kTidy, false},
      {"again.cpp", kMessy, "an older backup\n", kTidy, true},
      {"tidy-with-orig.cpp", kTidy, "kept backup\n", kTidy, false},
      {"crlf.cpp", "int f(){\r\nreturn 1;}\r\n", nullptr, "int f() {\r\n    return 1;\r\n}\r\n", true},
      {"mixed-ends.cpp", "int a;\r\nint b;\r\nint c;\n", nullptr, "int a;\r\nint b;\r\nint c;\r\n", true},
      {"no-final-newline.cpp", "int a;", nullptr, "int a;", false},
      {"empty.cpp", "", nullptr, "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string path = dir.File(row.name);
    WriteFile(path, row.before);
    // An existing .orig, to see whether it is replaced or kept.
    if (row.olderOrig) WriteFile(path + ".orig", row.olderOrig);

    Outcome result = FormatAndCapture(path);

    // One line per file: a word, two spaces and the full path. In the mixed-ends row the first
    // line ends in CRLF, so the LF-ended last line gets CRLF too.
    EXPECT_EQ(std::string(row.formatted ? "Formatted  " : "Unchanged  ") + path + "\n", result.out);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(row.after, ReadFile(path));
    // When formatted, .orig holds the text from before; when unchanged, an older backup stays as
    // it was and no new one is made.
    if (row.formatted) {
      EXPECT_EQ(row.before, ReadFile(path + ".orig"));
    } else if (row.olderOrig) {
      EXPECT_EQ(row.olderOrig, ReadFile(path + ".orig"));
    } else {
      EXPECT_FALSE(fs::exists(path + ".orig"));
    }
  }
}

TEST(FormatFileTest, IsExportedByItsPlainName) {
  using FormatFileFunction = void (*)(const char*);
  // Finds the function by its plain name among the program's symbols; matching the address of the
  // linked function shows it is exported under that name.
  auto exported = reinterpret_cast<FormatFileFunction>(platform::FindProgramSymbol("Format_File"));
  ASSERT_NE(nullptr, exported);
  EXPECT_EQ(&Format_File, exported);

  TempDir dir;
  WriteFile(dir.File("by-name.cpp"), kMessy);
  testsupport::StartLocale locale;
  CaptureStdout out;
  exported(dir.File("by-name.cpp").c_str());
  EXPECT_EQ("Formatted  " + dir.File("by-name.cpp") + "\n", out.Finish());
  EXPECT_EQ(kTidy, ReadFile(dir.File("by-name.cpp")));
}

// `text` in UTF-16 with a byte-order mark.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  // A byte-order mark, then each 16-bit unit as two bytes: 'i' (0x0069) gives 69 00 little-endian
  // and 00 69 big-endian, and U+FEFF gives FF FE little-endian.
  std::string bytes;
  // The character outside the basic plane is already two units here, and each unit, including the
  // lone surrogate, is written as it is.
  for (char16_t unit : u"\uFEFF" + text) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

TEST(FormatFileTest, Utf16FilesStayUtf16) {
  // Non-ASCII text, a character outside the basic plane and a lone
  // surrogate all come back as they were.
  const std::u16string messy = u"int f(){\n// caf\u00e9 \U0001F600 \xD800.\nreturn 1;}\n";
  // (A comment starting in column one stays there.)
  const std::u16string tidy = u"int f() {\n// caf\u00e9 \U0001F600 \xD800.\n    return 1;\n}\n";
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    TempDir dir;
    const std::string path = dir.File("wide.cpp");
    WriteFile(path, Utf16(messy, bigEndian));
    EXPECT_EQ("Formatted  " + path + "\n", FormatAndCapture(path).out);
    EXPECT_EQ(Utf16(tidy, bigEndian), ReadFile(path));
    EXPECT_EQ(Utf16(messy, bigEndian), ReadFile(path + ".orig"));
    // Formatting its own output changes nothing.
    EXPECT_EQ("Unchanged  " + path + "\n", FormatAndCapture(path).out);
  }
}

TEST(FormatFileTest, SecondRunFindsTheFileFormatted) {
  TempDir dir;
  const std::string path = dir.File("twice.cpp");
  WriteFile(path, kMessy);
  FormatAndCapture(path);
  EXPECT_EQ("Unchanged  " + path + "\n", FormatAndCapture(path).out);
  // The second run made no new backup: .orig still holds the text from before the first run.
  EXPECT_EQ(kMessy, ReadFile(path + ".orig"));
}

TEST(FormatFileTest, LanguageFollowsTheSuffix) {
  TempDir dir;
  WriteFile(dir.File("A.java"), "class A{\nvoid f(){\ng();}\n}\n");
  Outcome result = FormatAndCapture(dir.File("A.java"));
  EXPECT_EQ("Formatted  " + dir.File("A.java") + "\n", result.out);
  // A .java file is formatted as Java: the class body is indented one level and the method body
  // two.
  EXPECT_EQ("class A {\n    void f() {\n        g();\n    }\n}\n", ReadFile(dir.File("A.java")));
}

TEST(FormatFileTest, PatternFormatsEveryMatchingFileOfTheFolder) {
  TempDir dir;
  WriteFile(dir.File("b.cpp"), kMessy);
  WriteFile(dir.File("a.cpp"), kTidy);
  WriteFile(dir.File("c.cpp"), kMessy);
  WriteFile(dir.File("notes.txt"), "left {alone\n");
  WriteFile(dir.File(".hidden.cpp"), kMessy);
  testsupport::MakeDir(dir.File("sub.cpp"));

  // "?" stands for exactly one character, so only a.cpp, b.cpp and c.cpp match; the longer names
  // do not match the pattern at all.
  Outcome result = FormatAndCapture(dir.File("?.c*"));

  // A pattern prints a 60-dash line, then names relative to the folder, in name order.
  EXPECT_EQ(std::string(60, '-') + "\nUnchanged  a.cpp\nFormatted  b.cpp\nFormatted  c.cpp\n", result.out);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(kTidy, ReadFile(dir.File("b.cpp")));
  EXPECT_EQ(kTidy, ReadFile(dir.File("c.cpp")));
  EXPECT_EQ(kMessy, ReadFile(dir.File("c.cpp.orig")));
  // a.cpp was already tidy, so it got no backup.
  EXPECT_FALSE(fs::exists(dir.File("a.cpp.orig")));
  EXPECT_EQ("left {alone\n", ReadFile(dir.File("notes.txt")));
  EXPECT_EQ(kMessy, ReadFile(dir.File(".hidden.cpp")));
}

TEST(FormatFileTest, FailuresGoToStderrAndReturn) {
  TempDir dir;
  WriteFile(dir.File("keep.cpp"), kMessy);
  // The mark is followed by five bytes, seven in all, which is an odd count for 16-bit units.
  WriteFile(dir.File("odd16.cpp"), std::string("\xFF\xFEi\0n\0t", 7));
  WriteFile(dir.File("utf32.cpp"), std::string("\xFF\xFE\0\0i\0\0\0", 8));
  // 14 bytes, with a NUL in the middle.
  WriteFile(dir.File("nul.cpp"), std::string("int main(){\0}\n", 14));
  testsupport::MakeDir(dir.File("folder.cpp"));
  struct {
    std::string path;
    const char* message;
  } rows[] = {
      {dir.File("missing.cpp"), "No file to process"},
      {dir.File("missing/deeper.cpp"), "No file to process"},
      {dir.File("folder.cpp"), "No file to process"},
      {dir.path(), "No file to process"},
      {dir.path() + "/", "Missing filename in"},
      {dir.File("*.none"), "No file to process"},
      {dir.File("odd16.cpp"), "Cannot process UTF-16 encoding"},
      {dir.File("utf32.cpp"), "Cannot process UTF-32 encoding"},
      {dir.File("nul.cpp"), "Cannot process a file holding NUL bytes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    Outcome result = FormatAndCapture(row.path);
    EXPECT_EQ("", result.out);
    // Each failure prints nothing on stdout and names its reason on stderr.
    EXPECT_NE(std::string::npos, result.err.find(row.message)) << result.err;
  }
  EXPECT_EQ(kMessy, ReadFile(dir.File("keep.cpp")));
  EXPECT_EQ(std::string("int main(){\0}\n", 14), ReadFile(dir.File("nul.cpp")));
  // Five entries: keep.cpp, odd16.cpp, utf32.cpp, nul.cpp and folder.cpp. No failure left a backup
  // or any other file.
  EXPECT_EQ(5, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

TEST(FormatFileTest, UnwritableBackupStopsBeforeTheFileIsTouched) {
  TempDir dir;
  const std::string path = dir.File("f.cpp");
  WriteFile(path, kMessy);
  // A non-empty folder where the backup should go.
  testsupport::MakeDir(path + ".orig");
  WriteFile(path + ".orig/inside", "x");  // a non-empty folder cannot be removed
  Outcome result = FormatAndCapture(path);
  EXPECT_EQ("", result.out);
  // The backup is written as a new file and renamed into place; the rename fails on the folder,
  // and the message nests that reason.
  EXPECT_EQ(0u, result.err.find("Cannot create backup file " + path + ".orig (cannot write '" + path +
                                ".orig': cannot rename the new file into place: Is a directory)\n"))
      << result.err;
  // The formatted text never reached f.cpp, because the backup step failed first.
  EXPECT_EQ(kMessy, ReadFile(path));
  EXPECT_EQ("x", ReadFile(path + ".orig/inside"));
  // Only f.cpp and the folder remain: the new file that could not be renamed is gone.
  EXPECT_EQ(2, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

TEST(FormatFileTest, FormattedFileKeepsItsAccessRights) {
  const struct {
    const char* what;
    fs::perms rights;
  } rows[] = {
      {"private", fs::owner_read | fs::owner_write},
      {"executable", fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe},
      {"group-writable", fs::owner_read | fs::owner_write | fs::group_read | fs::group_write},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string path = dir.File("f.cpp");
    WriteFile(path, kMessy);
    fs::permissions(path, row.rights);
    EXPECT_EQ("Formatted  " + path + "\n", FormatAndCapture(path).out);
    EXPECT_EQ(kTidy, ReadFile(path));
    // The file and its backup both keep the original rights.
    EXPECT_EQ(row.rights, fs::status(path).permissions());
    EXPECT_EQ(row.rights, fs::status(path + ".orig").permissions());
  }
}

// The file never leaves its path: when the new text cannot be written (a
// full disk; here a file-size limit) the file keeps its old text.
TEST(FormatFileTest, TheFileStaysInPlaceWhenTheNewTextCannotBeWritten) {
  TempDir dir;
  const std::string path = dir.File("f.cpp");
  std::string messy;
  for (int i = 0; i < 200; ++i) messy += kMessy;  // formatted, well above the limit
  WriteFile(path, messy);
  std::string outcome = testsupport::RunInChild([&] {
    // With SIGXFSZ ignored, a write past the limit fails with "File too large" instead of killing
    // the child.
    signal(SIGXFSZ, SIG_IGN);
    // Caps every file this process writes at 4096 bytes.
    rlimit small{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &small);
    Outcome result = FormatAndCapture(path);
    return result.out + "|" + result.err;
  });
  // The leading "|" means nothing was printed on stdout.
  EXPECT_EQ(0u, outcome.find("|Cannot write output file " + path + " (")) << outcome;
  EXPECT_NE(std::string::npos, outcome.find("File too large")) << outcome;
  EXPECT_EQ(messy, ReadFile(path));
  // The new text is written before the backup is made: nothing changed.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

TEST(FormatFileTest, ALinkStaysALinkAndTheFileItLeadsToIsFormatted) {
  TempDir dir;
  testsupport::MakeDir(dir.File("real"));
  WriteFile(dir.File("real/f.cpp"), kMessy);
  fs::permissions(dir.File("real/f.cpp"), fs::owner_read | fs::owner_write);
  // A relative link, resolved against the link's own folder.
  fs::create_symlink("real/f.cpp", dir.File("link.cpp"));
  EXPECT_EQ("Formatted  " + dir.File("link.cpp") + "\n", FormatAndCapture(dir.File("link.cpp")).out);
  EXPECT_TRUE(fs::is_symlink(dir.File("link.cpp")));
  EXPECT_EQ(kTidy, ReadFile(dir.File("real/f.cpp")));
  EXPECT_EQ(fs::owner_read | fs::owner_write, fs::status(dir.File("real/f.cpp")).permissions());
  // The backup sits beside the link and takes the link's name.
  EXPECT_EQ(kMessy, ReadFile(dir.File("link.cpp.orig")));
  // Only f.cpp is in real: no backup and no leftover new file beside the target.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.File("real")), fs::directory_iterator()));
}

// Run as the unprivileged user, whom the file's rights bind.
TEST(FormatFileTest, AFileTheUserMayNotWriteIsLeftAlone) {
  TempDir dir;
  const std::string folder = dir.File("own");
  testsupport::MakeDir(folder);
  // The folder belongs to the unprivileged user, so that user can create files in it.
  testsupport::GiveToUnprivilegedUser(folder);
  const std::string path = folder + "/f.cpp";
  std::string outcome = testsupport::RunUnprivileged([&] {
    WriteFile(path, kMessy);
    // Read-only for everyone, its owner included.
    chmod(path.c_str(), 0444);
    Outcome result = FormatAndCapture(path);
    return result.out + "|" + result.err;
  });
  EXPECT_EQ(0u, outcome.find("|Cannot write output file " + path + " (cannot write '" + path +
                             "': Permission denied)\n"))
      << outcome;
  EXPECT_EQ(kMessy, ReadFile(path));
  // No backup was made: the failure came first.
  EXPECT_FALSE(fs::exists(path + ".orig"));
}

// A FIFO or device is never opened for long or read: each returns at once.
TEST(FormatFileTest, SpecialFilesAreRefusedAtOnce) {
  for (testsupport::SpecialFile kind : testsupport::kSpecialFiles) {
    TempDir dir;
    const std::string path = dir.File("f.cpp");
    SCOPED_TRACE(testsupport::MakeSpecialFile(kind, path));
    // The special file is tried by its path and as a pattern match.
    for (const std::string& target : {path, dir.File("*.cpp")}) {
      SCOPED_TRACE(target);
      std::string outcome = testsupport::RunInChild(
          [&] {
            Outcome result = FormatAndCapture(target);
            return result.out + "|" + result.err;
          },
          false, 10);
      // A special file counts as no file to process.
      EXPECT_EQ(0u, outcome.find("|No file to process " + target)) << outcome;
    }
    // Only the special file remains.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
  }
}

// Nothing may unwind into the C caller: a file too large for the memory
// the process may use is reported, and the file stays as it was.
TEST(FormatFileTest, ExhaustedMemoryIsReportedAndTheFileIsUntouched) {
#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
#endif
  TempDir dir;
  const std::string path = dir.File("huge.cpp");
  WriteFile(path, kMessy);
  // The file becomes 1 GiB in size.
  fs::resize_file(path, 1ull << 30);  // sparse: a gigabyte of text, no disk used
  std::string outcome = testsupport::RunInChild([&] {
    // What the process uses now, plus room for the formatter's own work,
    // but not for the file's text.
    unsigned long pages = 0;
    // The first field of statm is the process's total size in pages.
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    // For example, 50,000 pages of 4,096 bytes is about 195 MiB; adding 256 MiB gives about 451
    // MiB, well below the 1 GiB of text.
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
    rlimit limit{room, room};
    // RLIMIT_AS caps the address space, so allocations beyond it fail.
    setrlimit(RLIMIT_AS, &limit);
    Outcome result = FormatAndCapture(path);
    return result.out + "|" + result.err;
  });
  // Nothing on stdout, then the out-of-memory reason and the closing line on stderr.
  EXPECT_EQ("|Cannot format file " + path + " (out of memory)\nArtistic Style has terminated\n\n", outcome);
  // The file keeps its full size.
  EXPECT_EQ(1ull << 30, fs::file_size(path));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

// In a shared folder that gives new files its own group, the formatted file
// (and its backup) stays whoever's it was, with its access-control list.
TEST(FormatFileTest, TheFormattedFileKeepsOwnerGroupAndAccessList) {
  if (!testsupport::DropsPrivileges()) GTEST_SKIP() << "needs root to give the files their owners";
  const struct {
    const char* what;
    bool unprivileged;  // formatted by nobody, not root
    unsigned owner;
  } rows[] = {
      {"root's file formatted by root", false, 0},
      {"nobody's file formatted by nobody", true, testsupport::kUnprivilegedId},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string folder = dir.File("shared");
    testsupport::MakeDir(folder);
    // Mode 02777 sets the setgid bit, so files created in the folder take the staff group rather
    // than their creator's.
    ASSERT_EQ(0, chown(folder.c_str(), 0, testsupport::StaffGroup()));
    ASSERT_EQ(0, chmod(folder.c_str(), 02777));
    const std::string path = folder + "/f.cpp";
    WriteFile(path, kMessy);
    // Owner and group are both row.owner: 0 for root, or the unprivileged id.
    ASSERT_EQ(0, chown(path.c_str(), row.owner, row.owner));
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    // Adds an entry for daemon; the list is recorded before formatting so it can be compared
    // afterwards.
    testsupport::AddAccessEntries(path, "u:daemon:rw-");
    const std::string list = testsupport::AccessListOf(path);

    std::string outcome = testsupport::RunInChild(
        [&] {
          Outcome result = FormatAndCapture(path);
          return result.out + "|" + result.err;
        },
        row.unprivileged);
    EXPECT_EQ("Formatted  " + path + "\n|", outcome);
    EXPECT_EQ(kTidy, ReadFile(path));
    EXPECT_EQ(kMessy, ReadFile(path + ".orig"));
    for (const std::string& file : {path, path + ".orig"}) {
      SCOPED_TRACE(file);
      // Despite the setgid folder, the file and its backup keep the original owner, group and
      // access list.
      EXPECT_EQ((testsupport::Ownership{row.owner, row.owner}), testsupport::OwnerOf(file));
      EXPECT_EQ(list, testsupport::AccessListOf(file));
    }
  }
}

// A replacement written by one user cannot be given to another: the other
// user's file stays theirs, untouched, and the call says why.
TEST(FormatFileTest, AnotherUsersFileIsNeverTakenOver) {
  if (!testsupport::DropsPrivileges()) GTEST_SKIP() << "needs root to give the file to another user";
  TempDir dir;
  const std::string folder = dir.File("open-to-all");
  testsupport::MakeDir(folder);
  // World-writable, so the unprivileged user can create a replacement file here.
  chmod(folder.c_str(), 0777);
  const std::string path = folder + "/f.cpp";
  WriteFile(path, kMessy);
  // Owned by root but writable by everyone.
  chmod(path.c_str(), 0666);
  std::string outcome = testsupport::RunUnprivileged([&] {
    Outcome result = FormatAndCapture(path);
    return result.out + "|" + result.err;
  });
  // The new file would belong to the unprivileged user and cannot be given to root, so the call
  // refuses instead of replacing the file.
  EXPECT_EQ("|Cannot write output file " + path + " (cannot write '" + path +
                "': a file written by this user cannot keep the owner and group of the old one (user root, "
                "group root): Operation not permitted; it is left as it is)\nArtistic Style has terminated\n\n",
            outcome);
  EXPECT_EQ(kMessy, ReadFile(path));
  EXPECT_EQ((testsupport::Ownership{0, 0}), testsupport::OwnerOf(path));
  // Only f.cpp remains: the refused replacement is gone.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Two programs formatting one file at the same moment: the backup always
// holds the original text, the file the formatted text, and a call that
// finds the file replaced since it read it says so instead of writing.
TEST(FormatFileTest, TwoProcessesFormattingOneFileKeepTheOriginalAsBackup) {
  std::string messy, tidy;
  // About 100 KiB of text, so each call spends longer between reading the file and writing it.
  while (messy.size() < 100 * 1024) {
    messy += kMessy;
    tidy += kTidy;
  }
  {
    // Checks first that the large text, formatted alone, becomes the repeated tidy text.
    TempDir once;
    WriteFile(once.File("big.cpp"), messy);
    ASSERT_EQ("Formatted  " + once.File("big.cpp") + "\n", FormatAndCapture(once.File("big.cpp")).out);
    ASSERT_EQ(tidy, ReadFile(once.File("big.cpp")));
  }

  // Each process lives through all rounds and formats the path it is sent,
  // answering with what it printed; both get the path at once.
  struct Formatter {
    pid_t pid;
    int orders;
    int answers;
  };
  std::vector<Formatter> formatters;
  for (int i = 0; i < 2; ++i) {
    int orders[2], answers[2];
    ASSERT_EQ(0, pipe(orders));
    ASSERT_EQ(0, pipe(answers));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The second child closes the pipe ends it inherited from the first, so the first child
      // still sees end of file when the parent closes its own ends.
      for (const Formatter& other : formatters) {
        close(other.orders);
        close(other.answers);
      }
      close(orders[1]);
      close(answers[0]);
      char path[4096];
      ssize_t n;
      // Each order is a single write of a path shorter than the buffer, so one read yields the
      // whole path.
      while ((n = read(orders[0], path, sizeof path)) > 0) {
        Outcome result = FormatAndCapture(std::string(path, static_cast<size_t>(n)));
        // A NUL ends each answer; the parent reads up to it.
        std::string answer = result.out + "|" + result.err + '\0';
        if (write(answers[1], answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) break;
      }
      // _exit ends the child without running exit handlers or flushing stdio buffers inherited
      // from the test program.
      _exit(0);
    }
    close(orders[0]);
    close(answers[1]);
    // The parent keeps the write end of orders and the read end of answers.
    formatters.push_back({pid, orders[1], answers[0]});
  }

  constexpr int kRounds = 20;
  std::vector<std::string> wrong;
  int bothFoundItMessy = 0;
  int lostOriginals = 0;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    const std::string path = dir.File("big.cpp");
    WriteFile(path, messy);
    // Both children get the path before either answer is read, so their calls overlap.
    for (const Formatter& f : formatters)
      ASSERT_EQ(static_cast<ssize_t>(path.size()), write(f.orders, path.data(), path.size()));
    std::vector<std::string> answers;
    for (const Formatter& f : formatters) {
      std::string answer;
      char c;
      while (read(f.answers, &c, 1) == 1 && c != '\0') answer += c;
      answers.push_back(answer);
    }
    const std::string formatted = "Formatted  " + path + "\n|";
    const std::string unchanged = "Unchanged  " + path + "\n|";
    const std::string leftAlone = "|Cannot write output file " + path + " (cannot write '" + path +
                                  "': it changed after it was read, so it is left as it stands)\n"
                                  "Artistic Style has terminated\n\n";
    // Exactly one call must have formatted; the other must have found the file tidy, or found it
    // replaced.
    const int formattedCount = (answers[0] == formatted) + (answers[1] == formatted);
    const int otherCount = (answers[0] == unchanged || answers[0] == leftAlone) +
                           (answers[1] == unchanged || answers[1] == leftAlone);
    // leftAlone means that process also read the messy text, but the file was replaced before it
    // could write.
    bothFoundItMessy += answers[0] == leftAlone || answers[1] == leftAlone;
    // A right round has one formatted call, a tidy file, a backup holding the messy text, and
    // nothing else in the folder.
    const bool right = formattedCount == 1 && otherCount == 1 && ReadFile(path) == tidy &&
                       fs::exists(path + ".orig") && ReadFile(path + ".orig") == messy &&
                       std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()) == 2;
    lostOriginals += !fs::exists(path + ".orig") || ReadFile(path + ".orig") != messy;
    if (!right) wrong.push_back("round " + std::to_string(round) + ": " + answers[0] + " / " + answers[1]);
  }
  for (const Formatter& f : formatters) {
    // Closing orders makes the child's read return 0, ending its loop so it exits.
    close(f.orders);
    close(f.answers);
    int status = 0;
    EXPECT_EQ(f.pid, waitpid(f.pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(0, lostOriginals) << "rounds whose backup lost the original text";
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << kRounds << " rounds went wrong; first: " << wrong.front();
  // Not a condition (timing decides), but what makes the test worth running.
  std::printf("%d of %d rounds had both processes read the original text\n", bothFoundItMessy, kRounds);
}

// However memory runs out during a call, nothing unwinds into the caller
// (nor through the formatter's error callback), the failure is told and the
// file stays as it was.
TEST(FormatFileTest, EveryAllocationFailureIsToldAndLeavesTheFile) {
  TempDir dir;
  const std::string path = dir.File("f.cpp");
  // In a process of its own: the library's constructors leak what they had
  // allocated when a later allocation fails, and its keyword tables, built
  // once per process on the first call, stay half-built for good when memory
  // runs out then (every later call fails and is told). They are built here
  // first, so that the sweep meets what every later call meets.
  const std::string problems = testsupport::RunInChild([&] {
    std::string found;
    // Records a problem line: the allocation number, the mode, and what went wrong.
    auto expect = [&](bool ok, long nth, bool everyLaterToo, const std::string& what) {
      if (!ok) found += std::to_string(nth) + (everyLaterToo ? " and every later" : "") + ": " + what + "\n";
    };
    WriteFile(path, kMessy);
    // Stops the sweep if a call with no failing allocation already goes wrong.
    if (FormatAndCapture(path).out != "Formatted  " + path + "\n") return std::string("the first call failed");
    // Two modes: only the nth allocation fails, or the nth and every one after it.
    for (bool everyLaterToo : {false, true}) {
      // Counts up until the nth allocation is one the call never reaches; the upper bound ends the
      // sweep regardless.
      for (long nth = 1; nth < 100000; ++nth) {
        WriteFile(path, kMessy);
        // Removes the backup so every step starts alike.
        fs::remove(path + ".orig");
        testsupport::StartLocale locale;
        CaptureStdout out;
        CaptureStderr err;
        bool fired;
        {
          // The failing scope ends before the captures and the file are read, so those reads
          // allocate normally.
          testsupport::FailingAllocation failing(nth, everyLaterToo);
          Format_File(path.c_str());
          fired = failing.Fired();
        }
        const std::string printed = out.Finish(), told = err.Finish();
        // Not fired means the call made fewer than nth allocations, so it must have succeeded;
        // that ends this mode's sweep.
        if (!fired) {
          expect(printed == "Formatted  " + path + "\n", nth, everyLaterToo, "printed " + printed + told);
          expect(ReadFile(path) == kTidy, nth, everyLaterToo, "not formatted");
          break;
        }
        expect(printed.empty(), nth, everyLaterToo, "printed " + printed);
        expect(told.find("Artistic Style has terminated") != std::string::npos, nth, everyLaterToo,
               "told " + told);
        expect(ReadFile(path) == kMessy, nth, everyLaterToo, "the file changed to " + ReadFile(path));
        // The backup may have been made before memory ran out; it holds the original.
        expect(!fs::exists(path + ".orig") || ReadFile(path + ".orig") == kMessy, nth, everyLaterToo,
               "the backup lost the original");
        // At most the file and its backup may remain.
        expect(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()) <= 2, nth,
               everyLaterToo, "a file was left beside it");
      }
    }
    return found;
  });
  EXPECT_EQ("", problems);
}

TEST(FormatFileTest, PlainNameIsTakenFromTheCurrentFolder) {
  TempDir dir;
  WriteFile(dir.File("here.cpp"), kMessy);
  fs::path previous = fs::current_path();
  // The current folder is switched for the call and restored before the checks.
  fs::current_path(dir.path());
  Outcome result = FormatAndCapture("here.cpp");
  fs::current_path(previous);
  // The printed path is absolute, with the folder canonicalised (links resolved), so it may differ
  // from dir.path().
  EXPECT_EQ("Formatted  " + fs::canonical(dir.path()).string() + "/here.cpp\n", result.out);
  EXPECT_EQ(kTidy, ReadFile(dir.File("here.cpp")));
}

TEST(FormatFileTest, NullPathIsReportedNotFollowed) {
  CaptureStderr err;
  // A null path gives an error message, not a dereference.
  Format_File(nullptr);
  EXPECT_NE(std::string::npos, err.Finish().find("Missing filename"));
}

TEST(FormatFileTest, FirstCallSwitchesTheProcessToTheUserLocale) {
  TempDir dir;
  WriteFile(dir.File("f.cpp"), kTidy);
  testsupport::StartLocale locale;  // as at program start; put back afterwards
  // The test starts from the "C" locale, as a program does at start.
  ASSERT_STREQ("C", std::setlocale(LC_ALL, nullptr));
  // LC_ALL in the environment makes C.UTF-8 the user locale.
  ASSERT_EQ(0, setenv("LC_ALL", "C.UTF-8", 1));
  CaptureStdout out;
  CaptureStderr err;
  Format_File(dir.File("f.cpp").c_str());
  // The process locale now comes from the environment.
  EXPECT_STREQ("C.UTF-8", std::setlocale(LC_ALL, nullptr));
  // A failing call switches it too.
  std::setlocale(LC_ALL, "C");
  // The file is missing and the call fails, yet it still switches the locale.
  Format_File(dir.File("missing.cpp").c_str());
  EXPECT_STREQ("C.UTF-8", std::setlocale(LC_ALL, nullptr));
}

}  // namespace
