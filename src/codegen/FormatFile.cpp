// Console-style driver around Artistic Style's formatter for one file or pattern.
#include "codegen/FormatFile.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include <boost/filesystem.hpp>

#include "codegen/Utf16Text.h"
#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"

// The library's text-in, text-out entry point. Debian's astyle.h declares the
// formatter classes only, so the C interface is declared here as the library
// exports it.
extern "C" {
typedef void (*AStyleErrorHandler)(int errorNumber, const char* errorMessage);
typedef char* (*AStyleMemoryAlloc)(unsigned long memoryNeeded);
char* AStyleMain(const char* sourceIn, const char* options, AStyleErrorHandler errorHandler,
                 AStyleMemoryAlloc memoryAlloc);
}

namespace fs = boost::filesystem;

namespace {

// Set by the error handler during one AStyleMain call; calls are never
// concurrent, the process locale being shared anyway.
std::string g_formatterErrors;

// Called from inside AStyleMain, a C interface: nothing may unwind through
// it. A message that cannot be kept (memory ran out) is told as lost.
bool g_formatterErrorLost = false;

void CollectFormatterError(int errorNumber, const char* errorMessage) noexcept {
  try {
    g_formatterErrors += "Artistic Style error " + std::to_string(errorNumber) + ": " +
                         (errorMessage ? errorMessage : "") + "\n";
  } catch (...) {
    g_formatterErrorLost = true;
  }
}

char* AllocateFormatterText(unsigned long size) { return new (std::nothrow) char[size]; }

struct FormatterTextDeleter {
  void operator()(char* text) const { delete[] text; }
};

// Reports a failure the way the library's console does; the caller then
// abandons the rest of the call.
void ReportFailure(const std::string& why, const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s %s\n", why.c_str(), what.c_str());
  std::fprintf(stderr, "Artistic Style has terminated\n\n");
  std::fflush(stderr);
}

void PrintResult(const char* format, const std::string& name) {
  std::printf(format, name.c_str());
  std::fflush(stdout);
}

// '*' matches any run of characters, '?' any one character; case counts.
bool MatchesPattern(const char* wild, const char* name) {
  const char* starWild = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*wild == '*') {
      starWild = ++wild;
      starName = name;
      if (!*wild) return true;
    } else if (*wild == '?' || *wild == *name) {
      ++wild;
      ++name;
    } else if (starWild) {
      wild = starWild;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*wild == '*') ++wild;
  return !*wild;
}

bool IsRegularFile(const std::string& path) {
  boost::system::error_code ec;
  return fs::is_regular_file(fs::status(path, ec));
}

enum class LineEnd { CrLf, Lf, Cr };

// The line end that most lines of `text` use, ties going to CR LF, then LF.
LineEnd PredominantLineEnd(const std::string& text, bool* mixed) {
  size_t crlf = 0, lf = 0, cr = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++crlf;
        ++i;
      } else {
        ++cr;
      }
    } else if (text[i] == '\n') {
      ++lf;
    }
  }
  *mixed = (crlf != 0) + (lf != 0) + (cr != 0) > 1;
  if (crlf >= lf) return crlf >= cr ? LineEnd::CrLf : LineEnd::Cr;
  return lf >= cr ? LineEnd::Lf : LineEnd::Cr;
}

std::string WithLineEnds(const std::string& text, LineEnd end) {
  const char* eol = end == LineEnd::CrLf ? "\r\n" : end == LineEnd::Lf ? "\n" : "\r";
  std::string result;
  result.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      result += eol;
    } else if (text[i] == '\n') {
      result += eol;
    } else {
      result += text[i];
    }
  }
  return result;
}

// Whether `formatted` holds every character of `text` other than white
// space, each as often. Artistic Style's default options change white space
// only (a line comment may trade places with a closing brace); its output
// stream swallows a failed allocation and hands back the text cut short,
// which this catches before it replaces the file.
bool KeepsEveryCharacter(const std::string& text, const std::string& formatted) {
  long difference[256] = {};
  auto count = [&](const std::string& s, long step) {
    for (unsigned char c : s) {
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') difference[c] += step;
    }
  };
  count(text, 1);
  count(formatted, -1);
  return std::all_of(std::begin(difference), std::end(difference), [](long d) { return d == 0; });
}

bool EndsWith(const std::string& text, const char* suffix) {
  std::string s(suffix);
  return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// Formats one regular file; false when a failure was reported.
bool FormatOneFile(const std::string& path, const std::string& displayName) {
  // Opened without blocking and only as a regular file: a FIFO or device
  // swapped in since the folder was looked at must not hold the call. The
  // file stays open: the backup is made from it, and it is replaced only
  // while it is still the file read.
  platform::FileAsRead file;
  std::string error;
  switch (file.Read(path, &error)) {
    case platform::OpenRegular::kOpened:
      break;
    case platform::OpenRegular::kMissing:
    case platform::OpenRegular::kNotRegular:
      ReportFailure("Cannot open file", path + " (" + error + ")");
      return false;
    case platform::OpenRegular::kFailed:
      ReportFailure("Cannot read file", path + " (" + error + ")");
      return false;
  }
  const std::string& original = file.bytes();

  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(original.data());
  if (original.size() >= 4 && ((bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0xFE && bytes[3] == 0xFF) ||
                               (bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0 && bytes[3] == 0))) {
    ReportFailure("Cannot process UTF-32 encoding", path);
    return false;
  }
  const bool utf16 =
      original.size() >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE));
  const bool bigEndian = utf16 && bytes[0] == 0xFE;
  if (utf16 && original.size() % 2 != 0) {
    ReportFailure("Cannot process UTF-16 encoding with an odd number of bytes", path);
    return false;
  }
  const std::string text = utf16 ? Utf16ToUtf8(original, bigEndian) : original;
  // The formatter takes zero-terminated text: a NUL character (binary
  // content) would cut the file short when it is written back.
  if (text.find('\0') != std::string::npos) {
    ReportFailure("Cannot process a file holding NUL bytes", path);
    return false;
  }

  // The console picks the language by suffix; everything else stays default.
  const char* options = EndsWith(path, ".java") ? "mode=java" : EndsWith(path, ".cs") ? "mode=cs" : "mode=c";
  g_formatterErrors.clear();
  g_formatterErrorLost = false;
  std::unique_ptr<char, FormatterTextDeleter> formattedText(
      AStyleMain(text.c_str(), options, CollectFormatterError, AllocateFormatterText));
  if (!formattedText) {
    ReportFailure(!g_formatterErrors.empty() ? g_formatterErrors
                  : g_formatterErrorLost     ? "Cannot format file (its message was lost: out of memory)"
                                             : "Cannot format file",
                  path);
    return false;
  }
  std::string formatted(formattedText.get());
  if (!KeepsEveryCharacter(text, formatted)) {
    ReportFailure("Cannot format file", path + " (the formatted text came back incomplete: out of memory?)");
    return false;
  }

  // The formatter follows the majority line end as it reads; a file with
  // mixed line ends gets the one that wins over the whole file.
  bool mixed = false;
  LineEnd predominant = PredominantLineEnd(text, &mixed);
  if (mixed) formatted = WithLineEnds(formatted, predominant);
  if (utf16) formatted = Utf8ToUtf16(formatted, bigEndian);

  if (formatted == original) {
    PrintResult("Unchanged  %s\n", displayName);
    return true;
  }

  // The backup holds exactly the text read, and the new text replaces the
  // file only while it is still that file, with its owner, group, access
  // list and rights: another call formatting the same file at the same time
  // can neither lose the original nor be overwritten.
  switch (file.ReplaceKeepingBackup(formatted, path + ".orig", &error)) {
    case platform::FileAsRead::Outcome::kReplaced:
      break;
    case platform::FileAsRead::Outcome::kNotWritten:
    case platform::FileAsRead::Outcome::kChanged:  // the error says that it changed
      ReportFailure("Cannot write output file", path + " (" + error + ")");
      return false;
    case platform::FileAsRead::Outcome::kBackupFailed:
      ReportFailure("Cannot create backup file", path + ".orig (" + error + ")");
      return false;
  }
  PrintResult("Formatted  %s\n", displayName);
  return true;
}

void UseUserLocale() {
  if (std::setlocale(LC_ALL, "") == nullptr) {
    std::fprintf(stderr, "\n%s\n\n", "Cannot set native locale, reverting to English");
    std::fflush(stderr);
  }
}

}  // namespace

void FormatSourceFile(std::string filePath) {
  UseUserLocale();

  std::string folder;
  std::string name;
  size_t separator = filePath.find_last_of('/');
  if (separator == std::string::npos) {
    boost::system::error_code ec;
    folder = fs::current_path(ec).string();
    name = filePath;
  } else {
    folder = filePath.substr(0, separator);
    name = filePath.substr(separator + 1);
  }
  if (name.empty()) {
    ReportFailure("Missing filename in", filePath);
    return;
  }

  const bool isPattern = name.find_first_of("*?") != std::string::npos;
  std::vector<std::string> names;
  if (isPattern) {
    boost::system::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? "/" : folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::string entry = it->path().filename().string();
      if (entry[0] == '.' || !MatchesPattern(name.c_str(), entry.c_str())) continue;
      if (IsRegularFile(folder + "/" + entry)) names.push_back(entry);
    }
    std::sort(names.begin(), names.end());
  } else if (IsRegularFile(folder + "/" + name)) {
    names.push_back(name);
  }
  if (names.empty()) {
    ReportFailure("No file to process", filePath);
    return;
  }

  if (isPattern) PrintResult("%s\n", std::string(60, '-'));
  for (const std::string& entry : names) {
    const std::string path = folder + "/" + entry;
    if (!FormatOneFile(path, isPattern ? entry : path)) return;
  }
}

namespace {

// Builds no strings: memory may be what ran out.
void ReportAbandoned(const char* filePath, const char* why) {
  std::fflush(stdout);
  std::fprintf(stderr, "Cannot format file %s (%s)\nArtistic Style has terminated\n\n", filePath, why);
  std::fflush(stderr);
}

}  // namespace

extern "C" void Format_File(const char* filePath) {
  if (filePath == nullptr) {
    ReportFailure("Missing filename in", "(null)");
    return;
  }
  // The caller is C: nothing may unwind into it. Every step before the final
  // rename leaves the file as it was, so a failure here leaves it untouched.
  try {
    FormatSourceFile(std::string(filePath));
  } catch (const std::bad_alloc&) {
    ReportAbandoned(filePath, "out of memory");
  } catch (const std::exception& e) {
    ReportAbandoned(filePath, e.what());
  } catch (...) {
    ReportAbandoned(filePath, "unexpected failure");
  }
}
