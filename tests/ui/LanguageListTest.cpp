// Language list reading: entries, order, hostile names and failures.
#include "ui/LanguageList.h"

#include <cstdint>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "support/BenchmarkHelpers.h"
#include "support/ForkedChild.h"
#include "support/HeapUsage.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

namespace fs = boost::filesystem;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// A program folder with a language list, and a downloader that writes the
// remote path into the local file and remembers each call.
class LanguageListTest : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary root holding only "prog". "VornakDLLs" is made only by tests
  // that call MakePluginFolder, because its absence is itself a case the reader must refuse.
  void SetUp() override { MakeDir(m_root.File("prog")); }

  // The program folder, where the list is read from and under whose "VornakDLLs" libraries land.
  std::string Folder() const { return m_root.File("prog"); }
  void MakePluginFolder() { MakeDir(Folder() + "/VornakDLLs"); }
  void WriteList(const std::string& json) { testsupport::WriteFile(Folder() + "/Vornak.json", json); }

  // The downloader records every call before deciding its outcome, so m_calls counts failed and
  // throwing downloads too. A remote containing "missing" reports failure and one containing
  // "nomemory" throws std::bad_alloc. Any other remote is written as the local file's content, so
  // a test can read back which remote landed where.
  bool Read() {
    return ReadLanguageList(Folder(), "Vornak.json", &m_map, [this](const std::string& remote, const std::string& local) {
      m_calls.emplace_back(remote, local);
      if (remote.find("missing") != std::string::npos) return false;
      if (remote.find("nomemory") != std::string::npos) throw std::bad_alloc();
      testsupport::WriteFile(local, remote);
      return true;
    });
  }

  // Every path under the temporary root, relative to it.
  std::set<std::string> Tree() const {
    std::set<std::string> paths;
    for (fs::recursive_directory_iterator it(m_root.path()), end; it != end; ++it) {
      // The extra one character skips the separator after the root, so "…/prog/Vornak.json"
      // becomes "prog/Vornak.json". The set makes the comparison independent of directory order.
      paths.insert(it->path().string().substr(m_root.path().size() + 1));
    }
    return paths;
  }

  TempDir m_root;
  // Filled by Read. Tests seed it with an "old" entry to see whether a read clears it.
  LanguageMap m_map;
  // One (remote, local) pair per downloader call, in call order.
  std::vector<std::pair<std::string, std::string>> m_calls;
};

// Without "VornakDLLs" the reader refuses before it touches the map, so the old entry survives. In
// the unreadable-list rows below, the old entry is cleared instead. Here no download is attempted
// and nothing but the list exists under the root.
TEST_F(LanguageListTest, WithoutPluginFolderNothingIsReadOrChanged) {
  WriteList(R"({"Vornak":[{"language":"C","localfolder":"c","remotefolder":"r","dll_file":"c.so","CLSID":"1"}]})");
  m_map["old"] = LanguageEntry{"Old", "o", "r", "o.so"};

  EXPECT_FALSE(Read());
  EXPECT_EQ(1u, m_map.size());
  EXPECT_EQ("Old", m_map["old"].language);
  EXPECT_TRUE(m_calls.empty());
  EXPECT_EQ((std::set<std::string>{"prog", "prog/Vornak.json"}), Tree());
}

// Keys come out in std::string order: "42" < "{A}" < "{B}" because '4' sorts before '{'. The
// numeric CLSID 42 becomes the text "42". The remote handed to the downloader is remotefolder +
// "//" + dll_file. The first call belongs to the first entry in the document, not the first key.
// The unknown "extra" member is ignored.
TEST_F(LanguageListTest, ReadsArrayEntriesInClsidOrderAndDownloadsEachLibrary) {
  MakePluginFolder();
  WriteList(R"({"Vornak":[
    {"language":"Java","localfolder":"java","remotefolder":"plug/java","dll_file":"libjava.so","CLSID":"{B}","extra":1},
    {"language":"C++","localfolder":"cpp","remotefolder":"plug/cpp","dll_file":"libcpp.so","CLSID":"{A}"},
    {"language":"C++","localfolder":"cpp2","remotefolder":"p","dll_file":"x.so","CLSID":42}
  ]})");

  ASSERT_TRUE(Read());

  std::vector<std::string> keys;
  for (const auto& kv : m_map) keys.push_back(kv.first);
  EXPECT_EQ((std::vector<std::string>{"42", "{A}", "{B}"}), keys);
  const LanguageEntry& java = m_map["{B}"];
  EXPECT_EQ("Java", java.language);
  EXPECT_EQ("java", java.localfolder);
  EXPECT_EQ("plug/java", java.remotefolder);
  EXPECT_EQ("libjava.so", java.dll_file);

  ASSERT_EQ(3u, m_calls.size());
  EXPECT_EQ("plug/java//libjava.so", m_calls[0].first);
  EXPECT_EQ(Folder() + "/VornakDLLs/java/libjava.so", m_calls[0].second);
  EXPECT_EQ("plug/cpp//libcpp.so", ReadFile(Folder() + "/VornakDLLs/cpp/libcpp.so"));
  EXPECT_EQ("p//x.so", ReadFile(Folder() + "/VornakDLLs/cpp2/x.so"));
}

// Non-string values keep their JSON spelling as text: true gives "true", null gives "null", and
// 2.50 gives "2.50" with its trailing zero. The first download's "null//d" shows that "second",
// written first, is processed first.
TEST_F(LanguageListTest, ObjectMembersAreEntriesAndValuesAreTakenAsText) {
  MakePluginFolder();
  WriteList(R"({"Vornak":{
    "second":{"language":true,"localfolder":"n1","remotefolder":null,"dll_file":"d","CLSID":2.50},
    "first":{"language":"L","localfolder":"n2","remotefolder":"r","dll_file":"d","CLSID":"1"}
  }})");

  ASSERT_TRUE(Read());
  ASSERT_EQ(2u, m_map.size());
  EXPECT_EQ("true", m_map["2.50"].language);
  EXPECT_EQ("null", m_map["2.50"].remotefolder);
  EXPECT_EQ("L", m_map["1"].language);
  // Document order decides the downloads, CLSID order the map.
  EXPECT_EQ("null//d", m_calls[0].first);
}

// The map keeps the first entry seen for CLSID "X", yet the second entry's library is still
// fetched and written under "two".
TEST_F(LanguageListTest, FirstEntryOfAClsidStaysButEveryLibraryIsDownloaded) {
  MakePluginFolder();
  WriteList(R"({"Vornak":[
    {"language":"One","localfolder":"one","remotefolder":"r","dll_file":"a.so","CLSID":"X"},
    {"language":"Two","localfolder":"two","remotefolder":"r","dll_file":"b.so","CLSID":"X"}
  ]})");

  ASSERT_TRUE(Read());
  ASSERT_EQ(1u, m_map.size());
  EXPECT_EQ("One", m_map["X"].language);
  EXPECT_EQ(2u, m_calls.size());
  EXPECT_TRUE(fs::exists(Folder() + "/VornakDLLs/two/b.so"));
}

// An empty list is a successful read, and the map is cleared before entries are added.
TEST_F(LanguageListTest, EmptyListReadsAsSuccessAndClearsTheMap) {
  MakePluginFolder();
  WriteList(R"({"Vornak":[]})");
  m_map["old"] = LanguageEntry{"Old", "o", "r", "o.so"};

  EXPECT_TRUE(Read());
  EXPECT_TRUE(m_map.empty());
}

// A list of one good entry whose extra key holds `arrays` arrays inside one
// another: the document nests arrays + 3 deep.
std::string ListNestedIn(int arrays) {
  // The entry object sits at depth 3 (object, "Vornak" array, entry), so `arrays` adds that many
  // levels. For example, ListNestedIn(2) has "extra":[[]] and nests 5 deep.
  return R"({"Vornak":[{"language":"C","localfolder":"c","remotefolder":"r","dll_file":"c.so","CLSID":"1","extra":)" +
         std::string(arrays, '[') + std::string(arrays, ']') + "}]}";
}

// Every row must fail and leave the map empty even though an "old" entry was put in. No row
// reaches a download, not even the two depth rows whose one entry is good, so depth is refused
// before any entry is taken.
TEST_F(LanguageListTest, UnreadableListsEndWithAnEmptyMap) {
  // A real list nests three deep; the JSON reader would recurse once per
  // level of a deeper one and overflow the stack.
  const std::string deepArrays = R"({"Vornak":)" + std::string(150000, '[') + std::string(150000, ']') + "}";
  std::string deepObjects = R"({"Vornak":)";
  // Each {"a": opens one object, so with the outer object and the 100,000 here the text nests
  // 100,001 deep before the single value 1.
  for (int i = 0; i < 100000; ++i) deepObjects += R"({"a":)";
  deepObjects += "1" + std::string(100000, '}') + "}";
  // json null means no list file is written. An empty json means `text` is written, and for the
  // "empty file" row that text is empty, giving a zero-byte file.
  struct {
    const char* name;
    const char* json;  // null: no file
    std::string text;  // used when json is empty
  } rows[] = {
      {"missing file", nullptr, ""},
      {"not JSON", "{\"Vornak\":[", ""},
      {"no Vornak key", R"({"vornak":[]})", ""},
      {"dotted key is not a path", R"({"Vornak.x":[]})", ""},
      {"empty file", "", ""},
      {"arrays nested 150,000 deep", "", deepArrays},
      {"objects nested 100,000 deep", "", deepObjects},
      {"one level deeper than allowed", "", ListNestedIn(kMaxLanguageListDepth - 2)},
      {"deep nesting inside a good entry", "", ListNestedIn(1000)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The previous row's list is removed first so the "missing file" row really has none. The
    // plugin folder is made each time so every failure comes from the list itself.
    fs::remove(Folder() + "/Vornak.json");
    MakePluginFolder();
    if (row.json) WriteList(*row.json ? std::string(row.json) : row.text);
    m_map["old"] = LanguageEntry{"Old", "o", "r", "o.so"};
    EXPECT_FALSE(Read());
    EXPECT_TRUE(m_map.empty());
  }
  EXPECT_TRUE(m_calls.empty());
}

// The list is read at every start: one far larger than any real list is
// refused by its size, before it costs the start time and memory.
TEST_F(LanguageListTest, ListsLargerThanTheBoundAreRefusedUnread) {
  MakePluginFolder();
  const std::string entry =
      R"({"Vornak":[{"language":"C","localfolder":"c","remotefolder":"r","dll_file":"c.so","CLSID":"1"}]})";
  // At the bound the list is padded to exactly that size and must still be read. Past it, the list
  // must be refused by size alone.
  const struct {
    const char* name;
    std::uintmax_t size;
    bool read;
  } rows[] = {
      {"at the bound", kMaxLanguageListBytes, true},
      {"one byte over", kMaxLanguageListBytes + 1, false},
      {"300 MB", std::uintmax_t{300} << 20, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    m_calls.clear();
    // A good list followed by blanks (the JSON reader passes over them) or,
    // past the bound, by a hole: a sparse file that costs no disk.
    if (row.read) {
      // The padding fills the file to exactly row.size bytes. This needs the bound to be at least
      // the entry's length.
      WriteList(entry + std::string(row.size - entry.size(), ' '));
    } else {
      WriteList(entry);
      // Growing the file leaves zero bytes past the good list, so only the size, never the
      // content, can decide the refusal.
      fs::resize_file(Folder() + "/Vornak.json", row.size);
    }
    ASSERT_EQ(row.size, fs::file_size(Folder() + "/Vornak.json"));
    m_map["old"] = LanguageEntry{"Old", "o", "r", "o.so"};

    // The peak is reset just before the read so it reflects only this read. The 300 MB row would
    // push it far past the 4 MiB (4,194,304 bytes) allowed below if the file were loaded.
    ASSERT_TRUE(testsupport::ResetPeakResident());
    const std::size_t before = testsupport::ResidentBytes();
    const double start = testsupport::MonotonicSeconds();
    const bool read = Read();
    const double seconds = testsupport::MonotonicSeconds() - start;
    const std::size_t peak = testsupport::PeakResidentBytesSinceReset();

    EXPECT_EQ(row.read, read);
    EXPECT_EQ(row.read ? 1u : 0u, m_map.size());
    EXPECT_EQ(row.read ? 1u : 0u, m_calls.size());
    if (!row.read) {
      EXPECT_LT(seconds, 0.5);
      // The JSON reader never sees the oversized file, so time and memory stay near what it costs
      // to check the size.
      EXPECT_LT(peak, before + (4u << 20)) << "before " << before << ", peak " << peak;
    }
    // Each row starts with an empty plugin folder so the earlier row's library does not linger.
    fs::remove_all(Folder() + "/VornakDLLs");
    MakePluginFolder();
  }
}

// The list is read at every start: a FIFO or device in its place used to
// block the program before its window showed.
TEST_F(LanguageListTest, AnythingButARegularFileIsAListThatCannotBeRead) {
  MakePluginFolder();
  for (testsupport::SpecialFile kind : testsupport::kSpecialFiles) {
    // remove_all is needed because some special kinds may not be plain files. The trace shows the
    // text MakeSpecialFile returns for the kind made.
    fs::remove_all(Folder() + "/Vornak.json");
    SCOPED_TRACE(testsupport::MakeSpecialFile(kind, Folder() + "/Vornak.json"));
    // The read runs through RunInChild and reports back as one text. "not read 0 0" means Read
    // returned false, the old entry was cleared, and no download was made.
    const std::string outcome = testsupport::RunInChild(
        [this] {
          m_map["old"] = LanguageEntry{"Old", "o", "r", "o.so"};
          const bool read = Read();
          return std::string(read ? "read " : "not read ") + std::to_string(m_map.size()) + " " +
                 std::to_string(m_calls.size());
        },
        false, 10);
    EXPECT_EQ("not read 0 0", outcome);
  }
}

// kMaxLanguageListDepth - 3 arrays make the document exactly kMaxLanguageListDepth deep, the
// deepest allowed.
TEST_F(LanguageListTest, ListsNestedUpToTheBoundAreRead) {
  MakePluginFolder();
  WriteList(ListNestedIn(kMaxLanguageListDepth - 3));
  EXPECT_TRUE(Read());
  EXPECT_EQ(1u, m_map.size());
  // Brackets inside texts are no nesting.
  WriteList(R"({"Vornak":[{"language":")" + std::string(1000, '[') + R"(\"{","localfolder":"c","remotefolder":"r",)"
            R"("dll_file":"c.so","CLSID":"1"}]})");
  // The language text holds 1000 '[' then an escaped quote and '{'. The \" must not end the
  // string, or the '{' would count as nesting.
  EXPECT_TRUE(Read());
  EXPECT_EQ(std::string(1000, '[') + "\"{", m_map["1"].language);
}

TEST(JsonNestsDeeperThanTest, CountsOnlyBracketsOutsideStrings) {
  struct {
    std::string text;
    int limit;
    bool deeper;
  } rows[] = {
      {"", 0, false},
      {"[]", 0, true},
      {"[]", 1, false},
      {"[[]][[]]", 2, false},
      {"[[[]]]", 2, true},
      {R"({"a":{"b":[]}})", 3, false},
      {R"({"a":{"b":[]}})", 2, true},
      {R"(["[[[[", "{{{{"])", 1, false},
      {R"(["\"[[[", "\\", []])", 1, true},
      {R"(["\\\"[[["])", 1, false},
      {"]]]]][[", 2, false},
      {std::string(1 << 20, '['), 64, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 40));
    EXPECT_EQ(row.deeper, JsonNestsDeeperThan(row.text, row.limit));
  }
}

// The list is good, failing, then good again, with the first and third entries sharing CLSID "1".
// A download count of 1 means the entry's fields are checked before its download. Reading stops at
// the failing entry, since the third good library is never fetched. A missing CLSID is noticed
// only after the download.
TEST_F(LanguageListTest, FailingEntryKeepsEarlierEntries) {
  const std::string good = R"({"language":"G","localfolder":"good","remotefolder":"r","dll_file":"g.so","CLSID":"1"})";
  struct {
    const char* name;
    std::string entry;
    size_t downloads;      // downloads made in all, the good entry's included
    bool folderCreated;    // whether the failing entry's folder "bad" exists
  } rows[] = {
      {"no language", R"({"localfolder":"bad","remotefolder":"r","dll_file":"b.so","CLSID":"2"})", 1, false},
      {"no localfolder", R"({"language":"B","remotefolder":"r","dll_file":"b.so","CLSID":"2"})", 1, false},
      {"no remotefolder", R"({"language":"B","localfolder":"bad","dll_file":"b.so","CLSID":"2"})", 1, false},
      {"no dll_file", R"({"language":"B","localfolder":"bad","remotefolder":"r","CLSID":"2"})", 1, false},
      {"download fails", R"({"language":"B","localfolder":"bad","remotefolder":"missing","dll_file":"b.so","CLSID":"2"})", 2, true},
      {"download runs out of memory", R"({"language":"B","localfolder":"bad","remotefolder":"nomemory","dll_file":"b.so","CLSID":"2"})", 2, true},
      {"no CLSID", R"({"language":"B","localfolder":"bad","remotefolder":"r","dll_file":"b.so"})", 2, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from an empty plugin folder and an empty call log, so the folder and
    // download counts are this row's alone.
    fs::remove_all(Folder() + "/VornakDLLs");
    MakePluginFolder();
    m_calls.clear();
    WriteList(R"({"Vornak":[)" + good + "," + row.entry + "," + good + "]}");

    EXPECT_FALSE(Read());
    ASSERT_EQ(1u, m_map.size());
    EXPECT_EQ("G", m_map["1"].language);
    EXPECT_EQ(row.downloads, m_calls.size());
    EXPECT_EQ(row.folderCreated, fs::exists(Folder() + "/VornakDLLs/bad"));
  }
}

// Every name the list puts on disk passes one check before anything is made
// for it; the names are placed as the entry's localfolder or dll_file.
TEST_F(LanguageListTest, OnlyPlainNamesAreCreatedOrWritten) {
  struct {
    const char* name;
    std::string localfolder;  // JSON text
    std::string dll_file;     // JSON text
    bool plain;
  } rows[] = {
      {"plain names", "cpp", "lib x.so", true},
      {"names of dots and marks", "...", "%s%n", true},
      {"hidden and doubled dots", ".hidden", "a..b", true},
      {"parent folder", "..", "x.so", false},
      {"this folder", ".", "x.so", false},
      {"empty folder", "", "x.so", false},
      {"nested folder", "a/b", "x.so", false},
      {"climbing folder", "../../evil", "x.so", false},
      {"absolute folder", "/tmp/evil", "x.so", false},
      {"root folder", "/", "x.so", false},
      {"backslash folder", "a\\\\b", "x.so", false},
      {"drive folder", "C:x", "x.so", false},
      {"bare drive", "C:", "x.so", false},
      {"zero byte ends a folder name early", "..\\u0000x", "x.so", false},
      {"library climbing out", "ok", "../../evil.so", false},
      {"library in a sub-folder", "ok", "a/evil.so", false},
      {"library named ..", "ok", "..", false},
      {"library named .", "ok", ".", false},
      {"empty library name", "ok", "", false},
      {"library with drive", "ok", "C:evil.so", false},
      {"library with colon", "ok", "x:y", false},
      {"library with backslash", "ok", "a\\\\b", false},
      {"library with zero byte", "ok", "a\\u0000b", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The whole program folder is rebuilt so nothing made by an earlier row remains in the tree
    // being compared.
    fs::remove_all(Folder());
    MakeDir(Folder());
    MakePluginFolder();
    m_calls.clear();
    m_map.clear();
    WriteList(R"({"Vornak":[{"language":"G","localfolder":"good","remotefolder":"r","dll_file":"g.so","CLSID":"1"},)"
              R"({"language":"E","localfolder":")" + row.localfolder + R"(","remotefolder":"r","dll_file":")" +
              row.dll_file + R"(","CLSID":"2"}]})");

    // The good entry comes first and is always downloaded. A refused second entry must add nothing
    // to the tree and must not reach the downloader.
    std::set<std::string> expected = {"prog", "prog/Vornak.json", "prog/VornakDLLs", "prog/VornakDLLs/good",
                                      "prog/VornakDLLs/good/g.so"};
    if (row.plain) {
      EXPECT_TRUE(Read());
      EXPECT_EQ(2u, m_map.size());
      EXPECT_EQ(2u, m_calls.size());
      expected.insert("prog/VornakDLLs/" + row.localfolder);
      expected.insert("prog/VornakDLLs/" + row.localfolder + "/" + row.dll_file);
    } else {
      EXPECT_FALSE(Read());
      EXPECT_EQ(1u, m_map.size());
      EXPECT_EQ(1u, m_calls.size());
      // Nothing of the refused entry is made, not even a folder of a plain name.
    }
    EXPECT_EQ(expected, Tree());
  }
}

}  // namespace
