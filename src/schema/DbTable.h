// The schema model: tables, their columns and indexes, as read from a MySQL
// schema script, with the MySQL-to-C column type map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>
#include <vector>

// One column. Plain data: copyable member by member, which the table views
// rely on when they keep copies. The char fields always stay zero-terminated
// within their size; longer texts are cut to fit.
class CDbField {
 public:
  // Column records come from large blocks shared by all of them
  // (schema/RecordPool.h), not from one heap allocation each; so do the
  // index and table records. new and delete work as for any class.
  static void* operator new(std::size_t size);
  static void operator delete(void* record, std::size_t size) noexcept;

  int32_t m_inum = 0;           // 0-based position in its table
  char m_str_column[200] = {};  // C name: quotes removed, "_" before a reserved name, lower case
  char m_str_typ[200] = {};     // SQL type text as read, e.g. "decimal(10,2)"
  char m_str_ctype[200] = {};   // C type from the type map ("long", "char[46]", ...) or empty
  int32_t m_ilength = 0;        // character length; -1 for the text types; 0 where the map gives none
  char m_str_comment[100] = {}; // the comment written after the column, or empty
  bool m_bignore = false;       // timestamp, unsupported type, or AUTO_INCREMENT column
  bool m_buns = false;          // UNSIGNED, or the year type
  bool m_bIsNullAble = false;   // never set
  int32_t m_ibitsize = 0;       // bit width of an integer type, else 0
  bool m_benum_set = false;     // enum or set type
  bool m_bset = false;          // set type
  std::vector<std::string> m_vecEnumValues;  // enum/set values split out of the type text
  std::string m_str_sqlname;    // the SQL name as written, quotes removed
};

// One index: primary key, unique key, plain key or constraint.
class CDbIndex {
 public:
  CDbIndex(std::string name, bool primary, bool unique);
  // From large shared blocks, as the column records.
  static void* operator new(std::size_t size);
  static void operator delete(void* record, std::size_t size) noexcept;

  std::string m_strName;  // as written, quotes included; empty when unnamed
  bool m_bPrimary;
  bool m_bUnique;
  std::vector<CDbField*> m_vecFields;  // columns of the same table, not owned
};

// One table. Owns its columns and indexes; not copyable.
class CDbTable {
 public:
  CDbTable();
  ~CDbTable();
  CDbTable(const CDbTable&) = delete;
  CDbTable& operator=(const CDbTable&) = delete;
  // From large shared blocks, as the column records.
  static void* operator new(std::size_t size);
  static void operator delete(void* record, std::size_t size) noexcept;

  // Appends a column named `name` (quotes are removed) of SQL type `sqlType`
  // and fills its C name and C type from the type map. Prints
  // "Warning. Unsupported column data type: ..." for a type the map lacks;
  // such a column is still added, with an empty C type and the ignore flag.
  CDbField* AddField(const char* name, const char* sqlType, bool isUnsigned);

  // Builds an index over `columnList` ("(" items separated by "," ")"), each
  // item naming a column already in the table (a prefix length such as
  // name(10) is allowed); what is inside the parentheses is read up to 999
  // characters. When an item names no column, prints
  // "Can't resolve column name in index ..." and leaves the table unchanged.
  // Otherwise appends the index; a primary one becomes m_pPrimaryIndex and a
  // unique one m_pUniqueIndex (the last unique index wins).
  void AddIndex(bool isPrimary, bool isUnique, const char* indexName, const char* columnList);

  std::string m_strName;               // as written, without its quotes
  std::list<CDbField*> m_lstFields;    // in declaration order (owned)
  std::vector<CDbIndex*> m_vecIndexes; // in the order built (owned)
  CDbIndex* m_pPrimaryIndex;           // into m_vecIndexes, or null
  CDbIndex* m_pUniqueIndex;            // into m_vecIndexes, or null
};

// The model of one schema file. Owns its tables; not copyable.
class CDbTableList {
 public:
  CDbTableList() = default;
  ~CDbTableList();
  CDbTableList(const CDbTableList&) = delete;
  CDbTableList& operator=(const CDbTableList&) = delete;

  // Releases every table with its columns and indexes and empties the list.
  // Use this, not m_lstTables.clear(), which would leak the records.
  void Clear();

  // Reads the CREATE TABLE statements of a MySQL schema script and appends
  // their tables to m_lstTables (nothing is removed: clear first to hold only
  // this file). Prints a trace of every token ("<token>") and the reader's
  // diagnostics to standard output and logs two records per token. False
  // when `fileName` is empty or cannot be opened, and when reading the file
  // fails part-way (the tables read up to then are dropped): the model is
  // then as before the call. True for any file read to its end, whatever it
  // holds. Uses the process-wide line buffer, so only one read may run at a
  // time.
  bool ReadDbTable(std::string fileName);

  std::list<CDbTable*> m_lstTables;  // in the order their names were read (owned)
};

// For tests of read failures: the function ReadDbTable takes the script's
// bytes with, in place of fread on the open script. It stores up to `size`
// bytes into `buffer` and returns their count, 0 at the end of the file or
// -1 when the read failed. Null restores the real reading.
using ScriptReadForTesting = long (*)(std::FILE* file, char* buffer, std::size_t size);
void SetScriptReadForTesting(ScriptReadForTesting read);

// The 1-based position in the blank-separated `wordList` of the word equal
// (ignoring ASCII case) to the type's name, the part of `sqlType` before the
// first parenthesis or blank; 0 when none matches.
short IsTypeInList(const char* sqlType, const char* wordList);

// True for "typeid", "typename" and "public", ignoring ASCII case: names that
// get a "_" in front to stay usable as C identifiers.
bool IsReservedName(const std::string& name);
