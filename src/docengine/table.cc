/*
 * Rewrites a w:tbl element in place so that its look and column widths stand in the document as
 * direct formatting. The fit mode is kept in the table itself, as the type of w:tblW:
 * AutoFitBehavior stores it and then calls LayOut, which reads it back to choose the widths.
 * AutoFormat sets borders, fills and bold in turn and, when asked, ends with a fit to contents.
 * LayOut rebuilds the grid from the rows it finds, so it has to run again after rows or cells are
 * added.
 */
#include "docengine/table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "docengine/wordml.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::docengine {
namespace {

using wordml::OrderedChild;

constexpr int32_t kMissingMember = 5941;  // the requested member of the collection does not exist
// An estimate of a character's width and of a cell's left and right margins, in twips: enough for
// fitted columns to look fitted in readers that take the stored widths as they are.
constexpr int32_t kCharWidth = 110;
constexpr int32_t kCellPadding = 230;
// An empty cell would come to 230 and a single character to 340, so both are raised to this floor;
// two characters make 450 and pass it.
constexpr int32_t kMinColumn = 400;

// Takes only direct children, so rows and cells of a table nested in a cell stay out of the
// result.
std::vector<pugi::xml_node> Elements(pugi::xml_node parent, const char* name) {
  std::vector<pugi::xml_node> found;
  for (pugi::xml_node child : parent.children(name)) found.push_back(child);
  return found;
}

pugi::xml_node TableProperties(pugi::xml_node table) {
  pugi::xml_node properties = table.child("w:tblPr");
  return properties ? properties : table.prepend_child("w:tblPr");
}

pugi::xml_node CellProperties(pugi::xml_node cell) {
  pugi::xml_node properties = cell.child("w:tcPr");
  return properties ? properties : cell.prepend_child("w:tcPr");
}

// Overwrites an attribute that is already there, so repeated formatting does not leave it twice on
// a node.
void SetAttribute(pugi::xml_node node, const char* name, const std::string& value) {
  pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) attribute = node.append_attribute(name);
  attribute.set_value(value.c_str());
}

void SetWidth(pugi::xml_node node, int32_t width, const char* type) {
  SetAttribute(node, "w:w", std::to_string(width));
  SetAttribute(node, "w:type", type);
}

// Each run under `node` and each paragraph mark there, with run properties `name` set to `value`
// (an empty value: a switch such as w:b) or removed (when `set` is false).
void SetRunProperty(pugi::xml_node node, const char* name, bool set, const std::string& value = {}) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view child_name = child.name();
    if (child_name == "w:r" || child_name == "w:pPr") {
      pugi::xml_node properties = child.child("w:rPr");
      if (!properties) {
        if (!set) continue;
        // A run's properties have to be its first child, while a paragraph mark's follow the
        // paragraph's other settings.
        properties = child_name == "w:r" ? child.prepend_child("w:rPr") : child.append_child("w:rPr");
      }
      if (!set) {
        properties.remove_child(name);
        continue;
      }
      pugi::xml_node property = OrderedChild(properties, name, wordml::kRunPropertyOrder);
      if (!value.empty()) SetAttribute(property, "w:val", value);
    } else if (child_name != "w:rPr" && child_name != "w:tcPr" && child_name != "w:tblPr") {
      SetRunProperty(child, name, set, value);
    }
  }
}

void SetFill(pugi::xml_node cell, const char* fill) {
  pugi::xml_node properties = CellProperties(cell);
  if (fill == nullptr) {
    properties.remove_child("w:shd");
    return;
  }
  pugi::xml_node shading = OrderedChild(properties, "w:shd", wordml::kCellPropertyOrder);
  SetAttribute(shading, "w:val", "clear");
  SetAttribute(shading, "w:color", "auto");
  SetAttribute(shading, "w:fill", fill);
}

struct Line {
  const char* style;  // "single" or "nil"
  int size;           // eighths of a point
  const char* color;
};

// Drops the old borders first, since sides and attributes are appended without a look at what
// exists. The array lists the sides in the order the schema requires of them.
void SetBorders(pugi::xml_node table, Line outer_top_bottom, Line outer_sides, Line inside_h, Line inside_v) {
  pugi::xml_node properties = TableProperties(table);
  properties.remove_child("w:tblBorders");
  pugi::xml_node borders = OrderedChild(properties, "w:tblBorders", wordml::kTablePropertyOrder);
  const std::pair<const char*, Line> sides[] = {{"w:top", outer_top_bottom}, {"w:left", outer_sides},
                                                {"w:bottom", outer_top_bottom}, {"w:right", outer_sides},
                                                {"w:insideH", inside_h}, {"w:insideV", inside_v}};
  for (const auto& [name, line] : sides) {
    pugi::xml_node border = borders.append_child(name);
    border.append_attribute("w:val") = line.style;
    border.append_attribute("w:sz") = line.size;
    border.append_attribute("w:space") = 0;
    border.append_attribute("w:color") = line.color;
  }
}

// Replaces all borders set on the cell itself, not just the bottom one; with `set` false the
// table's borders apply again.
void SetCellBottomRule(pugi::xml_node cell, bool set) {
  pugi::xml_node properties = CellProperties(cell);
  properties.remove_child("w:tcBorders");
  if (!set) return;
  pugi::xml_node bottom = OrderedChild(properties, "w:tcBorders", wordml::kCellPropertyOrder).append_child("w:bottom");
  bottom.append_attribute("w:val") = "single";
  bottom.append_attribute("w:sz") = 6;
  bottom.append_attribute("w:space") = 0;
  bottom.append_attribute("w:color") = "auto";
}

// Fits `widths` into `available`: columns narrower than an even share keep their width, the wider
// ones share what is left in proportion to their widths (so that short columns are not squeezed to
// break their words while a long one wraps).
void ShareWidth(std::vector<int32_t>& widths, int32_t available) {
  // Each pass fixes the columns that fit an even share of what is left, which can only raise the
  // share for the others, so passes repeat until none is fixed. With 400, 1000 and 9000 in 6000
  // the first share is 2000 and fixes two columns; the third then gets the remaining 4600.
  std::vector<bool> fixed(widths.size(), false);
  for (bool changed = true; changed;) {
    changed = false;
    int64_t rest = available;
    int64_t wide_total = 0;
    size_t wide = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
      if (fixed[i]) {
        rest -= widths[i];
      } else {
        wide_total += widths[i];
        ++wide;
      }
    }
    // Widths that fit already all become fixed and stay as they are; stopping here also keeps the
    // division below from a zero count.
    if (wide == 0 || rest <= 0) break;
    const int64_t share = rest / static_cast<int64_t>(wide);
    for (size_t i = 0; i < widths.size(); ++i) {
      if (!fixed[i] && widths[i] <= share) {
        fixed[i] = true;
        changed = true;
      }
    }
    if (!changed) {
      for (size_t i = 0; i < widths.size(); ++i) {
        if (!fixed[i]) widths[i] = static_cast<int32_t>(int64_t{widths[i]} * rest / wide_total);
      }
    }
  }
}

}  // namespace

int32_t Table::RowCount() const {
  int32_t rows = 0;
  for ([[maybe_unused]] pugi::xml_node row : node_.children("w:tr")) ++rows;
  return rows;
}

void Table::LayOut() {
  const std::vector<pugi::xml_node> rows = Elements(node_, "w:tr");
  std::vector<std::vector<pugi::xml_node>> cells;
  cells.reserve(rows.size());
  // Starts at 1 so that a table without cells still has one column and the text width is not
  // divided by zero.
  size_t grid = 1;
  for (pugi::xml_node row : rows) {
    cells.push_back(Elements(row, "w:tc"));
    grid = std::max(grid, cells.back().size());
  }
  pugi::xml_node properties = TableProperties(node_);
  pugi::xml_node table_width = OrderedChild(properties, "w:tblW", wordml::kTablePropertyOrder);
  // A w:tblW just made has no type yet, so such a table is laid out with fixed columns.
  const std::string mode = table_width.attribute("w:type").as_string("dxa");

  std::vector<int32_t> widths(grid, text_width_ / static_cast<int32_t>(grid));
  if (mode != "dxa") {
    std::vector<size_t> longest(grid, 0);
    for (const auto& row : cells) {
      // The last cell of a short row is not measured, since it will span several columns. With a
      // grid of 3, a row of two cells counts only its first; a row of three counts all.
      for (size_t i = 0; i + 1 < row.size() || (i < row.size() && row.size() == grid); ++i) {
        longest[i] = std::max(longest[i], wordml::TextLength(row[i]));
      }
    }
    int64_t total = 0;
    for (size_t i = 0; i < grid; ++i) {
      // The cap of 2000 characters bounds a width at 220230, which keeps the 32-bit arithmetic
      // from overflowing on a huge cell.
      widths[i] = std::max(kMinColumn, static_cast<int32_t>(std::min<size_t>(longest[i], 2000)) * kCharWidth + kCellPadding);
      total += widths[i];
    }
    if (mode == "pct") {
      // Scales up as well as down: columns of 450 and 1000 in a text width of 8700 become 2700 and
      // 6000. `total` is at least 400 here, as no column is below the minimum.
      for (int32_t& width : widths) width = static_cast<int32_t>(int64_t{width} * text_width_ / total);
    } else if (total > text_width_) {
      ShareWidth(widths, text_width_);
    }
  }
  // The grid is made anew right after the properties, because it must come before the first row.
  node_.remove_child("w:tblGrid");
  pugi::xml_node grid_node = node_.insert_child_after("w:tblGrid", properties);
  for (int32_t width : widths) grid_node.append_child("w:gridCol").append_attribute("w:w") = width;

  for (const auto& row : cells) {
    for (size_t i = 0; i < row.size(); ++i) {
      // In a grid of 3 the last cell of a two-cell row has `i` 1 and so a span of 2, and its width
      // is the sum of both columns.
      const size_t span = i + 1 == row.size() ? grid - i : 1;
      int32_t width = 0;
      for (size_t k = i; k < i + span; ++k) width += widths[k];
      pugi::xml_node cell_properties = CellProperties(row[i]);
      SetWidth(OrderedChild(cell_properties, "w:tcW", wordml::kCellPropertyOrder), width, "dxa");
      // A span from an earlier layout is removed even when the cell now needs none, and w:val can
      // then be appended to a fresh element.
      cell_properties.remove_child("w:gridSpan");
      if (span > 1) {
        OrderedChild(cell_properties, "w:gridSpan", wordml::kCellPropertyOrder).append_attribute("w:val") =
            static_cast<unsigned>(span);
      }
    }
  }
  if (mode == "dxa") {
    SetWidth(table_width, text_width_, "dxa");
  }
  SetAttribute(OrderedChild(properties, "w:tblLayout", wordml::kTablePropertyOrder), "w:type",
               mode == "dxa" ? "fixed" : "autofit");
}

void Table::AutoFitBehavior(int32_t behavior) {
  pugi::xml_node width = OrderedChild(TableProperties(node_), "w:tblW", wordml::kTablePropertyOrder);
  switch (behavior) {
    case kAutoFitFixed:
      SetWidth(width, text_width_, "dxa");
      break;
    case kAutoFitContent:
      SetWidth(width, 0, "auto");
      break;
    case kAutoFitWindow:
      // Percent widths count in fiftieths of a percent, so 5000 is the full text width.
      SetWidth(width, 5000, "pct");
      break;
    default:
      Raise(err::kInvalidArgument, u"the fit behaviour of a table is 0, 1 or 2");
  }
  LayOut();
}

void Table::AutoFormat(int32_t format, const TableFormatOptions& options) {
  if (format < 0) Raise(err::kInvalidArgument, u"a table format number is not negative");
  const int32_t look = format <= 4 ? format : 1;
  std::vector<pugi::xml_node> rows = Elements(node_, "w:tr");

  if (options.borders) {
    const Line none{"nil", 0, "auto"};
    const Line thin{"single", 4, "auto"};
    const Line light{"single", 4, options.color ? "8EAADB" : "BFBFBF"};
    switch (look) {
      case 0:
        SetBorders(node_, none, none, none, none);
        break;
      case 2:
        SetBorders(node_, Line{"single", 12, "auto"}, none, none, none);
        break;
      case 4:
        SetBorders(node_, light, light, light, light);
        break;
      default:
        SetBorders(node_, thin, thin, thin, thin);
        break;
    }
    // Runs for each look, so that a heading rule left by look 2 goes away when another look is
    // applied.
    for (size_t r = 0; r < rows.size(); ++r) {
      for (pugi::xml_node cell : rows[r].children("w:tc")) {
        SetCellBottomRule(cell, look == 2 && r == 0 && options.heading_rows);
      }
    }
  }
  if (options.shading) {
    for (size_t r = 0; r < rows.size(); ++r) {
      const char* fill = nullptr;
      if (r == 0 && options.heading_rows && look == 3) fill = options.color ? "1F3864" : "595959";
      if (r == 0 && options.heading_rows && look == 4) fill = options.color ? "D9E2F3" : "D9D9D9";
      // Rows count from 0 with the heading first, so the filled body rows are 2, 4 and so on.
      if (r > 0 && look == 4 && r % 2 == 0) fill = options.color ? "F2F6FC" : "F2F2F2";
      for (pugi::xml_node cell : rows[r].children("w:tc")) SetFill(cell, fill);
    }
  }
  if (look != 0 && !rows.empty()) {
    if (options.heading_rows) {
      pugi::xml_node row_properties = rows[0].child("w:trPr");
      if (!row_properties) {
        pugi::xml_node exceptions = rows[0].child("w:tblPrEx");
        // w:trPr must follow w:tblPrEx when the row has one, and otherwise come first, before the
        // cells.
        row_properties = exceptions ? rows[0].insert_child_after("w:trPr", exceptions) : rows[0].prepend_child("w:trPr");
      }
      if (!row_properties.child("w:tblHeader")) row_properties.append_child("w:tblHeader");
      if (options.font) SetRunProperty(rows[0], "w:b", true);
      // White text is tied to the shading option because it would not show without the dark fill.
      if (look == 3 && options.shading) SetRunProperty(rows[0], "w:color", true, "FFFFFF");
    }
    if (options.font && options.last_row) SetRunProperty(rows.back(), "w:b", true);
    if (options.font && (options.first_column || options.last_column)) {
      for (pugi::xml_node row : rows) {
        const std::vector<pugi::xml_node> cells = Elements(row, "w:tc");
        if (cells.empty()) continue;
        if (options.first_column) SetRunProperty(cells.front(), "w:b", true);
        if (options.last_column) SetRunProperty(cells.back(), "w:b", true);
      }
    }
  }
  if (options.auto_fit) AutoFitBehavior(kAutoFitContent);
}

// Counts cells as they stand in the row, not grid columns, so a spanning cell takes one number. A
// row or column below 1 matches nothing and ends in the error.
void Table::SetCellBold(int32_t row, int32_t column, bool bold) {
  int32_t r = 0;
  for (pugi::xml_node tr : node_.children("w:tr")) {
    if (++r != row) continue;
    int32_t c = 0;
    for (pugi::xml_node tc : tr.children("w:tc")) {
      if (++c == column) {
        SetRunProperty(tc, "w:b", bold);
        return;
      }
    }
    break;
  }
  throw Error(kMissingMember, u"The requested member of the collection does not exist: the table has no cell (" +
                                  FromUtf8(std::to_string(row)) + u", " + FromUtf8(std::to_string(column)) + u")");
}

}  // namespace tarnbeck::docengine
