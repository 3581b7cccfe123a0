// The schema model and its MySQL-to-C column type map.
#include "schema/DbTable.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "schema/AsciiText.h"
#include "schema/StdoutBatch.h"
#include "schema/StrTokenizer.h"

using schematext::BeginsWithNoCase;
using schematext::CopyCut;
using schematext::EqualsNoCase;

namespace {

// Size of the working buffers for names, list items and value texts.
constexpr std::size_t kNameBufferSize = 200;
constexpr std::size_t kColumnListBufferSize = 1000;

// The name of a SQL type: the text before its first parenthesis or blank
// (leading ones skipped), held to 199 characters. Found in place, without
// copying: the type map asks for it several times for every column read.
struct TypeName {
  explicit TypeName(const char* sqlType) {
    text = sqlType;
    while (*text && (IsBlank(*text) || *text == '(' || *text == ')')) ++text;
    while (text[length] && !IsBlank(text[length]) && text[length] != '(' && text[length] != ')') ++length;
    if (length >= kNameBufferSize) length = kNameBufferSize - 1;
  }

  // 1-based position of the word of the blank-separated `wordList` equal to
  // the name, ignoring ASCII case; 0 when none is.
  short Position(const char* wordList) const {
    const char* word = wordList;
    for (short position = 1;; ++position) {
      while (*word && IsBlank(*word)) ++word;
      if (!*word) return 0;
      std::size_t wordLength = 0;
      while (word[wordLength] && !IsBlank(word[wordLength])) ++wordLength;
      if (wordLength == length) {
        std::size_t i = 0;
        while (i < length && schematext::ToLowerAscii(word[i]) == schematext::ToLowerAscii(text[i])) ++i;
        if (i == length) return position;
      }
      word += wordLength;
    }
  }

  // True when the name equals one of `words`, ignoring ASCII case.
  template <std::size_t N>
  bool IsOneOf(const std::string_view (&words)[N]) const {
    for (const std::string_view& word : words) {
      if (word.size() != length) continue;
      std::size_t i = 0;
      while (i < length && schematext::ToLowerAscii(text[i]) == word[i]) ++i;
      if (i == length) return true;
    }
    return false;
  }

  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  const char* text = nullptr;
  std::size_t length = 0;
};

// A signed decimal number the way the C library reads one (blanks, sign,
// digits, stop at anything else, 0 without digits), saturated to 32 bits
// instead of overflowing.
int32_t ToInt32(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' || *text == '\r') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  int64_t value = 0;
  for (; schematext::IsAsciiDigit(*text); ++text) {
    value = value * 10 + (*text - '0');
    if (value > int64_t{1} << 32) value = int64_t{1} << 32;  // already past any 32-bit value
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Walks the tokens of a text the way CStrTokenizer does (white space and
// the separator characters split), in place and without allocating: the
// type map runs for every column read.
class TokenCursor {
 public:
  TokenCursor(const char* text, const char* separators) : m_pos(text), m_separators(separators) {}

  // Copies the next token into `out`, cut to outSize - 1 characters; empty
  // at the end of the text.
  void Next(char* out, std::size_t outSize) {
    while (*m_pos && Splits(*m_pos)) ++m_pos;
    const char* start = m_pos;
    while (*m_pos && !Splits(*m_pos)) ++m_pos;
    std::size_t n = static_cast<std::size_t>(m_pos - start);
    if (n >= outSize) n = outSize - 1;
    std::memcpy(out, start, n);
    out[n] = '\0';
  }

 private:
  bool Splits(char c) const {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || std::strchr(m_separators, c) != nullptr;
  }

  const char* m_pos;
  const char* m_separators;
};

// The length in the parentheses of a char or varchar type; `missing` is the
// text converted when there is none.
int32_t CharLength(const char* sqlType, const char* missing) {
  TokenCursor tokens(sqlType, "()");
  char text[kNameBufferSize];
  tokens.Next(text, sizeof text);  // the type word
  tokens.Next(text, sizeof text);
  return ToInt32(text[0] ? text : missing);
}

void SetCharType(CDbField* field, int32_t length) {
  field->m_ilength = length;
  // Formatted from a 64-bit value so a length of 2^31 - 1 cannot overflow.
  std::snprintf(field->m_str_ctype, sizeof field->m_str_ctype, "char[%" PRId64 "]", int64_t{length} + 1);
}

void SplitEnumValues(CDbField* field, const char* sqlType) {
  TokenCursor tokens(sqlType, "(',)");
  char value[kNameBufferSize];
  tokens.Next(value, sizeof value);  // the word enum or set
  for (;;) {
    tokens.Next(value, sizeof value);
    if (!value[0]) break;
    field->m_vecEnumValues.emplace_back(value);
  }
}

// The word lists of the type map, lower case.
constexpr std::string_view kIntegerWords[] = {"tinyint", "bit", "bool", "boolean", "smallint", "mediumint", "int",
                                              "integer"};
constexpr std::string_view kByteWords[] = {"tinyint", "bit", "bool", "boolean"};
constexpr std::string_view kSmallintWords[] = {"smallint"};
constexpr std::string_view kMediumintWords[] = {"mediumint"};
constexpr std::string_view kFloatWords[] = {"float", "double", "double_precision", "real", "decimal", "dec", "numeric",
                                            "fixed"};
constexpr std::string_view kDateWords[] = {"date", "datetime", "time"};

// Applies the first matching row of the type map to `field`; false when
// no row but the last (unsupported type) matches.
bool MapType(CDbField* field, const char* t) {
  const TypeName name(t);
  if (name.IsOneOf(kIntegerWords)) {
    CopyCut(field->m_str_ctype, sizeof field->m_str_ctype, "long");
    if (name.IsOneOf(kByteWords)) {
      field->m_ibitsize = 8;
    } else if (name.IsOneOf(kSmallintWords)) {
      field->m_ibitsize = 16;
    } else if (name.IsOneOf(kMediumintWords)) {
      field->m_ibitsize = 24;
    } else {
      field->m_ibitsize = 32;
    }
  } else if (BeginsWithNoCase(t, "bigint")) {
    CopyCut(field->m_str_ctype, sizeof field->m_str_ctype, "long");
    field->m_ibitsize = 64;
  } else if (name.IsOneOf(kFloatWords)) {
    CopyCut(field->m_str_ctype, sizeof field->m_str_ctype, "double");
  } else if (BeginsWithNoCase(t, "timestamp")) {
    CopyCut(field->m_str_ctype, sizeof field->m_str_ctype, "char[40]");
    field->m_ilength = 40;
    field->m_bignore = true;
  } else if (name.IsOneOf(kDateWords)) {
    CopyCut(field->m_str_ctype, sizeof field->m_str_ctype, "char[40]");
    field->m_ilength = 40;
  } else if (BeginsWithNoCase(t, "year")) {
    CopyCut(field->m_str_ctype, sizeof field->m_str_ctype, "long");
    field->m_ibitsize = 16;
    field->m_buns = true;
  } else if (BeginsWithNoCase(t, "char")) {
    SetCharType(field, CharLength(t, "1"));
  } else if (BeginsWithNoCase(t, "varchar")) {
    SetCharType(field, CharLength(t, ""));
  } else if (EqualsNoCase(t, "tinytext")) {
    CopyCut(field->m_str_ctype, sizeof field->m_str_ctype, "char[256]");
    field->m_ilength = 255;
  } else if (EqualsNoCase(t, "text") || EqualsNoCase(t, "longvarchar")) {
    CopyCut(field->m_str_ctype, sizeof field->m_str_ctype, "text");
    field->m_ilength = -1;
  } else if (EqualsNoCase(t, "mediumtext") || EqualsNoCase(t, "longtext")) {
    CopyCut(field->m_str_ctype, sizeof field->m_str_ctype, "mediumtext");
    field->m_ilength = -1;
  } else if (BeginsWithNoCase(t, "enum")) {
    CopyCut(field->m_str_ctype, sizeof field->m_str_ctype, "char[256]");
    field->m_ilength = 255;
    field->m_benum_set = true;
    SplitEnumValues(field, t);
  } else if (BeginsWithNoCase(t, "set")) {
    CopyCut(field->m_str_ctype, sizeof field->m_str_ctype, "char[256]");
    field->m_ilength = 255;
    field->m_benum_set = true;
    field->m_bset = true;
    SplitEnumValues(field, t);
  } else {
    field->m_bignore = true;
    return false;
  }
  return true;
}

// The C form of a column name: "_" before a reserved name, then lower case.
std::string CName(const std::string& name) {
  std::string cname = IsReservedName(name) ? "_" + name : name;
  for (char& c : cname) c = schematext::ToLowerAscii(c);
  return cname;
}

}  // namespace

CDbIndex::CDbIndex(std::string name, bool primary, bool unique)
    : m_strName(std::move(name)), m_bPrimary(primary), m_bUnique(unique) {}

CDbTable::CDbTable() : m_pPrimaryIndex(nullptr), m_pUniqueIndex(nullptr) {}

CDbTable::~CDbTable() {
  for (CDbIndex* index : m_vecIndexes) delete index;
  for (CDbField* field : m_lstFields) delete field;
}

CDbField* CDbTable::AddField(const char* name, const char* sqlType, bool isUnsigned) {
  if (!name) name = "";
  if (!sqlType) sqlType = "";
  char held[kNameBufferSize];
  CopyCut(held, sizeof held, name);
  std::string sqlName = schematext::Unquoted(held);

  CDbField* field = new CDbField;
  field->m_str_sqlname = sqlName;
  CopyCut(field->m_str_column, sizeof field->m_str_column, CName(sqlName));
  field->m_inum = static_cast<int32_t>(m_lstFields.size());
  CopyCut(field->m_str_typ, sizeof field->m_str_typ, sqlType);
  field->m_buns = isUnsigned;
  // The map reads the whole type text, so enum values past the 199
  // characters kept in m_str_typ are still split out.
  if (!MapType(field, sqlType)) {
    schemaoutput::Print("Warning. Unsupported column data type: %s.%s '%s'\n", m_strName.c_str(),
                        field->m_str_column, sqlType);
  }
  m_lstFields.push_back(field);
  return field;
}

void CDbTable::AddIndex(bool isPrimary, bool isUnique, const char* indexName, const char* columnList) {
  if (!indexName) indexName = "";
  if (!columnList) columnList = "";
  // Drop the outer parentheses; what is inside is held to 999 characters.
  char inner[kColumnListBufferSize];
  inner[0] = '\0';
  std::size_t length = std::strlen(columnList);
  if (length >= 2) {
    std::size_t n = length - 2;
    if (n >= sizeof inner) n = sizeof inner - 1;
    std::memcpy(inner, columnList + 1, n);
    inner[n] = '\0';
  }

  std::vector<CDbField*> columns;
  TokenCursor items(inner, ",");
  char item[kNameBufferSize];
  for (;;) {
    items.Next(item, sizeof item);
    if (!item[0]) break;
    TokenCursor parts(item, "(");
    char held[kNameBufferSize];
    parts.Next(held, sizeof held);
    std::string name = schematext::Unquoted(held);
    if (IsReservedName(name)) name = "_" + name;
    if (name.size() >= kNameBufferSize) name.resize(kNameBufferSize - 1);

    CDbField* found = nullptr;
    for (CDbField* field : m_lstFields) {
      if (EqualsNoCase(field->m_str_column, name.c_str())) {
        found = field;
        break;
      }
    }
    if (!found) {
      schemaoutput::Print("Can't resolve column name in index '%s': '%s'\n", indexName, name.c_str());
      return;
    }
    columns.push_back(found);
  }

  CDbIndex* index = new CDbIndex(indexName, isPrimary, isUnique);
  index->m_vecFields = std::move(columns);
  m_vecIndexes.push_back(index);
  if (isPrimary) m_pPrimaryIndex = index;
  if (isUnique) m_pUniqueIndex = index;
}

CDbTableList::~CDbTableList() { Clear(); }

void CDbTableList::Clear() {
  for (CDbTable* table : m_lstTables) delete table;
  m_lstTables.clear();
}

short IsTypeInList(const char* sqlType, const char* wordList) {
  if (!sqlType || !wordList) return 0;
  return TypeName(sqlType).Position(wordList);
}

bool IsReservedName(const std::string& name) {
  const char* text = name.c_str();
  return EqualsNoCase(text, "typeid") || EqualsNoCase(text, "typename") || EqualsNoCase(text, "public");
}
