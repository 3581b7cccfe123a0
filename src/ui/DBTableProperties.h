// The view listing the columns of one table: C name, C type, SQL type.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include <FL/Fl_Table_Row.H>

#include "schema/DbTable.h"

class CDBTableProperties : public Fl_Table_Row {
 public:
  // A view at 9, 356, 587 x 116 labelled "Table Details", single-row
  // selection, no callback of its own. Ends its own group.
  CDBTableProperties();
  ~CDBTableProperties() override;

  // Replaces the rows with copies of the listed column records, keyed
  // "0001", "0002", ... in list order; null keeps the rows held. Either way
  // sets the row count and re-sizes the columns to their headers. The list
  // and its records stay the caller's.
  void SetFieldList(std::list<CDbField*>* fields);

  // Column widths from the header texts (bold Helvetica 16, plus 20 pixels).
  void AutoSizeColumns();

  const std::map<std::string, CDbField>& Rows() const { return m_mapRows; }

 protected:
  void draw_cell(TableContext context, int R, int C, int X, int Y, int W, int H) override;

 private:
  std::string CellText(int R, int C) const;

  std::map<std::string, CDbField> m_mapRows;
  std::vector<const std::pair<const std::string, CDbField>*> m_rowIndex;
};
