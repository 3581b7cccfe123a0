// Shared drawing of the schema table views.
#include "ui/TableViewDrawing.h"

#include <cstdio>

#include <FL/fl_draw.H>

namespace tableview {

void SizeColumnsToHeaders(Fl_Table* table, const char* const* headers, int headerCount) {
  // fl_measure sizes text in the current font, so the bold header font is set before the loop; a
  // header measuring 64 pixels wide gets a column of 84.
  fl_font(FL_HELVETICA_BOLD, 16);
  for (int c = 0; c < headerCount; ++c) {
    if (headers[c] == nullptr) continue;
    int w = 0;
    int h = 0;
    // The final 0 turns FLTK symbols off, so an '@' is measured as plain text, just as
    // DrawColumnHeader draws it.
    fl_measure(headers[c], w, h, 0);
    table->col_width(c, w + 20);
  }
  fl_font(FL_HELVETICA, 16);
}

void DrawColumnHeader(const char* header, int X, int Y, int W, int H) {
  // The clip keeps a long header from painting into the next column's cells.
  fl_push_clip(X, Y, W, H);
  fl_draw_box(FL_THIN_UP_BOX, X, Y, W, H, FL_BACKGROUND_COLOR);
  if (header != nullptr) {
    fl_font(FL_HELVETICA_BOLD, 16);
    fl_color(FL_BLACK);
    fl_draw(header, X + 2, Y, W, H, FL_ALIGN_LEFT, nullptr, 0);
  }
  fl_pop_clip();
}

void DrawBodyCell(const char* text, bool selected, Fl_Color selection, int X, int Y, int W, int H) {
  fl_push_clip(X, Y, W, H);
  fl_color(selected ? selection : FL_WHITE);
  fl_rectf(X, Y, W, H);
  fl_font(FL_HELVETICA, 16);
  fl_color(FL_BLACK);
  fl_draw(text, X + 2, Y, W, H, FL_ALIGN_LEFT, nullptr, 1);
  fl_color(FL_LIGHT2);
  fl_rect(X, Y, W, H);
  fl_pop_clip();
}

}  // namespace tableview

namespace tableview {

std::string RowKey(int n) {
  // Sixteen bytes hold any int, even the eleven characters of "-2147483648" plus the terminator.
  char key[16];
  // "%.4d": the same text as "%0.4d", whose '0' flag printf ignores beside
  // a precision.
  std::snprintf(key, sizeof key, "%.4d", n);
  return key;
}

}  // namespace tableview
