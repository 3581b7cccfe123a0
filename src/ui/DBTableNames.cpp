// The tables view and its row-click handling.
#include "ui/DBTableNames.h"

#include <FL/Fl.H>

#include "ui/QuerrinFLTK.h"
#include "ui/TableViewDrawing.h"

namespace {

// The third column has no header: it keeps FLTK's width and stays empty.
const char* const kHeaders[] = {"Index", "  Table Name  ", nullptr};

}  // namespace

CDBTableNames::CDBTableNames() : Fl_Table_Row(12, 19, 200, 328, "Database Tables") {
  type(Fl_Table_Row::SELECT_SINGLE);
  callback(&CDBTableNames::TableNamesCallback, this);
  end();
}

CDBTableNames::~CDBTableNames() = default;

void CDBTableNames::SetTableList(std::map<std::string, std::string>* tables) {
  if (tables != nullptr) {
    // Built aside and swapped in, so that running out of memory half-way
    // leaves the rows (and the index into them) as they were.
    std::map<std::string, std::string> copy(tables->begin(), tables->end());
    std::vector<const std::pair<const std::string, std::string>*> index;
    index.reserve(copy.size());
    for (const auto& entry : copy) index.push_back(&entry);
    m_mapRows.swap(copy);
    m_rowIndex.swap(index);
  }
  rows(static_cast<int>(m_mapRows.size()));
  AutoSizeColumns();
}

void CDBTableNames::AutoSizeColumns() {
  tableview::SizeColumnsToHeaders(this, kHeaders, 3);
  table_resized();
  redraw();
}

void CDBTableNames::TableNamesCallback(Fl_Widget*, void* userData) {
  CDBTableNames* view = static_cast<CDBTableNames*>(userData);
  // Outside the main window (a view on its own) there is nobody to show the
  // columns, so a click does nothing.
  CQuerrinFLTK* window = dynamic_cast<CQuerrinFLTK*>(view->parent());
  if (window != nullptr) view->OnTableNamesEvent(window);
}

void CDBTableNames::OnTableNamesEvent(CQuerrinFLTK* window) {
  // FLTK also calls back on releases over the header and the empty area
  // (row 0 then), which therefore show the first table as well.
  if (Fl::event() != FL_RELEASE || Fl::event_button() != FL_LEFT_MOUSE) return;
  int row = callback_row();
  if (row < 0 || row >= static_cast<int>(m_rowIndex.size())) return;
  window->ShowTableDetails(m_rowIndex[static_cast<size_t>(row)]->second);
}

void CDBTableNames::draw_cell(TableContext context, int R, int C, int X, int Y, int W, int H) {
  switch (context) {
    case CONTEXT_COL_HEADER:
      tableview::DrawColumnHeader(C >= 0 && C < 3 ? kHeaders[C] : nullptr, X, Y, W, H);
      break;
    case CONTEXT_CELL:
      tableview::DrawBodyCell(CellText(R, C).c_str(), row_selected(R) == 1, selection_color(), X, Y, W, H);
      break;
    default:
      break;
  }
}

std::string CDBTableNames::CellText(int R, int C) const {
  if (R < 0 || R >= static_cast<int>(m_rowIndex.size())) return std::string();
  const auto* row = m_rowIndex[static_cast<size_t>(R)];
  switch (C) {
    case 0:
      return row->first;
    case 1:
      return row->second;
    default:
      return std::string();
  }
}
