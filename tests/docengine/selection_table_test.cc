/*
 * Converts delimited text at a bookmark into Word tables through a document's selection, and
 * checks both the live table and the file it is saved to. The fixture writes a template from
 * paragraph XML, opens it and, after saving, reads the result back as plain text. A test selects
 * the bookmark before it inserts text, and inserts before it converts, because the conversion
 * works on what the selection covers. Borders, shading and heading rows do not show in that plain
 * text, so they are read from the table's XML node instead.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "docengine/document.h"
#include "docengine/selection.h"
#include "docengine/table.h"
#include "support/docx_fixture.h"
#include "support/error_of.h"
#include "support/temp_dir.h"
#include "tarnbeck/error.h"

namespace tarnbeck::docengine {
namespace {

using testing::DocumentXml;
using testing::Paragraph;
using testing::ReadWithPythonDocx;

class SelectionTest : public ::testing::Test {
 protected:
  std::unique_ptr<Document> Open(const std::string& body) {
    testing::WriteTemplate(template_path_, DocumentXml(body));
    return Document::FromTemplate(template_path_);
  }
  // Expectations on this text cover the saved file and not just the tree in memory. Bold text
  // comes back between asterisks.
  std::string SaveAndRead(Document& document) {
    document.SaveAs(saved_path_);
    return ReadWithPythonDocx(saved_path_);
  }

  // Must stay ahead of the two paths: members are initialised in declaration order, and both
  // initialisers call dir_.File.
  testing::TempDir dir_;
  std::string template_path_ = dir_.File("t.dotx");
  std::string saved_path_ = dir_.File("out.docx");
};

TEST_F(SelectionTest, TextBecomesTablesAndATableMadeBelowAnotherJoinsIt) {
  auto document = Open(Paragraph("Above") + Paragraph("", "Here", 1) + Paragraph("Below"));
  document->SelectBookmark(u"Here");
  Selection& selection = document->selection();
  selection.EndOf(kUnitLine);
  // The line break separates rows and the bar separates cells, so this gives one row of two cells
  // and one of three.
  selection.InsertAfter(u"a|b\r\nc|d|e");
  Table first = selection.ConvertToTable(u'|');
  EXPECT_EQ(first.RowCount(), 2);
  // Moving down reaches the empty paragraph below the table. Text converted there touches the
  // first table, so its row is added to it: 2 + 1 = 3 rows, on the same XML node.
  selection.MoveDown(kUnitLine);
  selection.EndOf(kUnitLine);
  selection.InsertAfter(u"f");
  Table joined = selection.ConvertToTable(u'|');
  EXPECT_EQ(joined.RowCount(), 3);
  EXPECT_EQ(joined.node(), first.node());
  joined.SetCellBold(3, 1, true);
  // A paragraph between two tables keeps them apart.
  selection.MoveDown(kUnitLine);
  selection.InsertParagraphBefore();
  selection.MoveDown(kUnitLine);
  selection.EndOf(kUnitLine);
  selection.InsertAfter(u"g|h");
  EXPECT_EQ(selection.ConvertToTable(u'|').RowCount(), 1);
  EXPECT_EQ(SaveAndRead(*document),
            "P:Above\nP:\nT:\n| a | b |\n| c | d | e |\n| *f* |\nP:\nT:\n| g | h |\nP:\nP:Below\n");
  EXPECT_EQ(testing::ErrorNumberOf([&] { selection.ConvertToTable(u'|'); }), err::kInvalidArgument);
  EXPECT_EQ(testing::ErrorNumberOf([&] { selection.MoveDown(4); }), err::kInvalidArgument);
  EXPECT_EQ(testing::ErrorNumberOf([&] { joined.SetCellBold(4, 1, true); }), 5941);
  // The column limit is that of the addressed row: row 1 holds only a and b, so column 3 is
  // refused although row 2 has three cells.
  EXPECT_EQ(testing::ErrorNumberOf([&] { joined.SetCellBold(1, 3, true); }), 5941);
}

TEST_F(SelectionTest, TextBeforeTheSelectionStaysAParagraphAboveTheTable) {
  auto document = Open(Paragraph("Intro: ", "Mark", 1) + Paragraph("Tail"));
  document->SelectBookmark(u"Mark");
  Selection& selection = document->selection();
  selection.EndOf(kUnitLine);
  selection.InsertAfter(u"x|y");
  selection.ConvertToTable(u'|');
  // No empty paragraph appears between "Intro: " and the table. In the test above, the bookmark's
  // paragraph had no text of its own and stayed as an empty line.
  EXPECT_EQ(SaveAndRead(*document), "P:Intro: \nT:\n| x | y |\nP:\nP:Tail\n");
}

// The table properties and the first cell's formatting of each look, as WordprocessingML.
std::string Look(pugi::xml_node table) {
  std::ostringstream out;
  // pugixml gives a null node for a missing child and accepts calls on it, so the chains here need
  // no checks. Raw format adds no whitespace, which keeps the text comparable character by
  // character.
  table.child("w:tblPr").child("w:tblBorders").print(out, "", pugi::format_raw);
  out << "\n";
  for (pugi::xml_node row : table.children("w:tr")) {
    pugi::xml_node cell = row.child("w:tc");
    out << cell.child("w:tcPr").child("w:shd").attribute("w:fill").as_string("-") << " "
        << (cell.child("w:p").child("w:r").child("w:rPr").child("w:b") ? "bold" : "plain") << " "
        << cell.child("w:p").child("w:r").child("w:rPr").child("w:color").attribute("w:val").as_string("-") << " "
        << (row.child("w:trPr").child("w:tblHeader") ? "heading" : "-") << "\n";
  }
  return out.str();
}

TEST_F(SelectionTest, TableFormatsByNumberGiveTheDocumentedLooks) {
  const std::string none = R"(<w:top w:val="nil" w:sz="0" w:space="0" w:color="auto"/><w:left w:val="nil" w:sz="0" w:space="0" w:color="auto"/><w:bottom w:val="nil" w:sz="0" w:space="0" w:color="auto"/><w:right w:val="nil" w:sz="0" w:space="0" w:color="auto"/><w:insideH w:val="nil" w:sz="0" w:space="0" w:color="auto"/><w:insideV w:val="nil" w:sz="0" w:space="0" w:color="auto"/>)";
  const std::string grid = R"(<w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/>)";
  const std::string lines = R"(<w:top w:val="single" w:sz="12" w:space="0" w:color="auto"/><w:left w:val="nil" w:sz="0" w:space="0" w:color="auto"/><w:bottom w:val="single" w:sz="12" w:space="0" w:color="auto"/><w:right w:val="nil" w:sz="0" w:space="0" w:color="auto"/><w:insideH w:val="nil" w:sz="0" w:space="0" w:color="auto"/><w:insideV w:val="nil" w:sz="0" w:space="0" w:color="auto"/>)";
  const std::string light = R"(<w:top w:val="single" w:sz="4" w:space="0" w:color="8EAADB"/><w:left w:val="single" w:sz="4" w:space="0" w:color="8EAADB"/><w:bottom w:val="single" w:sz="4" w:space="0" w:color="8EAADB"/><w:right w:val="single" w:sz="4" w:space="0" w:color="8EAADB"/><w:insideH w:val="single" w:sz="4" w:space="0" w:color="8EAADB"/><w:insideV w:val="single" w:sz="4" w:space="0" w:color="8EAADB"/>)";
  const auto borders = [](const std::string& sides) { return "<w:tblBorders>" + sides + "</w:tblBorders>\n"; };
  // In format 4 the third row, the second below the heading, carries a fill of its own. Format 17
  // is expected to look the same as format 1.
  const struct {
    int32_t format;
    std::string look;
  } cases[] = {
      {0, borders(none) + "- plain - -\n- plain - -\n- plain - -\n"},
      {1, borders(grid) + "- bold - heading\n- plain - -\n- plain - -\n"},
      {2, borders(lines) + "- bold - heading\n- plain - -\n- plain - -\n"},
      {3, borders(grid) + "1F3864 bold FFFFFF heading\n- plain - -\n- plain - -\n"},
      {4, borders(light) + "D9E2F3 bold - heading\n- plain - -\nF2F6FC plain - -\n"},
      {17, borders(grid) + "- bold - heading\n- plain - -\n- plain - -\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    auto document = Open(Paragraph("", "T", 1));
    document->SelectBookmark(u"T");
    Selection& selection = document->selection();
    // The text ends in a line break, yet three rows are expected: the final break adds no empty
    // row.
    selection.InsertAfter(u"Name|Value\r\nA|1\r\nB|2\r\n");
    Table table = selection.ConvertToTable(u'|');
    TableFormatOptions options;
    // Look reads just the first cell of each row, so with this option off its result depends on
    // the row's place alone.
    options.first_column = false;
    table.AutoFormat(c.format, options);
    EXPECT_EQ(Look(table.node()), c.look);
    // This also covers the second column, which Look skips: both heading cells are bold in every
    // format but 0.
    EXPECT_EQ(SaveAndRead(*document), c.format == 0 ? "P:\nT:\n| Name | Value |\n| A | 1 |\n| B | 2 |\nP:\n"
                                                    : "P:\nT:\n| *Name* | *Value* |\n| A | 1 |\n| B | 2 |\nP:\n");
    EXPECT_EQ(testing::ErrorNumberOf([&] { table.AutoFormat(-1); }), err::kInvalidArgument);
  }
}

}  // namespace
}  // namespace tarnbeck::docengine
