// The schema reader: a CREATE TABLE state machine over the tokens of a
// MySQL schema script.
#include "schema/DbTable.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "log/FileLogMsg.h"
#include "platform/FileDescriptor.h"
#include "schema/AsciiText.h"
#include "schema/SqlLine.h"
#include "schema/StdoutBatch.h"

using schematext::BeginsWithNoCase;
using schematext::CopyCut;
using schematext::EqualsNoCase;

namespace {

enum ReaderState : int16_t {
  kOutside = 0,
  kAfterCreate = 1,
  kAfterTable = 2,
  kAfterName = 3,
  kDefinitionStart = 4,
  kAfterColumnName = 5,
  kAfterKey = 6,
  kInComment = 7,
  kKeyHead = 8,
  kKeyColumns = 9,
  kInColumn = 51,
};

// The working state of one read. Texts longer than their buffers are cut to
// fit, except a key column list, whose key is then left out (a cut list
// would name the wrong columns).
struct Reader {
  CDbTableList* model = nullptr;
  int16_t state = kOutside;
  CDbTable* table = nullptr;
  CDbField* column = nullptr;
  char token[kSqlTokenSize];  // always written by NextSqlToken before it is read
  int32_t tokenLength = 0;
  char columnName[200] = {};
  std::string typeText;
  bool isUnsigned = false;
  bool isPrimary = false;
  bool isAuto = false;
  bool inParenthesis = false;
  bool keyPrimary = false;
  bool keyUnique = false;
  char keyName[100] = {};
  char keyColumns[1000] = {};
  std::size_t keyColumnsLength = 0;
  bool keyColumnsTooLong = false;
  int64_t keyOpen = 0;   // "(" and ")" seen in the key column list, cut or not
  int64_t keyClose = 0;
  char comment[200] = {};
  std::size_t commentLength = 0;

  void Handle();
  void SetColumnName();
  void AttributeTests();
  void FinishColumn();
  void EndOfTable();
  void Reset();
  void AppendKeyColumns(const char* text);
  void AppendComment(const char* text);
  void StoreComment();
  void CollectComment();
};

// Takes up to `size` bytes of the script: the count, 0 at its end, -1 when
// the read failed.
long ReadScript(std::FILE* file, char* buffer, std::size_t size) {
  const std::size_t n = std::fread(buffer, 1, size, file);
  if (std::ferror(file)) return -1;
  return static_cast<long>(n);
}

ScriptReadForTesting g_readScript = &ReadScript;

// Cuts a file into the pieces fgets gives with a line buffer of
// kSqlLineSize bytes: each up to and including the next line break, but at
// most kSqlLineSize - 1 characters. Reads the file in large blocks.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : m_file(file), m_buffer(new char[kBufferSize]) {}

  // Stores the next piece into `line` (kSqlLineSize bytes), zero-terminated;
  // false at the end of the file, and from a failed read on.
  bool Next(char* line) {
    for (;;) {
      if (m_failed) return false;
      const std::size_t held = m_end - m_begin;
      const char* start = m_buffer.get() + m_begin;
      const std::size_t longest = held < kLongestPiece ? held : kLongestPiece;
      std::size_t take;
      if (const void* lineEnd = std::memchr(start, '\n', longest)) {
        take = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - start) + 1;
      } else if (held >= kLongestPiece || (m_atEnd && held > 0)) {
        take = longest;
      } else if (m_atEnd) {
        return false;
      } else {
        Fill();
        continue;
      }
      std::memcpy(line, start, take);
      line[take] = '\0';
      m_begin += take;
      return true;
    }
  }

  // Whether a read of the file failed: what came before it is not the whole
  // script.
  bool Failed() const { return m_failed; }

 private:
  static constexpr std::size_t kLongestPiece = kSqlLineSize - 1;
  // Room for a whole piece plus a large read.
  static constexpr std::size_t kBufferSize = 65536;
  static_assert(kBufferSize >= 2 * kLongestPiece, "a piece and a read must fit");

  void Fill() {
    const std::size_t held = m_end - m_begin;
    std::memmove(m_buffer.get(), m_buffer.get() + m_begin, held);
    m_begin = 0;
    m_end = held;
    const long n = g_readScript(m_file, m_buffer.get() + m_end, kBufferSize - m_end);
    if (n < 0) {
      m_failed = true;
    } else if (n == 0) {
      m_atEnd = true;
    } else {
      m_end += static_cast<std::size_t>(n);
    }
  }

  std::FILE* m_file;
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
  bool m_atEnd = false;
  bool m_failed = false;
};

bool IsQuoteStart(const char* text) { return schematext::IsQuote(text[0]); }

bool EndsWithCommentClose(const char* text, std::size_t n) {
  return n >= 2 && text[n - 2] == '*' && text[n - 1] == '/';
}

// The column name is the token, without its first and last characters when
// it begins with a quote (a lone quote gives the empty name), cut to fit.
void Reader::SetColumnName() {
  const char* text = token;
  std::size_t n = static_cast<std::size_t>(tokenLength);
  if (schematext::IsQuote(token[0])) {
    text = token + 1;
    n = n >= 2 ? n - 2 : 0;
  }
  if (n >= sizeof columnName) n = sizeof columnName - 1;
  std::memcpy(columnName, text, n);
  columnName[n] = '\0';
}

void Reader::Reset() {
  state = kOutside;
  table = nullptr;
  column = nullptr;
}

void Reader::AttributeTests() {
  // Most tokens here are none of the three: the first letter rules them out.
  switch (schematext::ToLowerAscii(token[0])) {
    case 'u':
      if (EqualsNoCase(token, "unsigned")) isUnsigned = true;
      break;
    case 'p':
      if (EqualsNoCase(token, "primary")) isPrimary = true;
      break;
    case 'a':
      if (BeginsWithNoCase(token, "auto")) isAuto = true;
      break;
    default:
      break;
  }
}

void Reader::FinishColumn() {
  column = table->AddField(columnName, typeText.c_str(), isUnsigned);
  if (isAuto) column->m_bignore = true;
  if (isPrimary) {
    // Owned here until the table holds it.
    std::unique_ptr<CDbIndex> index(new CDbIndex("", true, false));
    index->m_vecFields.push_back(column);
    table->m_vecIndexes.push_back(index.get());
    table->m_pPrimaryIndex = index.release();
  }
}

void Reader::EndOfTable() {
  if (!table->m_pPrimaryIndex && table->m_pUniqueIndex) {
    schemaoutput::Print("Using unique index '%s' in table '%s' for update / erase methods\n",
                        table->m_pUniqueIndex->m_strName.c_str(), table->m_strName.c_str());
    table->m_pPrimaryIndex = table->m_pUniqueIndex;
  } else if (!table->m_pPrimaryIndex) {
    schemaoutput::Print("No primary / unique index on table '%s', update / erase methods won't be created\n",
                        table->m_strName.c_str());
  }
  Reset();
}

void Reader::AppendKeyColumns(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (*p == '(') ++keyOpen;
    if (*p == ')') ++keyClose;
  }
  std::size_t n = std::strlen(text);
  if (keyColumnsLength + n >= sizeof keyColumns) {
    keyColumnsTooLong = true;
    return;
  }
  std::memcpy(keyColumns + keyColumnsLength, text, n + 1);
  keyColumnsLength += n;
}

void Reader::AppendComment(const char* text) {
  // Once the buffer is full the rest of the comment is dropped.
  if (commentLength > 0 && commentLength + 1 < sizeof comment) {
    comment[commentLength++] = ' ';
    comment[commentLength] = '\0';
  }
  std::size_t room = sizeof comment - 1 - commentLength;
  std::size_t n = std::strlen(text);
  if (n > room) n = room;
  std::memcpy(comment + commentLength, text, n);
  commentLength += n;
  comment[commentLength] = '\0';
}

void Reader::StoreComment() {
  if (column) CopyCut(column->m_str_comment, sizeof column->m_str_comment, comment);
  state = kDefinitionStart;
}

// Takes the rest of the comment from the current line. A comment whose "*/"
// is on a later line goes on there: the state stays in the comment and the
// next line's tokens are collected the same way.
void Reader::CollectComment() {
  AppendComment(token);
  for (;;) {
    tokenLength = NextSqlTokenLength(token);
    if (tokenLength == 0) return;
    if (EndsWithCommentClose(token, static_cast<std::size_t>(tokenLength))) {
      StoreComment();
      return;
    }
    AppendComment(token);
  }
}

void Reader::Handle() {
  switch (state) {
    case kOutside:
      if (EqualsNoCase(token, "create")) state = kAfterCreate;
      break;
    case kAfterCreate:
      if (EqualsNoCase(token, "table")) {
        state = kAfterTable;
      } else {
        Reset();
      }
      break;
    case kAfterTable:
      if (IsQuoteStart(token)) {
        // Owned here until the model holds it.
        std::unique_ptr<CDbTable> created(new CDbTable);
        // A lone quote at the end of a line names the table with the empty text.
        created->m_strName = schematext::Unquoted(token);
        // Room for the usual primary, unique and plain keys at once.
        created->m_vecIndexes.reserve(4);
        model->m_lstTables.push_back(created.get());
        table = created.release();
        state = kAfterName;
      }
      break;
    case kAfterName:
      if (std::strcmp(token, "(") == 0) {
        state = kDefinitionStart;
      } else {
        Reset();
      }
      break;
    case kDefinitionStart:
      if (token[0] == '/' && token[1] == '*') {
        comment[0] = '\0';
        commentLength = 0;
        state = kInComment;
      } else if (EqualsNoCase(token, "primary") || EqualsNoCase(token, "key") || EqualsNoCase(token, "unique") ||
                 EqualsNoCase(token, "index") || EqualsNoCase(token, "constraint")) {
        keyPrimary = EqualsNoCase(token, "primary");
        keyUnique = EqualsNoCase(token, "unique");
        keyName[0] = '\0';
        keyColumns[0] = '\0';
        keyColumnsLength = 0;
        keyColumnsTooLong = false;
        keyOpen = keyClose = 0;
        state = kKeyHead;
      } else if (token[0] == ')') {
        EndOfTable();
      } else {
        SetColumnName();
        typeText.clear();
        isUnsigned = isPrimary = isAuto = false;
        state = kAfterColumnName;
      }
      break;
    case kAfterColumnName:
      typeText.assign(token, static_cast<std::size_t>(tokenLength));
      inParenthesis = false;
      state = kInColumn;
      break;
    case kInColumn:
      if (token[0] == '(') {
        inParenthesis = true;
        typeText.append(token, static_cast<std::size_t>(tokenLength));
      } else if (inParenthesis && token[0] == ')') {
        typeText.append(token, static_cast<std::size_t>(tokenLength));
        inParenthesis = false;
      } else if (inParenthesis) {
        typeText.append(token, static_cast<std::size_t>(tokenLength));
        AttributeTests();
      } else if (token[0] == ',') {
        FinishColumn();
        state = kDefinitionStart;
      } else if (token[0] == ')') {
        FinishColumn();
        EndOfTable();
      } else {
        AttributeTests();
      }
      break;
    case kAfterKey:
      if (token[0] == ',') {
        state = kDefinitionStart;
      } else if (token[0] == ')') {
        EndOfTable();
      }
      break;
    case kInComment:
      if (EndsWithCommentClose(token, static_cast<std::size_t>(tokenLength))) {
        StoreComment();
      } else {
        CollectComment();
      }
      break;
    case kKeyHead:
      if (EqualsNoCase(token, "primary")) {
        keyPrimary = true;
      } else if (EqualsNoCase(token, "unique")) {
        keyUnique = true;
      } else if (EqualsNoCase(token, "key") || EqualsNoCase(token, "index")) {
        // part of the key's head
      } else if (token[0] == '(') {
        keyColumns[0] = '\0';
        keyColumnsLength = 0;
        keyColumnsTooLong = false;
        keyOpen = keyClose = 0;
        AppendKeyColumns(token);
        state = kKeyColumns;
      } else {
        CopyCut(keyName, sizeof keyName, token);
      }
      break;
    case kKeyColumns:
      AppendKeyColumns(token);
      if (keyOpen == keyClose) {
        if (!keyColumnsTooLong) table->AddIndex(keyPrimary, keyUnique, keyName, keyColumns);
        state = kAfterKey;
      }
      break;
    default:
      Reset();
      break;
  }
}

}  // namespace

bool CDbTableList::ReadDbTable(std::string fileName) {
  if (fileName.empty()) return false;
  // Only a regular file is a script: a folder, a FIFO (which would block the
  // open) or a device such as /dev/zero (which never ends) cannot be read.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenRegularFileStream(fileName, nullptr),
                                                       &std::fclose);
  if (!file) return false;

  // The reader is large (its token buffer alone is 32,000 bytes), so it
  // lives on the heap rather than on the caller's stack.
  std::unique_ptr<Reader> owner(new Reader);
  Reader& reader = *owner;
  reader.model = this;
  const std::size_t tablesBefore = m_lstTables.size();
  LineReader lines(file.get());
  // The trace and the reader's messages go out in large blocks; on a
  // terminal, one write per line would cost many times the read itself.
  schemaoutput::StdoutBatch output;
  CFileLogMsg* logger = nullptr;  // the process-wide logger, fetched at the first token
  // A logger that writes no records now never will: its two calls per token
  // are then left out.
  bool logging = false;
  while (lines.Next(g_szSqlLine)) {
    std::size_t n = std::strlen(g_szSqlLine);
    while (n > 0 && (g_szSqlLine[n - 1] == '\r' || g_szSqlLine[n - 1] == '\n')) g_szSqlLine[--n] = '\0';
    g_nSqlLinePos = 0;
    for (;;) {
      reader.tokenLength = NextSqlTokenLength(reader.token);
      if (reader.tokenLength == 0) break;
      if (!logger) {
        logger = CFileLogMsg::GetInstance();
        logging = logger->IsWriting();
      }
      if (logging) {
        // The logger prints a line of its own when it starts a new day's
        // file; the trace before it must be out first.
        output.Flush();
        logger->Log(0, "ReadDbTable:%s", reader.token);
        logger->Log(0, "ReadDbTable:state=%d", reader.state);
      }
      output.AppendTraceLine(reader.token, static_cast<std::size_t>(reader.tokenLength));
      reader.Handle();
    }
  }
  file.reset();
  if (lines.Failed()) {
    // Part of a script is not the script: the tables read from it go again.
    while (m_lstTables.size() > tablesBefore) {
      delete m_lstTables.back();
      m_lstTables.pop_back();
    }
    return false;
  }
  schemaoutput::Print("Warning. Using obsolete code generator - please use '-lib' option\n");
  return true;
}

void SetScriptReadForTesting(ScriptReadForTesting read) { g_readScript = read ? read : &ReadScript; }
