// Selection: the current selection of a document, as the word-processor's selection object, over a
// model of paragraphs and tables (there is no page layout, so a line is a paragraph):
//
// - MoveDown(line) collapses the selection at the start of the next paragraph; tables are stepped
//   over as one line each, and below a last table a new empty paragraph is made.
// - InsertParagraphBefore puts a new empty paragraph, formatted as the selection's paragraph, before
//   the selection's first paragraph (or table) and collapses the selection in it.
// - EndOf(line) collapses the selection at the end of its (last) paragraph.
// - InsertAfter(text) inserts the text at the end of the selection, which grows to take it in; each
//   line end (CR LF, CR or LF) ends a paragraph.
// - ConvertToTable(separator) turns the selected part of each selected paragraph into a row, cut
//   into cells at the separator. Text of a paragraph before the selection stays a paragraph above the
//   table; the rest after it (or an empty paragraph) follows the table. A table made directly below
//   another table joins it, and the table returned is the joined one. The selection is then on that
//   table.
//
// A handle into its Document, which owns it.
#ifndef TARNBECK_DOCENGINE_SELECTION_H_
#define TARNBECK_DOCENGINE_SELECTION_H_

#include <pugixml.hpp>

#include <cstdint>
#include <string_view>

#include "docengine/table.h"

namespace tarnbeck::docengine {

inline constexpr int32_t kUnitLine = 5;

class Selection {
 public:
  // Collapsed at the start of the first block of `body`.
  Selection(pugi::xml_node body, int32_t text_width);

  // Errors (each): 5 for a unit other than kUnitLine.
  void MoveDown(int32_t unit);
  void EndOf(int32_t unit);
  void InsertParagraphBefore();
  void InsertAfter(std::u16string_view text);
  // Errors: 5 when the selection is on a table or spans one.
  Table ConvertToTable(char16_t separator);

  // The selection from before `start_before` (a child of `start_paragraph`; null: its end) to before
  // `end_before` in `end_paragraph`.
  void SetRange(pugi::xml_node start_paragraph, pugi::xml_node start_before, pugi::xml_node end_paragraph,
                pugi::xml_node end_before);

 private:
  void CollapseAt(pugi::xml_node paragraph, pugi::xml_node before);
  // The paragraph below the selection's table, made when there is none.
  pugi::xml_node ParagraphBelowTable();

  pugi::xml_node body_;
  int32_t text_width_;
  pugi::xml_node start_paragraph_;
  pugi::xml_node start_before_;
  pugi::xml_node end_paragraph_;
  pugi::xml_node end_before_;
  pugi::xml_node table_;  // set while the selection is on a table
};

}  // namespace tarnbeck::docengine

#endif  // TARNBECK_DOCENGINE_SELECTION_H_
