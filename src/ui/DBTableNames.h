// The view listing the tables of the opened schema, one row per table.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <FL/Fl_Table_Row.H>

class CQuerrinFLTK;

class CDBTableNames : public Fl_Table_Row {
 public:
  // A view at 12, 19, 200 x 328 labelled "Database Tables", single-row
  // selection, with TableNamesCallback registered (the view as user data).
  // Ends its own group, so later widgets join the enclosing one.
  CDBTableNames();
  ~CDBTableNames() override;

  // Replaces the rows with a copy of `tables` (row key -> table name); null
  // keeps the rows held. Either way sets the row count and re-sizes the
  // columns to their headers.
  void SetTableList(std::map<std::string, std::string>* tables);

  // Column widths from the header texts (bold Helvetica 16, plus 20 pixels).
  void AutoSizeColumns();

  // The widget callback: hands the click to OnTableNamesEvent with the
  // view's parent, the main window, when there is one.
  static void TableNamesCallback(Fl_Widget* widget, void* userData);

  // On a left-button release whose callback row holds a table, asks the
  // window to show that table's columns.
  void OnTableNamesEvent(CQuerrinFLTK* window);

  // The rows held, keyed by their row key (row R is the R-th in key order).
  const std::map<std::string, std::string>& Rows() const { return m_mapRows; }

 protected:
  void draw_cell(TableContext context, int R, int C, int X, int Y, int W, int H) override;

 private:
  std::string CellText(int R, int C) const;

  std::map<std::string, std::string> m_mapRows;
  // Row R's map entry, so drawing a cell does not walk the map.
  std::vector<const std::pair<const std::string, std::string>*> m_rowIndex;
};
