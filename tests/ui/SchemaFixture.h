// A main window under test with a schema file to open.
#pragma once

#include <memory>
#include <string>

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "support/CaptureOutput.h"
#include "support/ProgramFolder.h"
#include "support/TempDir.h"

namespace uitest {

// Four tables: two named "orders" (rows 2 and 4) and one "Orders".
constexpr char kShopSchema[] = R"(-- a small shop
CREATE TABLE `customer` (
  `id` int(11) unsigned NOT NULL AUTO_INCREMENT,
  `Name` varchar(45) NOT NULL,
  `typeid` int(11),
  `born` date,
  `data` json,
  PRIMARY KEY (`id`)
);
CREATE TABLE `orders` (
  `id` int(11) NOT NULL,
  `total` decimal(10,2),
  PRIMARY KEY (`id`)
);
CREATE TABLE `Orders` (
  `x` tinyint(1)
);
CREATE TABLE `orders` (
  `second` bigint(20),
  `note` text,
  PRIMARY KEY (`second`)
);
)";

class SchemaWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestDisplay();
    window = std::make_unique<CQuerrinFLTK>("test");
    ASSERT_TRUE(WaitUntilExposed(window.get()));
    shop = files.File("shop.sql");
    testsupport::WriteFile(shop, kShopSchema);
  }
  void TearDown() override {
    SetSchemaReaderForTesting(nullptr);
    window.reset();
    Pump();
  }

  // Opens `path` through the button; returns what went to standard output.
  std::string Open(const std::string& path) {
    testsupport::CaptureStdout out;
    OpenSchema(window.get(), path);
    Pump();
    return out.Finish();
  }

  CDBTableNames* names() { return CQuerrinFLTKTestPeer::Names(window.get()); }
  CDBTableProperties* fields() { return CQuerrinFLTKTestPeer::Fields(window.get()); }

  // The C names the field view shows, joined by blanks.
  std::string ShownColumns() {
    std::string text;
    for (const auto& row : fields()->Rows()) text += (text.empty() ? "" : " ") + std::string(row.second.m_str_column);
    return text;
  }

  // Mouse events over cell (R, C) of the names view; R == -1 is the header.
  void ClickNames(int R, int C = 1, int button = FL_LEFT_MOUSE) {
    int x, y;
    CellCentre(names(), R, C, &x, &y);
    Click(window.get(), x, y, button);
    Pump();
  }

  testsupport::ProgramFolder folder;
  testsupport::TempDir files;
  std::string shop;
  std::unique_ptr<CQuerrinFLTK> window;
};

}  // namespace uitest
