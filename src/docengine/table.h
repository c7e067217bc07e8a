// Table: a table of the document body, as the word-processor's table object: fit its columns, give it
// one of the table looks by number, make a cell's text bold. A handle; the document owns the table.
//
// Table looks by number (the same direct formatting opens alike in every reader):
//   0  plain: no borders, no shading
//   1  grid: single lines round the table and between all cells
//   2  lines: a rule above and below the table and under the heading row
//   3  shaded heading: grid, heading row filled dark with white text
//   4  banded: light grid, heading row and every second body row lightly filled
//   any other number: the grid look (1); a negative number is an error
#ifndef TARNBECK_DOCENGINE_TABLE_H_
#define TARNBECK_DOCENGINE_TABLE_H_

#include <pugixml.hpp>

#include <cstdint>

namespace tarnbeck::docengine {

// The options of AutoFormat, with the word-processor's defaults.
struct TableFormatOptions {
  bool borders = true;
  bool shading = true;
  bool font = true;          // bold where the look sets it
  bool color = true;         // coloured fills; grey ones when false
  bool heading_rows = true;  // the first row formatted (and repeated on every page) as a heading
  bool last_row = false;
  bool first_column = true;
  bool last_column = false;
  bool auto_fit = true;  // columns fitted to their contents
};

inline constexpr int32_t kAutoFitFixed = 0;
inline constexpr int32_t kAutoFitContent = 1;
inline constexpr int32_t kAutoFitWindow = 2;

class Table {
 public:
  // `text_width`: the width between the page margins, in twentieths of a point.
  Table(pugi::xml_node node, int32_t text_width) : node_(node), text_width_(text_width) {}

  // 0 fixed equal columns over the text width, 1 columns fitted to their contents, 2 fitted
  // contents spread over the text width. Errors: 5 for another number.
  void AutoFitBehavior(int32_t behavior);
  // Errors: 5 for a negative format.
  void AutoFormat(int32_t format, const TableFormatOptions& options = {});
  // Sets the cell's text bold (or not). Rows and columns count from 1. Errors: 5941 for a cell the
  // table does not have.
  void SetCellBold(int32_t row, int32_t column, bool bold);

  int32_t RowCount() const;
  pugi::xml_node node() const { return node_; }

  // Grid, spans and widths after rows were added: every row spans the table's widest row (its last
  // cell spans the rest), columns as the table's fit mode says.
  void LayOut();

 private:
  pugi::xml_node node_;
  int32_t text_width_;
};

}  // namespace tarnbeck::docengine

#endif  // TARNBECK_DOCENGINE_TABLE_H_
