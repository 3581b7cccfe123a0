// Message texts broken into lines that fit the screen.
#include "ui/MessageBox.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "UiTestSupport.h"

// After gtest: FLTK's drawing header brings the X11 macros.
#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

namespace {

// Ten units a character (a UTF-8 sequence counts one), so a line of up to
// `maxWidth` / 10 characters fits.
double Width(const std::string& text) {
  double width = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) width += 10;
  }
  return width;
}

TEST(FitMessageTextTest, BreaksLongLinesAtBlanksAfterSlashesOrAnywhere) {
  struct {
    const char* name;
    std::string text;
    double maxWidth;
    std::size_t maxLines;
    std::string fitted;
  } rows[] = {
      {"short lines stay", "one\ntwo three", 100, 5, "one\ntwo three"},
      {"empty lines stay", "a\n\nb\n", 100, 5, "a\n\nb\n"},
      {"at the last blank that fits, which goes", "the quick brown fox", 100, 5, "the quick\nbrown fox"},
      {"a path after its last '/' that fits", "/usr/local/lib/querrin", 100, 5, "/usr/\nlocal/lib/\nquerrin"},
      {"the later of blank and '/'", "open /a/bc/defgh", 100, 5, "open /a/\nbc/defgh"},
      {"not after a '/' that begins a path", "open /abcdefghijkl", 100, 5, "open\n/abcdefghi\njkl"},
      {"no break: between characters", "abcdefghijklmnopqrstuvwxyz", 100, 5, "abcdefghij\nklmnopqrst\nuvwxyz"},
      {"never inside a character", "\xC3\xA4\xC3\xB6\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", 20, 5,
       "\xC3\xA4\xC3\xB6\n\xC3\xBC\xE2\x82\xAC\n\xF0\x9F\x98\x80"},
      {"a character wider than a line stands alone", "abc", 5, 5, "a\nb\nc"},
      {"too many lines end in ...", "1\n2\n3\n4\n5\n6", 100, 4, "1\n2\n3\n..."},
      {"exactly as many lines as allowed", "1\n2\n3\n4", 100, 4, "1\n2\n3\n4"},
      {"broken lines count too", "abcdefghijklmnopqrstuvwxyz", 100, 2, "abcdefghij\n..."},
      {"a '%' is text", "100% of %s", 100, 5, "100% of %s"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.fitted, FitMessageText(row.text, row.maxWidth, row.maxLines, Width));
  }
}

TEST(FitMessageTextTest, AHugeLineCostsOnlyWhatIsShown) {
  const std::string huge(8 << 20, 'x');
  std::size_t measured = 0;
  const std::string fitted = FitMessageText("title\n" + huge, 760, 30, [&](const std::string& part) {
    measured += part.size();
    return Width(part);
  });
  EXPECT_EQ(0u, fitted.find("title\nxxxxxxxxxx"));
  EXPECT_EQ(30u, static_cast<std::size_t>(std::count(fitted.begin(), fitted.end(), '\n')) + 1);
  EXPECT_LT(measured, 1000000u);
}

// FLTK reads an '@' in a label as the start of a symbol and drops the text
// after it; the box shows the text as it stands.
TEST(LiteralLabelTextTest, FltkDrawsTheTextAsItStands) {
  uitest::UseTestDisplay();
  fl_font(FL_HELVETICA, 14);
  for (const std::string text : {"/home/me/@work/shop.sql", "a@@b", "@", "mail@example.org", "no at sign"}) {
    SCOPED_TRACE(text);
    int w = 0, h = 0;
    fl_measure(LiteralLabelText(text).c_str(), w, h, 1);
    EXPECT_EQ(static_cast<int>(fl_width(text.c_str(), static_cast<int>(text.size())) + 0.5), w);
  }
  EXPECT_EQ("x@@y@@@@", LiteralLabelText("x@y@@"));
}

}  // namespace
