// The private-profile reader and writer: Windows-like lookup, minimal edits, atomic replacement.
#include "platform/ProfileFile.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "support/ForkedChild.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

namespace {

using platform::FindProfileValue;
using platform::ProfileRead;
using platform::ReadProfileString;
using platform::UpdateProfileText;
using platform::WriteProfileString;

// Each row looks up one section and key in a single CR LF text. Names match without regard to case
// or surrounding blanks. Values are trimmed unless wrapped in matching double or single quotes,
// and a lone opening quote stays part of the value. Of two keys that differ only in case, the
// first wins, and only the first header of a section is read. Lines starting with ';' or '#',
// lines without '=', and lines before any header, the one after the three leading bytes included,
// are never keys.
TEST(ProfileFileTest, FindsValuesByWindowsRules) {
  const std::string text =
      "\xEF\xBB\xBF"
      "orphan=before any section\r\n"
      "; comment=not a key\r\n"
      "[General]\r\n"
      "  Name  =  padded value \t\r\n"
      "Empty=\r\n"
      "Quoted=\"  kept blanks  \"\r\n"
      "Single='x'\r\n"
      "HalfQuoted=\"x\r\n"
      "Twice=first\r\n"
      "twice=second\r\n"
      "# hash=comment\r\n"
      "no equals sign here\r\n"
      "Url=http://a/b?c=d\r\n"
      "[ Other ]\r\n"
      "Name=other section\r\n"
      "[general]\r\n"
      "Late=second header of the same section is not read\r\n";
  const struct {
    const char* section;
    const char* key;
    bool found;
    const char* value;
  } rows[] = {
      {"General", "Name", true, "padded value"},
      {"GENERAL", "name", true, "padded value"},
      {"  General ", " Name", true, "padded value"},
      {"General", "Empty", true, ""},
      {"General", "Quoted", true, "  kept blanks  "},
      {"General", "Single", true, "x"},
      {"General", "HalfQuoted", true, "\"x"},
      {"General", "TWICE", true, "first"},
      {"General", "Url", true, "http://a/b?c=d"},
      {"Other", "name", true, "other section"},
      {"General", "Late", false, ""},
      {"General", "; comment", false, ""},
      {"General", "# hash", false, ""},
      {"General", "no equals sign here", false, ""},
      {"", "orphan", false, ""},
      {"General", "Missing", false, ""},
      {"Nowhere", "Name", false, ""},
      {"General", "", false, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.section) + " / " + row.key);
    std::string value = "unchanged";
    EXPECT_EQ(FindProfileValue(text, row.section, row.key, &value), row.found);
    // On a miss only the return value is checked, not what is left in value.
    if (row.found) {
      EXPECT_EQ(value, row.value);
    }
  }
}

// Each row applies one write and compares the whole text. A replaced value keeps everything before
// it, the key's spelling and blanks included ("  Key = old " becomes "  Key =new"). A new key goes
// right after the last key line of its section, ahead of comments and blank lines, and a missing
// section is appended at the end. The text's line-end style is followed. Line breaks become
// blanks. A value with blanks at its ends, or already in quotes, is wrapped in double quotes, and
// text after a zero byte is dropped.
TEST(ProfileFileTest, UpdatesTouchOnlyTheOneLine) {
  const struct {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    std::string value;
    std::string after;
  } rows[] = {
      {"replaces in place, keeps spelling and other lines",
       "; top\n[A]\n  Key = old \nOther=1\n\n[B]\nKey=b\n", "a", "KEY", "new",
       "; top\n[A]\n  Key =new\nOther=1\n\n[B]\nKey=b\n"},
      {"adds a key after the last value line of its section",
       "[A]\nx=1\n; note\n\n[B]\ny=2\n", "A", "z", "3", "[A]\nx=1\nz=3\n; note\n\n[B]\ny=2\n"},
      {"adds a key under a header without values", "[A]\n[B]\ny=2\n", "A", "z", "3",
       "[A]\nz=3\n[B]\ny=2\n"},
      {"appends a missing section", "[A]\nx=1\n", "B", "y", "2", "[A]\nx=1\n[B]\ny=2\n"},
      {"ends an unterminated last line first", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
      {"creates the text of a new file", "", "S", "k", "v", "[S]\nk=v\n"},
      {"keeps CR LF files in CR LF", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
      {"replaces in a CR LF file without losing the CR", "[A]\r\nx=1\r\n", "A", "x", "22",
       "[A]\r\nx=22\r\n"},
      {"stores line breaks as blanks", "", "S", "k", "line1\nline2\r\nline3\rline4",
       "[S]\nk=line1 line2 line3 line4\n"},
      {"quotes a value with blanks at its ends", "", "S", "k", " padded ", "[S]\nk=\" padded \"\n"},
      {"quotes a value that is itself quoted", "", "S", "k", "'q'", "[S]\nk=\"'q'\"\n"},
      {"cuts the value at a zero byte", "", "S", "k", std::string("ab\0cd", 5), "[S]\nk=ab\n"},
      {"writes the empty value", "[S]\nk=v\n", "S", "k", "", "[S]\nk=\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = row.before;
    std::string error;
    // The error text is passed so that a refusal shows its message in the failure output.
    ASSERT_TRUE(UpdateProfileText(&text, row.section, row.key, row.value, &error)) << error;
    EXPECT_EQ(text, row.after);
  }
}

// Every value is written under [S] in a text that already holds [Injected] with HttpURL=good. Line
// breaks turn into blanks, so "multi\nline\n[Injected]..." is stored on one line and reads back
// whole, and no header-like text in a value starts a section of its own.
TEST(ProfileFileTest, EveryWrittenValueReadsBackAsStored) {
  const struct {
    std::string value;
    std::string readBack;
  } rows[] = {
      {"plain", "plain"},
      {"", ""},
      {"  both ends  ", "  both ends  "},
      {"\"quoted\"", "\"quoted\""},
      {"a=b=c", "a=b=c"},
      {"[not a section]", "[not a section]"},
      {"multi\nline\n[Injected]\nHttpURL=evil", "multi line [Injected] HttpURL=evil"},
      {"\n", " "},  // the lone blank it becomes is quoted, so a read keeps it
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    std::string text = "[Injected]\nHttpURL=good\n[S]\nother=1\n";
    ASSERT_TRUE(UpdateProfileText(&text, "S", "k", row.value, nullptr));
    std::string value;
    ASSERT_TRUE(FindProfileValue(text, "S", "k", &value));
    // Comparing the full read-back value shows that the line breaks did not split the value into
    // extra lines.
    EXPECT_EQ(value, row.readBack);
    // The existing key in the other section must still read "good" after the write to [S].
    ASSERT_TRUE(FindProfileValue(text, "Injected", "HttpURL", &value));
    EXPECT_EQ(value, "good");
  }
}

// Each row names a section or key that could not stay on one line of its own: a ']' or line break
// in the section, an empty or all-blank key, or a key holding '=' or CR or starting with '[', ';'
// or '#'. A refusal returns false, fills in the error and leaves the text byte for byte as it was.
TEST(ProfileFileTest, RefusesNamesThatWouldChangeTheFileStructure) {
  const struct {
    const char* section;
    const char* key;
  } rows[] = {
      {"A]B", "k"}, {"A\nB", "k"}, {"A", ""}, {"A", "   "}, {"A", "k=v"},
      {"A", "k\r"}, {"A", "[k"},   {"A", ";k"}, {"A", "#k"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.section) + " / " + row.key);
    std::string text = "[A]\nx=1\n";
    std::string error;
    EXPECT_FALSE(UpdateProfileText(&text, row.section, row.key, "v", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(text, "[A]\nx=1\n");
  }
}

// Each text ends in a lone CR with no LF, which the reader takes as the end of that line. The
// writer adds only the missing LF before appending, so the last line reads the same after the
// write. In these rows the new line ends in CR LF only where the text already holds a CR LF line.
// In the first row no new header is added: the key lands under the line "[", which serves as the
// header of the empty-named section.
TEST(ProfileFileTest, AnUnterminatedLastLineEndingInCrReadsTheSameAfterAWrite) {
  // The reader takes a lone CR at the very end for the line's end; the writer
  // used to add a whole line end after it, turning "[" into the header "\r".
  const struct {
    const char* name;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
  } rows[] = {
      {"found by the fuzzer", "\xaf\\6\r\n[\r", "", "\xaf", "\r\n", "\xaf\\6\r\n[\r\n\xaf=\" \"\r\n"},
      {"key after a header", "[S]\r", "S", "k", "v", "[S]\r\nk=v\n"},
      {"key after a value", "[S]\nx=1\r", "S", "k", "v", "[S]\nx=1\r\nk=v\n"},
      {"new section", "[S]\r\nx=1\r", "T", "k", "v", "[S]\r\nx=1\r\n[T]\r\nk=v\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = row.before;
    std::string error, value;
    ASSERT_TRUE(UpdateProfileText(&text, row.section, row.key, row.value, &error)) << error;
    EXPECT_EQ(row.after, text);
    ASSERT_TRUE(FindProfileValue(text, row.section, row.key, &value));
    // A value of CR LF becomes one blank, which is quoted because it has blanks at its ends, so it
    // reads back as " ".
    EXPECT_EQ(row.value == "\r\n" ? " " : row.value, value);
  }
}

// A file read has three outcomes. kNoFile means the path does not exist, or a folder on it does
// not ("plain" is never created here). kFound comes with the value. kMissing means the file exists
// but lacks the key.
TEST(ProfileFileTest, FileReadsTellAMissingFileFromAMissingKey) {
  testsupport::TempDir dir;
  const std::string path = dir.File("settings.ini");
  std::string value;
  EXPECT_EQ(ReadProfileString(path, "S", "k", &value), ProfileRead::kNoFile);
  EXPECT_EQ(ReadProfileString(dir.File("plain/under.ini"), "S", "k", &value), ProfileRead::kNoFile);

  testsupport::WriteFile(path, "[S]\nk=v\n");
  EXPECT_EQ(ReadProfileString(path, "S", "k", &value), ProfileRead::kFound);
  EXPECT_EQ(value, "v");
  EXPECT_EQ(ReadProfileString(path, "S", "other", &value), ProfileRead::kMissing);
  // A folder in place of the file is there, but holds no values.
  EXPECT_EQ(ReadProfileString(dir.path(), "S", "k", &value), ProfileRead::kMissing);
}

// A FIFO, a device or a socket in the file's place reads as a file that
// cannot be read and is never replaced; none of them makes the call wait.
TEST(ProfileFileTest, SpecialFilesNeitherBlockNorGetReplaced) {
  // A FIFO, a device or a socket is made at the profile's path for each kind in turn. The read and
  // the write run through RunInChild, and their results are folded into one string that it
  // returns. "missing refused" means the entry counted as present but held no key, and the write
  // was turned down.
  for (testsupport::SpecialFile kind : testsupport::kSpecialFiles) {
    testsupport::TempDir dir;
    const std::string path = dir.File("AppConfig.ini");
    SCOPED_TRACE(testsupport::MakeSpecialFile(kind, path));
    std::string outcome = testsupport::RunInChild(
        [&] {
          std::string value, error;
          ProfileRead read = ReadProfileString(path, "HTTP_SERVER", "HttpURL", &value);
          bool written = WriteProfileString(path, "HTTP_SERVER", "HttpURL", "x", &error);
          return std::string(read == ProfileRead::kMissing ? "missing" : "other") +
                 (written ? " written" : " refused");
        },
        false, 10);
    EXPECT_EQ("missing refused", outcome);
    // The folder still holds only the special file, so the refused write left no temporary file
    // and did not replace the entry.
    EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(dir.path()),
                            boost::filesystem::directory_iterator()),
              1);
  }
}

// The first write creates the file with its section and key, and the second appends "j" under [S].
// The third names section and key in other case, so it replaces k's value in place and keeps the
// spelling "S" and "k" already in the file.
TEST(ProfileFileTest, FileWritesCreateThenEditInPlace) {
  testsupport::TempDir dir;
  const std::string path = dir.File("settings.ini");
  std::string error;
  ASSERT_TRUE(WriteProfileString(path, "S", "k", "v1", &error)) << error;
  ASSERT_TRUE(WriteProfileString(path, "S", "j", "v2", &error)) << error;
  ASSERT_TRUE(WriteProfileString(path, "s", "K", "v3", &error)) << error;
  EXPECT_EQ(testsupport::ReadFile(path), "[S]\nk=v3\nj=v2\n");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(dir.path()),
                          boost::filesystem::directory_iterator()),
            1);
}

// Two writes must fail: one whose folder is a plain file, so nothing can be made under it, and one
// whose target is a folder. Each returns false with a message.
TEST(ProfileFileTest, FailedWritesLeaveNothingBehind) {
  testsupport::TempDir dir;
  // Tests may run as root, so an unwritable folder is a path under a plain file.
  testsupport::WriteFile(dir.File("plain"), "not a folder");
  std::string error;
  EXPECT_FALSE(WriteProfileString(dir.File("plain/settings.ini"), "S", "k", "v", &error));
  EXPECT_FALSE(error.empty());

  // An existing entry that cannot be read as a file is not replaced.
  testsupport::MakeDir(dir.File("folder.ini"));
  error.clear();
  EXPECT_FALSE(WriteProfileString(dir.File("folder.ini"), "S", "k", "v", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(boost::filesystem::is_directory(dir.File("folder.ini")));
  EXPECT_EQ(testsupport::ReadFile(dir.File("plain")), "not a folder");
  // The two entries are "plain" and "folder.ini", so neither failed write left a temporary file.
  EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(dir.path()),
                          boost::filesystem::directory_iterator()),
            2);
}

}  // namespace
