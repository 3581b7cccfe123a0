// Drawing and column sizing shared by the two schema table views.
#pragma once

#include <string>

#include <FL/Fl_Table.H>

namespace tableview {

// Sizes every column that has a header text to that text's width in bold
// Helvetica 16 plus 20 pixels; columns whose header is null keep their width.
// Leaves the current font at Helvetica 16. The caller re-lays and redraws.
void SizeColumnsToHeaders(Fl_Table* table, const char* const* headers, int headerCount);

// Draws a column header: a thin raised box in the background colour with the
// header text (when there is one) in bold Helvetica 16, symbols off.
void DrawColumnHeader(const char* header, int X, int Y, int W, int H);

// Draws a body cell: yellow-or-white fill by selection, the text in Helvetica
// 16 with FLTK symbols on, and a one-pixel light frame.
void DrawBodyCell(const char* text, bool selected, Fl_Color selection, int X, int Y, int W, int H);

}  // namespace tableview

namespace tableview {

// The row key of the 1-based position `n`: at least four digits with leading
// zeros ("0001", "0042", "10000"). Keys sort as text.
std::string RowKey(int n);

}  // namespace tableview
