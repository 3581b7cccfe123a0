// Message boxes whose text fits the screen, shown literally.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// `text` with every line that `width` measures wider than `maxWidth` broken
// into lines that are not: at the last blank (which is dropped) or after the
// last '/' inside a word that keeps the line within, whichever comes later,
// else between two characters (never inside a UTF-8 sequence). When more than `maxLines` lines
// result, the first maxLines - 1 are kept, followed by a line "...".
// Only as much of each line is measured as can be shown, so even a line of
// megabytes costs little.
std::string FitMessageText(const std::string& text, double maxWidth, std::size_t maxLines,
                           const std::function<double(const std::string&)>& width);

// The widest text line and the most lines a message box may hold, so that
// the box stays within a 1024 x 768 screen with its button.
constexpr double kMessageTextMaxWidth = 760;
constexpr std::size_t kMessageTextMaxLines = 30;

// `text` as a widget label that FLTK draws as it stands: an '@' would begin
// a symbol (a path such as "/home/me/@work/shop.sql" lost its end), so each
// is doubled.
std::string LiteralLabelText(const std::string& text);

// FLTK's message box (fl_message), alert (fl_alert) and question
// (fl_choice with "No" and "Yes"; 1 for Yes) with `text` fitted to the message
// font. The text is shown as it stands: a '%' is no placeholder, an '@' no
// symbol.
void ShowMessage(const std::string& text);
void ShowAlert(const std::string& text);
int AskYesNo(const std::string& question);
