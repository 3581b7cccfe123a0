// The schema model and its MySQL-to-C column type map.
#include "schema/DbTable.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

#include "schema/AsciiText.h"
#include "schema/RecordPool.h"
#include "schema/StdoutBatch.h"
#include "schema/StrTokenizer.h"

using schematext::BeginsWithNoCase;
using schematext::CopyCut;
using schematext::EqualsNoCase;

namespace schemamemory {

namespace {

// A pool built in place at its first use and never destroyed (see
// RecordPool.h): one per record size.
template <class Record>
RecordPool& PoolOf() {
  alignas(RecordPool) static unsigned char storage[sizeof(RecordPool)];
  static RecordPool* const pool = new (storage) RecordPool(sizeof(Record));
  return *pool;
}

}  // namespace

RecordPool& ColumnRecords() { return PoolOf<CDbField>(); }
RecordPool& IndexRecords() { return PoolOf<CDbIndex>(); }
RecordPool& TableRecords() { return PoolOf<CDbTable>(); }

}  // namespace schemamemory

namespace {

// A record of exactly `Record`'s size comes from its pool; anything else (a
// derived class) from the heap.
template <class Record>
void* AllocateRecord(std::size_t size) {
  if (size != sizeof(Record)) return ::operator new(size);
  return schemamemory::PoolOf<Record>().Allocate();
}

template <class Record>
void ReleaseRecord(void* record, std::size_t size) noexcept {
  if (size != sizeof(Record)) {
    ::operator delete(record);
    return;
  }
  schemamemory::PoolOf<Record>().Release(record);
}

}  // namespace

void* CDbField::operator new(std::size_t size) { return AllocateRecord<CDbField>(size); }
void CDbField::operator delete(void* record, std::size_t size) noexcept { ReleaseRecord<CDbField>(record, size); }
void* CDbIndex::operator new(std::size_t size) { return AllocateRecord<CDbIndex>(size); }
void CDbIndex::operator delete(void* record, std::size_t size) noexcept { ReleaseRecord<CDbIndex>(record, size); }
void* CDbTable::operator new(std::size_t size) { return AllocateRecord<CDbTable>(size); }
void CDbTable::operator delete(void* record, std::size_t size) noexcept { ReleaseRecord<CDbTable>(record, size); }

namespace {

// Size of the working buffers for names, list items and value texts.
constexpr std::size_t kNameBufferSize = 200;
constexpr std::size_t kColumnListBufferSize = 1000;
// Enum or set values room is made for before they are split out.
constexpr std::size_t kReservedEnumValues = 64;

// The name a type text begins with: its first token under the separators
// "()", that is the text before the first parenthesis or blank (leading
// ones skipped). Held to 199 characters, as any name.
struct TypeName {
  const char* text;
  std::size_t length;
};

TypeName NameOfType(const char* sqlType) {
  const auto endsName = [](char c) { return schematext::IsWhiteSpace(c) || c == '(' || c == ')'; };
  while (*sqlType && endsName(*sqlType)) ++sqlType;
  std::size_t length = 0;
  while (sqlType[length] && !endsName(sqlType[length])) ++length;
  return {sqlType, length < kNameBufferSize ? length : kNameBufferSize - 1};
}

// Whether the `length` characters at `word` are the name, ignoring ASCII case.
// Most words differ from the name in length already, which is looked at first.
bool IsName(const char* word, std::size_t length, const TypeName& name) {
  if (length != name.length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (schematext::ToLowerAscii(word[i]) != schematext::ToLowerAscii(name.text[i])) return false;
  }
  return true;
}

// The word lists of the type map, already split into their words: every
// column's type is matched against up to three of them, and a list walked
// character by character would cost more than the rest of the column. The
// integer list is in the order of the bit sizes: a position from 1 to 4
// means 8 bits, 5 means 16, 6 means 24, 7 and 8 mean 32.
constexpr std::string_view kIntegerWords[] = {"tinyint",  "bit",       "bool", "boolean",
                                              "smallint", "mediumint", "int",  "integer"};
constexpr std::string_view kFloatWords[] = {"float", "double", "double_precision", "real",
                                            "decimal", "dec",  "numeric",          "fixed"};
constexpr std::string_view kDateWords[] = {"date", "datetime", "time"};

// What IsTypeInList gives for the list of `words`.
template <std::size_t N>
short PositionIn(const std::string_view (&words)[N], const TypeName& name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (IsName(words[i].data(), words[i].size(), name)) return static_cast<short>(i + 1);
  }
  return 0;
}

int32_t BitSizeOfInteger(short position) {
  if (position <= 4) return 8;
  if (position == 5) return 16;
  if (position == 6) return 24;
  return 32;
}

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

// The length in the parentheses of a char or varchar type; `missing` is the
// text converted when there is none. The length text is held to 199
// characters, as any name.
int32_t CharLength(const char* sqlType, const char* missing) {
  CStrTokenizer tokens(sqlType, "()");
  tokens.NextToken();  // the type word
  char text[kNameBufferSize];
  tokens.NextTokenCopy(text, sizeof text);
  return ToInt32(text[0] ? text : missing);
}

void SetCType(CDbField* field, const char* ctype) { CopyCut(field->m_str_ctype, sizeof field->m_str_ctype, ctype); }

void SetCharType(CDbField* field, int32_t length) {
  field->m_ilength = length;
  // Formatted from a 64-bit value so a length of 2^31 - 1 cannot overflow.
  std::snprintf(field->m_str_ctype, sizeof field->m_str_ctype, "char[%" PRId64 "]", int64_t{length} + 1);
}

// Every value of an enum or set type, each held to 199 characters.
void SplitEnumValues(CDbField* field, const char* sqlType) {
  // Room for the usual list of quoted values separated by commas, so the
  // vector is allocated once; a list of more values grows as needed.
  std::size_t commas = 0;
  for (const char* p = sqlType; *p; ++p) commas += *p == ',';
  field->m_vecEnumValues.reserve(commas < kReservedEnumValues ? commas + 1 : kReservedEnumValues);
  CStrTokenizer tokens(sqlType, "(',)");
  tokens.NextToken();  // the word enum or set
  for (;;) {
    tokens.NextToken();
    std::size_t n = tokens.TokenLength();
    if (n == 0) break;
    if (n >= kNameBufferSize) n = kNameBufferSize - 1;
    field->m_vecEnumValues.emplace_back(tokens.Token(), n);
  }
}

// Applies the first matching row of the type map to `field`; false when
// no row but the last (unsupported type) matches.
bool MapType(CDbField* field, const char* t) {
  const TypeName name = NameOfType(t);
  if (const short integer = PositionIn(kIntegerWords, name)) {
    SetCType(field, "long");
    field->m_ibitsize = BitSizeOfInteger(integer);
  } else if (BeginsWithNoCase(t, "bigint")) {
    SetCType(field, "long");
    field->m_ibitsize = 64;
  } else if (PositionIn(kFloatWords, name)) {
    SetCType(field, "double");
  } else if (BeginsWithNoCase(t, "timestamp")) {
    SetCType(field, "char[40]");
    field->m_ilength = 40;
    field->m_bignore = true;
  } else if (PositionIn(kDateWords, name)) {
    SetCType(field, "char[40]");
    field->m_ilength = 40;
  } else if (BeginsWithNoCase(t, "year")) {
    SetCType(field, "long");
    field->m_ibitsize = 16;
    field->m_buns = true;
  } else if (BeginsWithNoCase(t, "char")) {
    SetCharType(field, CharLength(t, "1"));
  } else if (BeginsWithNoCase(t, "varchar")) {
    SetCharType(field, CharLength(t, ""));
  } else if (EqualsNoCase(t, "tinytext")) {
    SetCType(field, "char[256]");
    field->m_ilength = 255;
  } else if (EqualsNoCase(t, "text") || EqualsNoCase(t, "longvarchar")) {
    SetCType(field, "text");
    field->m_ilength = -1;
  } else if (EqualsNoCase(t, "mediumtext") || EqualsNoCase(t, "longtext")) {
    SetCType(field, "mediumtext");
    field->m_ilength = -1;
  } else if (BeginsWithNoCase(t, "enum")) {
    SetCType(field, "char[256]");
    field->m_ilength = 255;
    field->m_benum_set = true;
    SplitEnumValues(field, t);
  } else if (BeginsWithNoCase(t, "set")) {
    SetCType(field, "char[256]");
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

// Writes the C form of `name` (`length` characters): "_" before a reserved
// name, then lower case, cut to fit `size` bytes with the terminating zero.
void WriteCName(char* out, std::size_t size, const char* name, std::size_t length, bool reserved) {
  std::size_t room = size - 1;
  if (reserved) {
    *out++ = '_';
    --room;
  }
  if (length > room) length = room;
  for (std::size_t i = 0; i < length; ++i) out[i] = schematext::ToLowerAscii(name[i]);
  out[length] = '\0';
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
  // The name as written is held to 199 characters, then loses its quotes.
  std::size_t length = 0;
  while (length < kNameBufferSize - 1 && name[length]) ++length;
  if (schematext::IsQuote(name[0])) {
    ++name;
    length = length >= 2 ? length - 2 : 0;
  }

  // Owned here until the table holds it, so running out of memory on the
  // way leaks nothing.
  std::unique_ptr<CDbField> field(new CDbField);
  field->m_str_sqlname.assign(name, length);
  WriteCName(field->m_str_column, sizeof field->m_str_column, name, length, IsReservedName(field->m_str_sqlname));
  field->m_inum = static_cast<int32_t>(m_lstFields.size());
  CopyCut(field->m_str_typ, sizeof field->m_str_typ, sqlType);
  field->m_buns = isUnsigned;
  // The map reads the whole type text, so enum values past the 199
  // characters kept in m_str_typ are still split out.
  if (!MapType(field.get(), sqlType)) {
    schemaoutput::Print("Warning. Unsupported column data type: %s.%s '%s'\n", m_strName.c_str(),
                        field->m_str_column, sqlType);
  }
  m_lstFields.push_back(field.get());
  return field.release();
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
  std::size_t commas = 0;
  for (const char* p = inner; *p; ++p) commas += *p == ',';
  columns.reserve(commas + 1);  // usually one item per comma-separated part
  CStrTokenizer items(inner, ",");
  for (;;) {
    items.NextToken();
    if (items.TokenLength() == 0) break;
    // The item is held to 199 characters; a prefix length in parentheses
    // after the name is dropped.
    char item[kNameBufferSize];
    CopyCut(item, sizeof item, items.Token());
    CStrTokenizer parts(item, "(");
    parts.NextToken();
    std::string name = schematext::Unquoted(parts.Token());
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

  // Owned here until the table holds it.
  std::unique_ptr<CDbIndex> index(new CDbIndex(indexName, isPrimary, isUnique));
  index->m_vecFields = std::move(columns);
  m_vecIndexes.push_back(index.get());
  CDbIndex* stored = index.release();
  if (isPrimary) m_pPrimaryIndex = stored;
  if (isUnique) m_pUniqueIndex = stored;
}

CDbTableList::~CDbTableList() { Clear(); }

void CDbTableList::Clear() {
  for (CDbTable* table : m_lstTables) delete table;
  m_lstTables.clear();
}

short IsTypeInList(const char* sqlType, const char* wordList) {
  if (!sqlType || !wordList) return 0;
  const TypeName name = NameOfType(sqlType);
  const char* p = wordList;
  for (short position = 1;; ++position) {
    while (schematext::IsWhiteSpace(*p)) ++p;
    if (!*p) return 0;
    const char* word = p;
    while (*p && !schematext::IsWhiteSpace(*p)) ++p;
    if (IsName(word, static_cast<std::size_t>(p - word), name)) return position;
  }
}

bool IsReservedName(const std::string& name) {
  const char* text = name.c_str();
  return EqualsNoCase(text, "typeid") || EqualsNoCase(text, "typename") || EqualsNoCase(text, "public");
}
