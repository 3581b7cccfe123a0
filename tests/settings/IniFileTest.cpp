// Settings-file values: sentinels, length limits and enciphered round trips.
#include "settings/IniFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/Cipher.h"
#include "support/AccessLists.h"
#include "support/CaptureOutput.h"
#include "support/ForkedChild.h"
#include "support/TempDir.h"

namespace {

// The key text for every enciphering write and deciphering read below; reading with a different
// key text shows that a wrong key does not give the value back.
const char kKeyText[] = "5A17C3E2";

class IniFileTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  // Declared after `dir` so that the folder exists before the name is built; each test gets a
  // fresh folder, so the file starts out missing.
  std::string file = dir.File("AppConfig.ini");
};

// Only ReadIni reports a missing file as "File Not Found"; the other readers give "Error". Once
// the file exists, a missing key (section S) and a missing section (T) read as "Error" from all
// three readers.
TEST_F(IniFileTest, MissingFileSectionOrKey) {
  EXPECT_EQ(ReadIni(file, "S", "k"), "File Not Found");
  EXPECT_EQ(ReadIniRaw("S", "k", file), "Error");
  EXPECT_EQ(ReadIniValue(true, "S", "k", file, kKeyText), "Error");
  EXPECT_EQ(ReadIniValue(false, "S", "k", file, kKeyText), "Error");

  testsupport::WriteFile(file, "[S]\nother=1\n");
  for (const char* section : {"S", "T"}) {
    SCOPED_TRACE(section);
    EXPECT_EQ(ReadIni(file, section, "k"), "Error");
    EXPECT_EQ(ReadIniRaw(section, "k", file), "Error");
    EXPECT_EQ(ReadIniValue(true, section, "k", file, kKeyText), "Error");
  }
}

// An empty value reads back as "" unless it is read enciphered, which gives "Error". A stored
// literal "Error" cannot be told apart from a failed read.
TEST_F(IniFileTest, EmptyAndErrorValues) {
  testsupport::WriteFile(file, "[S]\nempty=\nsentinel=Error\n");
  EXPECT_EQ(ReadIni(file, "S", "empty"), "");
  EXPECT_EQ(ReadIniRaw("S", "empty", file), "");
  EXPECT_EQ(ReadIniValue(false, "S", "empty", file, kKeyText), "");
  EXPECT_EQ(ReadIniValue(true, "S", "empty", file, kKeyText), "Error");
  EXPECT_EQ(ReadIni(file, "S", "sentinel"), "Error");
  EXPECT_EQ(ReadIniValue(true, "S", "sentinel", file, kKeyText), "Error");
  EXPECT_EQ(ReadIniValue(false, "S", "sentinel", file, kKeyText), "Error");
}

// The 3000 characters repeat a to z. ReadIni returns only the first 2023 of them, and ReadIniRaw
// and ReadIniValue only the first 254, so anything longer is cut without a sign.
TEST_F(IniFileTest, LongValuesAreCutToTheReadBuffers) {
  std::string value;
  for (int i = 0; i < 3000; ++i) value += static_cast<char>('a' + i % 26);
  WriteIni(file, "S", "long", value);
  EXPECT_EQ(ReadIni(file, "S", "long"), value.substr(0, 2023));
  EXPECT_EQ(ReadIniRaw("S", "long", file), value.substr(0, 254));
  EXPECT_EQ(ReadIniValue(false, "S", "long", file, kKeyText), value.substr(0, 254));
}

// storedLength is the enciphered text's length in the file; readBack is null where the value
// itself should read back. The 100-character row stores 154 characters: 38 groups of four plus two
// blanks.
TEST_F(IniFileTest, EncipheredValuesRoundTrip) {
  const struct {
    std::string value;
    size_t storedLength;
    const char* readBack;
  } rows[] = {
      {"", 24, "Error"},  // enciphers, but deciphers to nothing
      {"//Telvarine", 24, "//Telvarine"},
      {"//api//example//jsondata", 44, "//api//example//jsondata"},
      {std::string(47, 'q'), 64, nullptr},
      // Longer values break their Base64 after 72 characters; the line feed is
      // stored as a blank (two of them here) and the value still deciphers whole.
      {std::string(100, 'z'), 4 * 38 + 2, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    WriteIniValue(kKeyText, true, "S", "k", row.value, file);
    std::string stored = ReadIni(file, "S", "k");
    EXPECT_EQ(stored.size(), row.storedLength);
    // A line feed would end the ini line and lose the rest of the value, so none may be stored.
    EXPECT_EQ(stored.find('\n'), std::string::npos);
    EXPECT_EQ(Cipher::Decrypt(kKeyText, stored), row.value);
    EXPECT_EQ(ReadIniValue(true, "S", "k", file, kKeyText), row.readBack ? row.readBack : row.value);
    EXPECT_NE(ReadIniValue(true, "S", "k", file, "00C0FFEE"), row.value);
  }
  // With false the value is written as given, without enciphering.
  WriteIniValue(kKeyText, false, "S", "plain", "as is", file);
  EXPECT_EQ(ReadIni(file, "S", "plain"), "as is");
}

TEST_F(IniFileTest, UndecipherableValuesReadAsError) {
  // One value is not Base64 at all; the other is well-formed Base64 but too short to decipher.
  // Both must read as "Error".
  testsupport::WriteFile(file, "[S]\nnot64=*** not base64 ***\nshort=QUJD\n");
  EXPECT_EQ(ReadIniValue(true, "S", "not64", file, kKeyText), "Error");
  EXPECT_EQ(ReadIniValue(true, "S", "short", file, kKeyText), "Error");
}

// Only the one value changes: the comment line, the other key in A and B's own x stay, and a
// missing section is appended at the end.
TEST_F(IniFileTest, WritingReplacesOneValueAndKeepsTheRest) {
  testsupport::WriteFile(file, "; settings\n[A]\nx=1\ny=2\n[B]\nx=3\n");
  WriteIni(file, "A", "x", "changed");
  WriteIni(file, "C", "z", "new");
  EXPECT_EQ(testsupport::ReadFile(file), "; settings\n[A]\nx=changed\ny=2\n[B]\nx=3\n[C]\nz=new\n");
}

// A settings file in a shared folder (set-group-ID, group staff, everybody
// may write) stays whoever's it was, with its group and access list; one
// that a writer could only take over is left as it is, and the writer told.
TEST(IniFileOwnershipTest, AWriteKeepsTheFilesOwnerGroupAndAccessListOrLeavesIt) {
  // The chown calls below need root, and one row's write must run as nobody.
  if (!testsupport::DropsPrivileges()) GTEST_SKIP() << "needs root to give the files their owners";
  const struct {
    const char* what;
    bool unprivileged;  // written by nobody, not root
    mode_t rights;
    bool written;
  } rows[] = {
      {"root's file written by root", false, 0640, true},
      {"root's file everybody may write, written by nobody", true, 0666, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    testsupport::TempDir dir;
    const std::string folder = dir.File("shared");
    testsupport::MakeDir(folder);
    // Root owns the folder and staff is its group; 02777 adds set-group-ID to read, write and
    // search for everyone. A file created anew here would take group staff, not the old file's
    // group root.
    ASSERT_EQ(0, chown(folder.c_str(), 0, testsupport::StaffGroup()));
    ASSERT_EQ(0, chmod(folder.c_str(), 02777));
    const std::string file = folder + "/AppConfig.ini";
    testsupport::WriteFile(file, "[S]\nk=old\n");
    ASSERT_EQ(0, chown(file.c_str(), 0, 0));
    ASSERT_EQ(0, chmod(file.c_str(), row.rights));
    // The extra entry and the saved list show whether the write kept the access list or dropped it
    // with a replaced file.
    testsupport::AddAccessEntries(file, "u:daemon:rw-");
    const std::string list = testsupport::AccessListOf(file);

    // The write runs with the row's privileges, and what it printed to standard error comes back
    // as `told`.
    const std::string told = testsupport::RunInChild(
        [&] {
          testsupport::CaptureStderr err;
          WriteIni(file, "S", "k", "new");
          return err.Finish();
        },
        row.unprivileged);
    if (row.written) {
      EXPECT_EQ("", told);
      EXPECT_EQ("[S]\nk=new\n", testsupport::ReadFile(file));
    } else {
      // As nobody, a rewrite could only leave a file owned by nobody, so the writer refuses, names
      // the old owner and group and the error, and leaves the file untouched.
      EXPECT_EQ("Settings not saved: cannot write '" + file +
                    "': a file written by this user cannot keep the owner and group of the old one (user root, "
                    "group root): Operation not permitted; it is left as it is\n",
                told);
      EXPECT_EQ("[S]\nk=old\n", testsupport::ReadFile(file));
    }
    // In both rows the file is still root's with group root, whoever wrote it.
    EXPECT_EQ((testsupport::Ownership{0, 0}), testsupport::OwnerOf(file));
    EXPECT_EQ(list, testsupport::AccessListOf(file));
  }
}

}  // namespace
