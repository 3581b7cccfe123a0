// The columns view of one table.
#include "ui/DBTableProperties.h"

#include "ui/TableViewDrawing.h"

namespace {

// The blanks around the names count toward each header's width, so they widen the columns that
// SizeColumnsToHeaders sets.
const char* const kHeaders[] = {"Index", "  Field Name  ", "    C Type    ", "    SQL Type    "};

}  // namespace

CDBTableProperties::CDBTableProperties() : Fl_Table_Row(9, 356, 587, 116, "Table Details") {
  type(Fl_Table_Row::SELECT_SINGLE);
  end();
}

CDBTableProperties::~CDBTableProperties() = default;

void CDBTableProperties::SetFieldList(std::list<CDbField*>* fields) {
  if (fields != nullptr) {
    // Built aside and swapped in: all rows or none change.
    std::map<std::string, CDbField> copy;
    // Keys count from 1 in list order, so the first field is keyed "0001".
    int counter = 1;
    for (const CDbField* field : *fields) copy.emplace(tableview::RowKey(counter++), *field);
    // The index points at the nodes of `copy`; swapping maps keeps nodes in place, so after both
    // swaps the pointers refer to entries of m_mapRows.
    std::vector<const std::pair<const std::string, CDbField>*> index;
    index.reserve(copy.size());
    for (const auto& entry : copy) index.push_back(&entry);
    m_mapRows.swap(copy);
    m_rowIndex.swap(index);
  }
  // Runs for a null list too, so the row count and widths are refreshed from the rows already
  // held.
  rows(static_cast<int>(m_mapRows.size()));
  AutoSizeColumns();
}

void CDBTableProperties::AutoSizeColumns() {
  tableview::SizeColumnsToHeaders(this, kHeaders, 4);
  table_resized();
  redraw();
}

void CDBTableProperties::draw_cell(TableContext context, int R, int C, int X, int Y, int W, int H) {
  switch (context) {
    case CONTEXT_COL_HEADER:
      // A column past the fourth gets a null header text.
      tableview::DrawColumnHeader(C >= 0 && C < 4 ? kHeaders[C] : nullptr, X, Y, W, H);
      break;
    case CONTEXT_CELL:
      tableview::DrawBodyCell(CellText(R, C).c_str(), row_selected(R) == 1, selection_color(), X, Y, W, H);
      break;
    default:
      break;
  }
}

std::string CDBTableProperties::CellText(int R, int C) const {
  // A row outside the index gives an empty cell rather than reading past the vector.
  if (R < 0 || R >= static_cast<int>(m_rowIndex.size())) return std::string();
  const auto* row = m_rowIndex[static_cast<size_t>(R)];
  switch (C) {
    case 0:
      return row->first;
    case 1:
      return row->second.m_str_column;
    case 2:
      return row->second.m_str_ctype;
    case 3:
      return row->second.m_str_typ;
    default:
      return std::string();
  }
}
