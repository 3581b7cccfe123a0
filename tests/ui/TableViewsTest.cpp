// The two table views: rows, keys, column widths and drawing.
#include "SchemaFixture.h"
#include "support/XDisplay.h"

// After gtest: FLTK's drawing header brings the X11 macros.
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

namespace {

using uitest::SchemaWindowTest;

int HeaderWidth(const char* text) {
  fl_font(FL_HELVETICA_BOLD, 16);
  return static_cast<int>(fl_width(text) + 0.5) + 20;
}

TEST_F(SchemaWindowTest, EmptyListsLeaveHeadersSizedToTheirTexts) {
  const int untitledWidth = names()->col_width(2);
  std::map<std::string, std::string> none;
  names()->SetTableList(&none);
  std::list<CDbField*> noFields;
  fields()->SetFieldList(&noFields);

  EXPECT_EQ(0, names()->rows());
  EXPECT_EQ(0, fields()->rows());
  EXPECT_EQ(HeaderWidth("Index"), names()->col_width(0));
  EXPECT_EQ(HeaderWidth("  Table Name  "), names()->col_width(1));
  EXPECT_EQ(untitledWidth, names()->col_width(2));
  EXPECT_EQ(HeaderWidth("Index"), fields()->col_width(0));
  EXPECT_EQ(HeaderWidth("  Field Name  "), fields()->col_width(1));
  EXPECT_EQ(HeaderWidth("    C Type    "), fields()->col_width(2));
  EXPECT_EQ(HeaderWidth("    SQL Type    "), fields()->col_width(3));
}

TEST_F(SchemaWindowTest, NullListKeepsRowsAndResetsDraggedWidths) {
  std::map<std::string, std::string> tables = {{"0001", "a"}, {"0002", "b"}, {"0003", ""}};
  names()->SetTableList(&tables);
  names()->col_width(1, 300);
  names()->SetTableList(nullptr);
  EXPECT_EQ(3, names()->rows());
  EXPECT_EQ(3u, names()->Rows().size());
  EXPECT_EQ(HeaderWidth("  Table Name  "), names()->col_width(1));
  // An empty table name still takes its row.
  EXPECT_EQ("", names()->Rows().at("0003"));

  fields()->SetFieldList(nullptr);
  EXPECT_EQ(0, fields()->rows());
}

TEST_F(SchemaWindowTest, FieldViewKeepsItsOwnCopiesKeyedByPosition) {
  std::list<CDbField*> list;
  for (const char* name : {"a", "b"}) {
    CDbField* f = new CDbField();
    std::snprintf(f->m_str_column, sizeof f->m_str_column, "%s", name);
    std::snprintf(f->m_str_typ, sizeof f->m_str_typ, "json");
    list.push_back(f);
  }
  fields()->SetFieldList(&list);
  for (CDbField* f : list) delete f;
  list.clear();

  ASSERT_EQ(2, fields()->rows());
  EXPECT_STREQ("a", fields()->Rows().at("0001").m_str_column);
  EXPECT_STREQ("b", fields()->Rows().at("0002").m_str_column);
  EXPECT_STREQ("", fields()->Rows().at("0002").m_str_ctype);
  EXPECT_STREQ("json", fields()->Rows().at("0002").m_str_typ);
}

TEST_F(SchemaWindowTest, RowsFollowTheTextOrderOfTheirKeys) {
  Open(shop);
  // Five-digit keys sort among the four-digit ones: "10000" is row 2.
  std::map<std::string, std::string> tables = {
      {"0999", "customer"}, {"1000", "customer"}, {"10000", "Orders"}, {"1001", "customer"}};
  names()->SetTableList(&tables);
  ClickNames(2);
  EXPECT_EQ("x", ShownColumns());
  ClickNames(3);
  EXPECT_EQ("id name _typeid born data", ShownColumns());
}

TEST_F(SchemaWindowTest, DrawsHeadersCellsAndTheSelectedRow) {
  Open(shop);
  ClickNames(1);
  uitest::Pump();
  testsupport::WindowImage image;
  std::string error;
  ASSERT_TRUE(testsupport::CaptureWindow(uitest::TestDisplay(), uitest::WindowId(window.get()), &image, &error))
      << error;
  // Points near the right edge of the key column, clear of any text.
  int x, y;
  const int right = names()->x() + Fl::box_dx(names()->box()) + names()->col_width(0) - 4;
  uitest::CellCentre(names(), 1, 0, &x, &y);
  EXPECT_EQ(0xFFFF00u, image.Pixel(right, y)) << "selected row in yellow";
  uitest::CellCentre(names(), 0, 0, &x, &y);
  EXPECT_EQ(0xFFFFFFu, image.Pixel(right, y)) << "other rows in white";
  uitest::CellCentre(names(), -1, 0, &x, &y);
  EXPECT_EQ(0xC0C0C0u, image.Pixel(right - 2, y)) << "header in the background colour";
  // The row below the last one is not a cell: nothing is drawn there.
  uitest::CellCentre(names(), 5, 0, &x, &y);
  EXPECT_NE(0xFFFFFFu, image.Pixel(right, y));
}

// Counts the calls of the view's own callback, which it then runs.
struct CallbackProbe {
  CDBTableNames* view;
  int calls = 0;
  static void Run(Fl_Widget* widget, void* data) {
    auto* probe = static_cast<CallbackProbe*>(data);
    ++probe->calls;
    CDBTableNames::TableNamesCallback(widget, probe->view);
  }
};

TEST(TableViewAlone, IgnoresClicksOutsideTheMainWindow) {
  uitest::UseTestDisplay();
  Fl_Window window(300, 400);
  CDBTableNames* view = new CDBTableNames();
  window.end();
  view->col_header(1);
  view->cols(3);
  std::map<std::string, std::string> tables = {{"0001", "a"}};
  view->SetTableList(&tables);
  CallbackProbe probe{view};
  view->callback(&CallbackProbe::Run, &probe);
  window.show();
  uitest::Pump();
  int x, y;
  uitest::CellCentre(view, 0, 1, &x, &y);
  uitest::Click(&window, x, y);
  uitest::Pump();
  // The release reached the view's callback, which found no main window to
  // show columns in and did nothing (a view taken for one would crash here,
  // and under UBSan its wrong-type call is reported); the row is selected as
  // any click selects it.
  EXPECT_GE(probe.calls, 1);
  EXPECT_EQ(1, view->row_selected(0));
}

}  // namespace
