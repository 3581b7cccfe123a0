// Whole-file replacement that never leaves a half-written file behind.
#pragma once

#include <string>

namespace platform {

// Writes `bytes` to a new temporary file in the folder of `path`, flushes it
// to disk and renames it over `path`. On any failure the temporary file is
// removed, `path` keeps its earlier content (or stays missing), `*error` (when
// given) receives a description and the result is false. The folder is never
// created.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace platform
