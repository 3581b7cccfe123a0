// Open schema and the table click, with the file dialog stood in for.
#include <dirent.h>

#include <new>
#include <stdexcept>

#include <FL/Fl_Native_File_Chooser.H>

#include "SchemaFixture.h"
#include "support/SharedTestData.h"

namespace {

using Peer = CQuerrinFLTKTestPeer;
using uitest::Chooser;
using uitest::SchemaWindowTest;

// Joins the rows as key=name pairs separated by blanks, in Rows() order, e.g. "0001=customer
// 0002=orders".
std::string ShownNames(CDBTableNames* view) {
  std::string text;
  for (const auto& row : view->Rows()) text += (text.empty() ? "" : " ") + row.first + "=" + row.second;
  return text;
}

// An empty prefix always matches; a text shorter than the prefix never does.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

TEST_F(SchemaWindowTest, AsksForOneSqlFileFromVarTmp) {
  Open(shop);
  EXPECT_EQ(1, Chooser().shown);
  EXPECT_EQ(Fl_Native_File_Chooser::BROWSE_FILE, Chooser().createdWithType);
  EXPECT_EQ(Fl_Native_File_Chooser::BROWSE_FILE, Chooser().typeSet);
  EXPECT_EQ("Pick a file", Chooser().title);
  EXPECT_EQ("Text\t*.sql\ndl Files\t*.{cxx,h,c,dl}", Chooser().filter);
  EXPECT_EQ("/var/tmp", Chooser().directory);
}

// Keys count from 0001 in file order, and every table read gets a row, so "orders" appears twice
// and "Orders" once; the fields view stays empty until a click.
TEST_F(SchemaWindowTest, ListsTheTablesOfThePickedFile) {
  std::string out = Open(shop);
  EXPECT_TRUE(StartsWith(out, "PICKED: " + shop + "\n")) << out.substr(0, 200);
  EXPECT_EQ("0001=customer 0002=orders 0003=Orders 0004=orders", ShownNames(names()));
  EXPECT_EQ(4, names()->rows());
  EXPECT_TRUE(Peer::CreateCode(window.get())->active());
  EXPECT_EQ(shop, Peer::SchemaPath(window.get()));
  EXPECT_EQ(4u, Peer::Model(window.get()).m_lstTables.size());
  EXPECT_EQ(0, fields()->rows());
}

// Following Fl_Native_File_Chooser::show(), 1 means cancelled and -1 a failure reported with
// errmsg; neither may touch rows, columns, button, path or model.
TEST_F(SchemaWindowTest, CancelledOrFailedDialogChangesNothing) {
  Open(shop);
  ClickNames(2);
  struct Row {
    int result;
    const char* output;
  };
  const Row rows[] = {{1, "CANCEL\n"}, {-1, "ERROR: no display for the dialog\n"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.output);
    Chooser().result = row.result;
    Chooser().errmsg = "no display for the dialog";
    testsupport::CaptureStdout out;
    Fl_Button* open = Peer::OpenButton(window.get());
    uitest::Click(window.get(), open->x() + 5, open->y() + 5);
    EXPECT_EQ(row.output, out.Finish());
    EXPECT_EQ(4, names()->rows());
    EXPECT_EQ("x", ShownColumns());
    EXPECT_TRUE(Peer::CreateCode(window.get())->active());
    EXPECT_EQ(shop, Peer::SchemaPath(window.get()));
    EXPECT_EQ(4u, Peer::Model(window.get()).m_lstTables.size());
  }
}

// A missing file empties the model, while the views, path and button keep the previous file's
// state.
TEST_F(SchemaWindowTest, UnreadableFileEmptiesTheModelOnly) {
  Open(shop);
  ClickNames(0);
  const std::string missing = files.File("gone.sql");
  std::string out = Open(missing);
  EXPECT_TRUE(StartsWith(out, "PICKED: " + missing + "\n"));
  EXPECT_TRUE(Peer::Model(window.get()).m_lstTables.empty());
  EXPECT_EQ(4, names()->rows());
  EXPECT_EQ(5, fields()->rows());
  EXPECT_EQ(shop, Peer::SchemaPath(window.get()));
  EXPECT_TRUE(Peer::CreateCode(window.get())->active());
  // The rows now name tables the model no longer has.
  ClickNames(2);
  // The expected list is the one the row-0 click showed, so this click leaves the columns
  // unchanged.
  EXPECT_EQ("id name _typeid born data", ShownColumns());
}

// A file without tables still counts as read: the path is replaced and the rows cleared, while the
// button and columns stay.
TEST_F(SchemaWindowTest, FileWithoutTablesIsAReadWithNoRows) {
  Open(shop);
  ClickNames(2);
  const std::string empty = files.File("notes.sql");
  testsupport::WriteFile(empty, "-- nothing here\nSELECT 1;\n");
  Open(empty);
  EXPECT_EQ(0, names()->rows());
  EXPECT_TRUE(Peer::CreateCode(window.get())->active());
  EXPECT_EQ(empty, Peer::SchemaPath(window.get()));
  EXPECT_EQ("x", ShownColumns());
}

// The new file refills the names but keeps row 1 highlighted and the old columns; only a new click
// shows table b's column "two".
TEST_F(SchemaWindowTest, SecondSchemaKeepsHighlightAndColumnsUntilAClick) {
  Open(shop);
  ClickNames(1);
  const std::string other = files.File("other.sql");
  testsupport::WriteFile(other, "CREATE TABLE `a` (\n `one` int\n);\nCREATE TABLE `b` (\n `two` int\n);\n");
  Open(other);
  EXPECT_EQ("0001=a 0002=b", ShownNames(names()));
  EXPECT_EQ(1, names()->row_selected(1));
  EXPECT_EQ("second note", ShownColumns());
  ClickNames(1);
  EXPECT_EQ("two", ShownColumns());
}

// Each column maps to a name, a C type and an SQL type; varchar(45) gives char[46], date gives
// char[40], and json gets an empty C type.
TEST_F(SchemaWindowTest, ClickOnARowShowsItsTableColumns) {
  Open(shop);
  ClickNames(0);
  ASSERT_EQ(5, fields()->rows());
  const auto& rows = fields()->Rows();
  struct Row {
    const char* key;
    const char* cname;
    const char* ctype;
    const char* sqltype;
  };
  const Row expected[] = {
      {"0001", "id", "long", "int(11)"},        {"0002", "name", "char[46]", "varchar(45)"},
      {"0003", "_typeid", "long", "int(11)"},   {"0004", "born", "char[40]", "date"},
      {"0005", "data", "", "json"},
  };
  for (const Row& row : expected) {
    SCOPED_TRACE(row.key);
    ASSERT_EQ(1u, rows.count(row.key));
    EXPECT_STREQ(row.cname, rows.at(row.key).m_str_column);
    EXPECT_STREQ(row.ctype, rows.at(row.key).m_str_ctype);
    EXPECT_STREQ(row.sqltype, rows.at(row.key).m_str_typ);
  }
  EXPECT_EQ(1, names()->row_selected(0));
}

// Rows 1 and 3 are both "orders" and show the same columns; row 2, "Orders", differs only in case
// and shows its own table.
TEST_F(SchemaWindowTest, SharedNamesShowTheLaterTableAndCaseCounts) {
  Open(shop);
  ClickNames(1);
  EXPECT_EQ("second note", ShownColumns());
  ClickNames(3);
  EXPECT_EQ("second note", ShownColumns());
  ClickNames(2);
  EXPECT_EQ("x", ShownColumns());
}

// Row -1 is the column header, and row 6 lies past the last of four rows; both show the first
// table's columns while row 2 stays highlighted.
TEST_F(SchemaWindowTest, ReleaseOnHeaderOrEmptyAreaShowsTheFirstTable) {
  Open(shop);
  struct Row {
    const char* where;
    int R;
  };
  const Row rows[] = {{"column header", -1}, {"below the last row", 6}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.where);
    ClickNames(2);
    ASSERT_EQ("x", ShownColumns());
    ClickNames(row.R, 0);
    EXPECT_EQ("id name _typeid born data", ShownColumns());
    EXPECT_EQ(1, names()->row_selected(2)) << "the highlight stays";
  }
}

// Only a left press and release on one row changes the columns: other buttons, a drag across rows,
// a header resize and the arrow keys must all leave them.
TEST_F(SchemaWindowTest, OtherButtonsDragsResizesAndKeysLeaveTheColumns) {
  Open(shop);
  ClickNames(2);
  ASSERT_EQ("x", ShownColumns());

  ClickNames(0, 1, FL_RIGHT_MOUSE);
  EXPECT_EQ("x", ShownColumns()) << "right button";
  ClickNames(0, 1, FL_MIDDLE_MOUSE);
  EXPECT_EQ("x", ShownColumns()) << "middle button";

  int x0, y0, x3, y3;
  uitest::CellCentre(names(), 0, 1, &x0, &y0);
  uitest::CellCentre(names(), 3, 1, &x3, &y3);
  uitest::SendMouse(window.get(), FL_MOVE, x0, y0);
  uitest::SendMouse(window.get(), FL_PUSH, x0, y0);
  uitest::SendMouse(window.get(), FL_DRAG, x0, (y0 + y3) / 2);
  uitest::SendMouse(window.get(), FL_DRAG, x3, y3);
  uitest::SendMouse(window.get(), FL_RELEASE, x3, y3);
  uitest::Pump();
  EXPECT_EQ("x", ShownColumns()) << "press on one row, release on another";

  // Drag the border between the first two headers.
  const int width = names()->col_width(0);
  int hx, hy;
  uitest::CellCentre(names(), -1, 0, &hx, &hy);
  // The table's left edge plus its frame width plus column 0's width, minus one, is column 0's
  // last pixel, where the enabled column resizing takes the drag.
  const int border = names()->x() + Fl::box_dx(names()->box()) + width - 1;
  uitest::SendMouse(window.get(), FL_MOVE, border, hy);
  uitest::SendMouse(window.get(), FL_PUSH, border, hy);
  uitest::SendMouse(window.get(), FL_DRAG, border + 15, hy);
  uitest::SendMouse(window.get(), FL_DRAG, border + 30, hy);
  uitest::SendMouse(window.get(), FL_RELEASE, border + 30, hy);
  uitest::Pump();
  EXPECT_GT(names()->col_width(0), width) << "the column was resized";
  EXPECT_EQ("x", ShownColumns()) << "release ending a resize";

  names()->take_focus();
  uitest::PressKey(window.get(), FL_Up);
  uitest::PressKey(window.get(), FL_Down);
  uitest::Pump();
  EXPECT_EQ("x", ShownColumns()) << "keyboard";
}

// Memory running out while a schema is read: the window stays, says so, and
// keeps what it showed; the half-read model is given back.
TEST_F(SchemaWindowTest, ReadThatThrowsIsToldAndChangesNoView) {
  Open(shop);
  ClickNames(2);
  // The reader fills the model, then throws; the window must show the memory message with the
  // path, empty the model and keep the views and path.
  SetSchemaReaderForTesting([](CDbTableList& tables, const std::string& path) -> bool {
    tables.ReadDbTable(path);
    throw std::bad_alloc();
  });
  const std::string other = files.File("big.sql");
  testsupport::WriteFile(other, "CREATE TABLE `a` (\n `one` int\n);\n");
  std::string message = uitest::RunAndCloseMessageBox([&] { Open(other); });
  EXPECT_EQ("Not enough memory to read the schema file\n" + other, message);
  EXPECT_TRUE(window->shown());
  EXPECT_TRUE(Peer::Model(window.get()).m_lstTables.empty());
  EXPECT_EQ(4, names()->rows());
  EXPECT_EQ("x", ShownColumns());
  EXPECT_EQ(shop, Peer::SchemaPath(window.get()));

  // Any other exception adds its what() text on a line after the path.
  SetSchemaReaderForTesting([](CDbTableList&, const std::string&) -> bool { throw std::runtime_error("disk gone"); });
  message = uitest::RunAndCloseMessageBox([&] { Open(other); });
  EXPECT_EQ("The schema file could not be read\n" + other + "\ndisk gone", message);
  EXPECT_EQ(shop, Peer::SchemaPath(window.get()));
}

// Every .sql script in the shared data must list all its tables, in model order.
TEST_F(SchemaWindowTest, ListsEveryTableOfRealWorldScripts) {
  const std::string folder = std::string(QUERRIN_SHARED_TESTDATA) + "/schemas";
  QUERRIN_SKIP_WITHOUT_SHARED_TESTDATA(folder);
  DIR* dir = opendir(folder.c_str());
  ASSERT_NE(nullptr, dir) << folder;
  std::vector<std::string> scripts;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".sql") == 0) scripts.push_back(folder + "/" + name);
  }
  closedir(dir);
  ASSERT_FALSE(scripts.empty());
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    Open(script);
    const auto& tables = Peer::Model(window.get()).m_lstTables;
    ASSERT_EQ(static_cast<int>(tables.size()), names()->rows());
    auto shown = names()->Rows().begin();
    for (const CDbTable* table : tables) EXPECT_EQ(table->m_strName, (shown++)->second);
    if (!tables.empty()) {
      // Of tables sharing the first one's name, the last is shown.
      const CDbTable* shownTable = nullptr;
      for (const CDbTable* table : tables) {
        if (table->m_strName == tables.front()->m_strName) shownTable = table;
      }
      ClickNames(0);
      // Clicking row 0 must show the columns of the last table bearing the first table's name, as
      // the shared-name test expects.
      EXPECT_EQ(static_cast<int>(shownTable->m_lstFields.size()), fields()->rows());
    }
  }
}

}  // namespace
