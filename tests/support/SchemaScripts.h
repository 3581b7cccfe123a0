// Generated MySQL schema scripts for tests and benchmarks of the schema
// reader and of what is built on its model.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// A mysqldump-style script: a dump header with versioned /*!...*/ lines,
// then per table a DROP TABLE line and CREATE TABLE `t_NNNN` with `columns`
// columns (at least 1; the first is `id` int(11) unsigned AUTO_INCREMENT),
// a PRIMARY KEY on `id`, a UNIQUE KEY and a plain KEY when there are enough
// columns, COMMENT attributes, enum columns, /* ... */ comments after some
// column commas and a closing ENGINE=... line. Deterministic: the same
// arguments give the same bytes. 2,000 tables of 25 columns are about 3 MB.
std::string DumpScript(int tables, int columns);

// Writes DumpScript(tables, columns) to `path`; returns the size in bytes.
std::size_t WriteDumpScript(const std::string& path, int tables, int columns);

// The name of column `column` (0-based) of every generated table: "id" for
// column 0, otherwise a name made from the column's type and position.
std::string DumpScriptColumnName(int column);

}  // namespace testsupport
