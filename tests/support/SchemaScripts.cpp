// Generated MySQL schema scripts.
#include "support/SchemaScripts.h"

#include <cstdio>

#include "support/TempDir.h"

namespace testsupport {

namespace {

// Column kinds cycled through after the id column: name stem and the
// definition that follows the column name.
struct ColumnKind {
  // Filled in only by the kKinds table below; both strings are static literals, so a ColumnKind
  // never owns memory.
  const char* stem;
  const char* definition;
};

// Column c (counting from 1 after `id`) takes kKinds[(c - 1) % kKindCount]. With 25 columns the
// twelve kinds wrap, so column 13 is another "name" column. The appended position keeps every name
// distinct.
const ColumnKind kKinds[] = {
    {"name", "varchar(64) NOT NULL DEFAULT '' COMMENT 'display name'"},
    {"code", "char(12) NOT NULL"},
    {"owner_id", "int(11) unsigned DEFAULT NULL"},
    {"total", "decimal(12,2) NOT NULL DEFAULT '0.00'"},
    {"status", "enum('new','open','in_progress','closed') NOT NULL DEFAULT 'new'"},
    {"created_at", "datetime NOT NULL DEFAULT CURRENT_TIMESTAMP"},
    {"updated_at", "timestamp NULL DEFAULT NULL ON UPDATE CURRENT_TIMESTAMP"},
    {"is_active", "tinyint(1) NOT NULL DEFAULT '1'"},
    {"big_counter", "bigint(20) NOT NULL DEFAULT '0'"},
    {"notes", "text COMMENT 'free text, may be long'"},
    {"flags", "set('a','b','c') DEFAULT NULL"},
    {"ratio", "double DEFAULT NULL"},
};
// Taken from the array itself, so adding a kind changes it on its own; it also shifts the kind of
// every column past the old cycle length.
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];

}  // namespace

// Column 0, and any negative column, is "id". Otherwise the stem comes from the cycle plus "_" and
// the position. Column 2 gives "code_2"; column 14 gives (13 % 12) = 1, which is "code_14" again.
std::string DumpScriptColumnName(int column) {
  if (column <= 0) return "id";
  return std::string(kKinds[(column - 1) % kKindCount].stem) + "_" + std::to_string(column);
}

std::string DumpScript(int tables, int columns) {
  // Raised to 1 so every table still has `id` and its primary key; a table count of 0 yields only
  // the header and the trailer.
  if (columns < 1) columns = 1;
  std::string out;
  // Only a capacity guess (about 80 bytes per table, 62 per column and 1024 for header and
  // trailer); a wrong estimate costs reallocations, not correctness.
  out.reserve(static_cast<std::size_t>(tables) * (80 + 62 * static_cast<std::size_t>(columns)) + 1024);
  out +=
      "-- MySQL dump 10.13  Distrib 8.0.36, for Linux (x86_64)\n"
      "--\n"
      "-- Host: localhost    Database: generated\n"
      "-- ------------------------------------------------------\n"
      "-- Server version\t8.0.36\n\n"
      "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n"
      "/*!40101 SET NAMES utf8mb4 */;\n"
      "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;\n\n";
  char line[256];
  for (int t = 1; t <= tables; ++t) {
    // %04d pads to four digits (t_0001). Past 9999 the name just grows, and it still fits the
    // 256-byte buffer.
    std::snprintf(line, sizeof line, "t_%04d", t);
    const std::string table = line;
    out += "--\n-- Table structure for table `" + table + "`\n--\n\n";
    out += "DROP TABLE IF EXISTS `" + table + "`;\n";
    out += "/*!40101 SET @saved_cs_client     = @@character_set_client */;\n";
    out += "CREATE TABLE `" + table + "` (\n";
    out += "  `id` int(11) unsigned NOT NULL AUTO_INCREMENT,\n";
    // Starts at 1 because `id` was written just above; `columns` counts `id` too, so columns = 1
    // gives a table of `id` alone.
    for (int c = 1; c < columns; ++c) {
      // Every column line ends with a comma because the PRIMARY KEY line always follows.
      out += "  `" + DumpScriptColumnName(c) + "` " + kKinds[(c - 1) % kKindCount].definition + ",";
      // Columns 7, 14, 21 and so on get a block comment after their comma, so a reader must skip
      // comments between definitions.
      if (c % 7 == 0) out += " /* filled by the nightly import */";
      out += "\n";
    }
    out += "  PRIMARY KEY (`id`)";
    // Needs columns > 2 so that column 2 (code_2, a char(12)) exists.
    if (columns > 2) out += ",\n  UNIQUE KEY `uk_" + table + "_code` (`" + DumpScriptColumnName(2) + "`)";
    // Only with five or more columns: a composite key on owner_id_3 and a 10-character prefix of
    // name_1.
    if (columns > 4) {
      out += ",\n  KEY `idx_" + table + "_owner` (`" + DumpScriptColumnName(3) + "`,`" + DumpScriptColumnName(1) +
             "`(10))";
    }
    // AUTO_INCREMENT is t * 7, so table 3 gets 21. Varying it per table keeps the closing lines
    // from all being identical.
    std::snprintf(line, sizeof line,
                  "\n) ENGINE=InnoDB AUTO_INCREMENT=%d DEFAULT CHARSET=utf8mb4 COMMENT='generated table %d';\n", t * 7,
                  t);
    out += line;
    out += "/*!40101 SET character_set_client = @saved_cs_client */;\n\n";
  }
  out += "/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;\n\n-- Dump completed\n";
  return out;
}

// WriteFile writes in binary mode and throws when the file cannot be opened, so the returned size
// is the byte count of what was written.
std::size_t WriteDumpScript(const std::string& path, int tables, int columns) {
  std::string text = DumpScript(tables, columns);
  WriteFile(path, text);
  return text.size();
}

}  // namespace testsupport
