// Private-profile files read whole, changed in memory and replaced atomically.
#include "platform/ProfileFile.h"

#include <algorithm>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"

namespace platform {
namespace {

const char kBom[] = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Names and values are C texts on the original platform: a zero byte ends them.
std::string CText(const std::string& text) { return text.substr(0, text.find('\0')); }

// ASCII letters only, whatever locale the process runs in.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

enum class LineKind { kOther, kSection, kValue };

struct Line {
  size_t begin = 0;       // first byte of the line in the text
  size_t end = 0;         // end of its content (before any CR LF / LF)
  size_t next = 0;        // first byte of the following line
  LineKind kind = LineKind::kOther;
  std::string name;       // section or key name, trimmed
  size_t equals = 0;      // position of the '=' of a value line
};

std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  size_t at = 0;
  while (at < text.size()) {
    Line line;
    line.begin = at;
    size_t lf = text.find('\n', at);
    line.next = lf == std::string::npos ? text.size() : lf + 1;
    line.end = lf == std::string::npos ? text.size() : lf;
    if (line.end > line.begin && text[line.end - 1] == '\r') --line.end;
    at = line.next;

    size_t start = line.begin;
    if (line.begin == 0 && text.compare(0, 3, kBom) == 0) start = std::min<size_t>(3, line.end);
    while (start < line.end && IsBlank(text[start])) ++start;
    if (start < line.end && text[start] == '[') {
      size_t close = text.find(']', start + 1);
      if (close == std::string::npos || close > line.end) close = line.end;
      line.kind = LineKind::kSection;
      line.name = Trim(text.substr(start + 1, close - start - 1));
    } else if (start < line.end && text[start] != ';' && text[start] != '#') {
      size_t equals = text.find('=', start);
      if (equals != std::string::npos && equals < line.end) {
        line.kind = LineKind::kValue;
        line.equals = equals;
        line.name = Trim(text.substr(start, equals - start));
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Index of the first header of `section`, or lines.size().
size_t FindSection(const std::vector<Line>& lines, const std::string& section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::kSection && SameName(lines[i].name, section)) return i;
  }
  return lines.size();
}

std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The text written after '=': one line, quoted when reading would change it.
std::string StoredValue(const std::string& value) {
  std::string out;
  out.reserve(value.size() + 2);
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\r' || c == '\n') {
      out += ' ';
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  bool blankAtEnd = !out.empty() && (IsBlank(out.front()) || IsBlank(out.back()));
  bool quoted = out.size() >= 2 && (out[0] == '"' || out[0] == '\'') && out.back() == out[0];
  if (blankAtEnd || quoted) out = '"' + out + '"';
  return out;
}

// What ends an unterminated last line (the text before `at`) so that it
// reads as it did. The reader already takes a CR there for the line's end;
// adding a whole line end after it would make that CR part of the line.
std::string EndOfLastLine(const std::string& text, size_t at, const std::string& newline) {
  return at > 0 && text[at - 1] == '\r' ? "\n" : newline;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

bool CheckNames(const std::string& section, const std::string& key, std::string* error) {
  if (section.find_first_of("\r\n]") != std::string::npos)
    return Fail(error, "section name '" + section + "' cannot be stored (line break or ']')");
  if (key.empty()) return Fail(error, "empty key name");
  if (key.find_first_of("\r\n=") != std::string::npos || key[0] == '[' || key[0] == ';' || key[0] == '#')
    return Fail(error, "key name '" + key + "' cannot be stored");
  return true;
}

enum class ReadResult { kRead, kNoFile, kFailed };

ReadResult ReadWholeFile(const std::string& path, std::string* text, std::string* error) {
  // A FIFO or device in the file's place is a file that cannot be read, never a wait.
  switch (ReadRegularFile(path, text, error)) {
    case OpenRegular::kOpened:
      return ReadResult::kRead;
    case OpenRegular::kMissing:
      return ReadResult::kNoFile;
    case OpenRegular::kNotRegular:
    case OpenRegular::kFailed:
      break;
  }
  return ReadResult::kFailed;
}

}  // namespace

bool FindProfileValue(const std::string& text, const std::string& section, const std::string& key,
                      std::string* value) {
  const std::string sectionName = Trim(CText(section));
  const std::string keyName = Trim(CText(key));
  if (keyName.empty()) return false;
  std::vector<Line> lines = SplitLines(text);
  for (size_t i = FindSection(lines, sectionName) + 1; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::kSection) break;
    if (lines[i].kind == LineKind::kValue && SameName(lines[i].name, keyName)) {
      *value = Unquote(Trim(text.substr(lines[i].equals + 1, lines[i].end - lines[i].equals - 1)));
      return true;
    }
  }
  return false;
}

bool UpdateProfileText(std::string* text, const std::string& section, const std::string& key,
                       const std::string& value, std::string* error) {
  const std::string sectionName = Trim(CText(section));
  const std::string keyName = Trim(CText(key));
  if (!CheckNames(sectionName, keyName, error)) return false;
  const std::string stored = StoredValue(CText(value));

  size_t firstLf = text->find('\n');
  const std::string newline = firstLf != std::string::npos && firstLf > 0 && (*text)[firstLf - 1] == '\r' ? "\r\n" : "\n";

  std::vector<Line> lines = SplitLines(*text);
  size_t header = FindSection(lines, sectionName);
  if (header == lines.size()) {
    if (!text->empty() && text->back() != '\n') *text += EndOfLastLine(*text, text->size(), newline);
    *text += '[' + sectionName + ']' + newline + keyName + '=' + stored + newline;
    return true;
  }
  size_t last = header;  // the line after which a new key goes
  for (size_t i = header + 1; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::kSection) break;
    if (lines[i].kind != LineKind::kValue) continue;
    if (SameName(lines[i].name, keyName)) {
      // Keep the key as it was spelt, replace only what follows the '='.
      text->replace(lines[i].equals + 1, lines[i].end - lines[i].equals - 1, stored);
      return true;
    }
    last = i;
  }
  const Line& after = lines[last];
  std::string insert = keyName + '=' + stored + newline;
  if ((*text)[after.next - 1] != '\n') insert = EndOfLastLine(*text, after.next, newline) + insert;
  text->insert(after.next, insert);
  return true;
}

ProfileRead ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key, std::string* value) {
  std::string text;
  switch (ReadWholeFile(path, &text, nullptr)) {
    case ReadResult::kNoFile:
      return ProfileRead::kNoFile;
    case ReadResult::kFailed:
      return ProfileRead::kMissing;
    case ReadResult::kRead:
      break;
  }
  return FindProfileValue(text, section, key, value) ? ProfileRead::kFound : ProfileRead::kMissing;
}

bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value, std::string* error) {
  std::string text;
  // A file that exists but cannot be read must not be replaced by one that
  // holds only the new value.
  if (ReadWholeFile(path, &text, error) == ReadResult::kFailed) return false;
  if (!UpdateProfileText(&text, section, key, value, error)) return false;
  return ReplaceFileAtomically(path, text, error);
}

}  // namespace platform
