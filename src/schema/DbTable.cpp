// The schema model and its MySQL-to-C column type map.
#include "schema/DbTable.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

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

// The word lists of the type map. The integer list is in the order of the
// bit sizes: a position from 1 to 4 means 8 bits, 5 means 16, 6 means 24,
// 7 and 8 mean 32.
constexpr char kIntegerWords[] = "tinyint bit bool boolean smallint mediumint int integer";
constexpr char kFloatWords[] = "float double double_precision real decimal dec numeric fixed";
constexpr char kDateWords[] = "date datetime time";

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
  if (const short integer = IsTypeInList(t, kIntegerWords)) {
    SetCType(field, "long");
    field->m_ibitsize = BitSizeOfInteger(integer);
  } else if (BeginsWithNoCase(t, "bigint")) {
    SetCType(field, "long");
    field->m_ibitsize = 64;
  } else if (IsTypeInList(t, kFloatWords)) {
    SetCType(field, "double");
  } else if (BeginsWithNoCase(t, "timestamp")) {
    SetCType(field, "char[40]");
    field->m_ilength = 40;
    field->m_bignore = true;
  } else if (IsTypeInList(t, kDateWords)) {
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

// The type map's results for the type texts met last. A schema names the
// same few types over and over (int(11), varchar(255) ...), and the map
// walks its word lists word by word for each; the result depends on the
// type text alone. Each thread has one, made at its first column; it then
// allocates nothing more, so reading a schema leaves the heap as it was.
class TypeMapMemo {
 public:
  // Applies the type map to `field` as MapType does; false for an
  // unsupported type.
  bool Apply(CDbField* field, const char* sqlType) {
    const std::size_t length = std::strlen(sqlType);
    if (length > kLongestKept) return MapType(field, sqlType);
    const Slot& slot = Find(sqlType, length);
    std::memcpy(field->m_str_ctype, slot.ctype, sizeof slot.ctype);  // the rest of the field is zero
    field->m_ilength = slot.length;
    field->m_ibitsize = slot.bitSize;
    field->m_bignore = slot.ignore;
    if (slot.forcesUnsigned) field->m_buns = true;
    field->m_benum_set = slot.enumSet;
    field->m_bset = slot.set;
    if (slot.valueCount > 0) {
      field->m_vecEnumValues.reserve(slot.valueCount);
      const char* value = slot.values;
      for (std::size_t i = 0; i < slot.valueCount; ++i) {
        field->m_vecEnumValues.emplace_back(value, slot.valueLengths[i]);
        value += slot.valueLengths[i];
      }
    }
    return slot.supported;
  }

 private:
  // Longer texts (long enum lists, mostly) are mapped each time.
  static constexpr std::size_t kLongestKept = 128;
  // Room for any C type text the map makes: "mediumtext", "char[2147483648]".
  static constexpr std::size_t kCTypeRoom = 24;
  static constexpr std::size_t kSets = 16;
  static constexpr std::size_t kWays = 4;  // places for texts of one hash

  struct Slot {
    bool filled = false;
    uint32_t lastUse = 0;
    std::size_t textLength = 0;
    char text[kLongestKept];
    bool supported = false;
    char ctype[kCTypeRoom];
    int32_t length = 0;
    int32_t bitSize = 0;
    bool ignore = false;
    bool forcesUnsigned = false;
    bool enumSet = false;
    bool set = false;
    // The enum or set values one after the other: they are parts of the
    // text, so they fit in as many characters.
    std::size_t valueCount = 0;
    char values[kLongestKept];
    uint8_t valueLengths[kLongestKept];
  };

  // The slot holding `sqlType`, filled first when none does: a free place
  // of its set, else the one used longest ago.
  const Slot& Find(const char* sqlType, std::size_t length) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(sqlType[i])) * 16777619u;
    Slot* set = m_slots + (hash % kSets) * kWays;
    Slot* victim = set;
    for (Slot* slot = set; slot < set + kWays; ++slot) {
      if (slot->filled && slot->textLength == length && std::memcmp(slot->text, sqlType, length) == 0) {
        slot->lastUse = ++m_clock;
        return *slot;
      }
      if (!slot->filled || (victim->filled && slot->lastUse < victim->lastUse)) victim = slot;
    }
    victim->filled = false;  // stays so when the map throws
    Fill(*victim, sqlType, length);
    victim->filled = true;
    victim->lastUse = ++m_clock;
    return *victim;
  }

  static void Fill(Slot& slot, const char* sqlType, std::size_t length) {
    CDbField mapped;
    slot.supported = MapType(&mapped, sqlType);
    static_assert(kCTypeRoom <= sizeof mapped.m_str_ctype, "a kept C type fits the field");
    std::memcpy(slot.ctype, mapped.m_str_ctype, sizeof slot.ctype);
    slot.ctype[kCTypeRoom - 1] = '\0';
    slot.length = mapped.m_ilength;
    slot.bitSize = mapped.m_ibitsize;
    slot.ignore = mapped.m_bignore;
    slot.forcesUnsigned = mapped.m_buns;
    slot.enumSet = mapped.m_benum_set;
    slot.set = mapped.m_bset;
    slot.valueCount = mapped.m_vecEnumValues.size();
    char* value = slot.values;
    for (std::size_t i = 0; i < slot.valueCount; ++i) {
      const std::string& text = mapped.m_vecEnumValues[i];
      std::memcpy(value, text.data(), text.size());
      slot.valueLengths[i] = static_cast<uint8_t>(text.size());
      value += text.size();
    }
    std::memcpy(slot.text, sqlType, length);
    slot.textLength = length;
  }

  Slot m_slots[kSets * kWays];
  uint32_t m_clock = 0;
};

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
  thread_local std::unique_ptr<TypeMapMemo> memo;
  if (!memo) memo.reset(new TypeMapMemo);
  if (!memo->Apply(field.get(), sqlType)) {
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
  CStrTokenizer type(sqlType, "()");
  type.NextToken();
  // The type's name is held to 199 characters, as any name.
  const std::size_t nameLength = type.TokenLength() < kNameBufferSize ? type.TokenLength() : kNameBufferSize - 1;
  const char* name = type.Token();
  CStrTokenizer words(wordList);
  for (short position = 1;; ++position) {
    words.NextToken();
    const std::size_t length = words.TokenLength();
    if (length == 0) return 0;
    if (length != nameLength) continue;
    const char* word = words.Token();
    std::size_t i = 0;
    while (i < length && schematext::ToLowerAscii(word[i]) == schematext::ToLowerAscii(name[i])) ++i;
    if (i == length) return position;
  }
}

bool IsReservedName(const std::string& name) {
  const char* text = name.c_str();
  return EqualsNoCase(text, "typeid") || EqualsNoCase(text, "typename") || EqualsNoCase(text, "public");
}
