// Fitting message texts to the screen, and the boxes that show them.
#include "ui/MessageBox.h"

#include <vector>

#include <FL/Enumerations.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

namespace {

// Bytes in the UTF-8 sequence that starts with `lead`; stray bytes count one.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Appends the lines `line` breaks into to `lines`, stopping once `limit`
// lines are there.
void BreakLine(const std::string& line, double maxWidth, std::size_t limit,
               const std::function<double(const std::string&)>& width, std::vector<std::string>* lines) {
  std::size_t start = 0;
  while (lines->size() < limit) {
    // The longest run of whole characters from `start` that fits.
    std::size_t fit = start;
    std::size_t blank = std::string::npos;  // last blank within the run
    std::size_t slash = std::string::npos;  // end of the run up to its last '/'
    while (fit < line.size()) {
      std::size_t next = fit + SequenceLength(static_cast<unsigned char>(line[fit]));
      if (next > line.size()) next = line.size();
      if (width(line.substr(start, next - start)) > maxWidth) break;
      if (line[fit] == ' ') blank = fit;
      // A '/' that begins a word (a path) is no place to break.
      if (line[fit] == '/' && fit > start && line[fit - 1] != ' ') slash = next;
      fit = next;
    }
    if (fit == line.size()) {
      lines->push_back(line.substr(start));
      return;
    }
    // Whichever break keeps more on this line.
    const bool atBlank = blank != std::string::npos && blank > start && (slash == std::string::npos || blank >= slash);
    if (atBlank) {
      lines->push_back(line.substr(start, blank - start));
      start = blank + 1;
    } else if (slash != std::string::npos) {
      lines->push_back(line.substr(start, slash - start));
      start = slash;
    } else {
      // Not even one character fits: it goes on a line of its own.
      if (fit == start) fit = start + SequenceLength(static_cast<unsigned char>(line[start]));
      lines->push_back(line.substr(start, fit - start));
      start = fit;
    }
    if (start >= line.size()) return;
  }
}

std::string Fitted(const std::string& text) {
  const int size = fl_message_size_ > 0 ? fl_message_size_ : FL_NORMAL_SIZE;
  fl_font(fl_message_font_, size);
  return LiteralLabelText(
      FitMessageText(text, kMessageTextMaxWidth, kMessageTextMaxLines, [](const std::string& part) {
        return fl_width(part.c_str(), static_cast<int>(part.size()));
      }));
}

}  // namespace

std::string FitMessageText(const std::string& text, double maxWidth, std::size_t maxLines,
                           const std::function<double(const std::string&)>& width) {
  if (maxLines == 0) return std::string();
  std::vector<std::string> lines;
  // One line more than may be shown tells whether anything was cut.
  const std::size_t limit = maxLines + 1;
  std::size_t begin = 0;
  while (lines.size() < limit) {
    std::size_t end = text.find('\n', begin);
    BreakLine(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin), maxWidth, limit,
              width, &lines);
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  if (lines.size() > maxLines) {
    lines.resize(maxLines - 1);
    lines.push_back("...");
  }
  std::string fitted;
  for (std::size_t i = 0; i < lines.size(); ++i) fitted += (i ? "\n" : "") + lines[i];
  return fitted;
}

std::string LiteralLabelText(const std::string& text) {
  std::string literal;
  literal.reserve(text.size());
  for (char c : text) {
    if (c == '@') literal += '@';
    literal += c;
  }
  return literal;
}

void ShowMessage(const std::string& text) { fl_message("%s", Fitted(text).c_str()); }

void ShowAlert(const std::string& text) { fl_alert("%s", Fitted(text).c_str()); }

int AskYesNo(const std::string& question) { return fl_choice("%s", fl_no, fl_yes, nullptr, Fitted(question).c_str()); }
