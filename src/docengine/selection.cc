/*
 * Keeps a selection in a WordprocessingML body, moves it by lines, inserts text at it and turns
 * selected paragraphs into a table. A position is a paragraph and the child it stands before, null
 * meaning the paragraph's end. When table_ is set the selection is that whole table and the
 * positions do not count; SetRange clears it. ConvertToTable passes the selected content to one
 * RowBuilder per paragraph and ends with the table selected.
 */
#include "docengine/selection.h"

#include <string>
#include <vector>

#include "docengine/wordml.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::docengine {
namespace {

// A null node has an empty name in pugixml, so both tests are false for it.
bool IsTable(pugi::xml_node node) { return std::string_view(node.name()) == "w:tbl"; }
bool IsRun(pugi::xml_node node) { return std::string_view(node.name()) == "w:r"; }

// Nothing here lays text out, so a line is taken to be a whole block of the body.
void RequireLine(int32_t unit) {
  if (unit != kUnitLine) Raise(err::kInvalidArgument, u"the selection moves by line (unit 5) only");
}

// The lines of `text`, cut at CR LF, CR and LF.
std::vector<std::u16string_view> Lines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.push_back(text.substr(start, i - start));
    // CR LF is one line end: the LF is skipped, or it would give an extra empty line.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // Pushed even when empty, so the result has at least one line and callers may use lines[0]. "a"
  // CR LF "b" CR gives "a", "b" and "".
  lines.push_back(text.substr(start));
  return lines;
}

// The run nearest before `before` in `paragraph` (or after it when there is none before): its
// formatting goes to inserted text.
pugi::xml_node FormatRun(pugi::xml_node paragraph, pugi::xml_node before) {
  // A null position is the paragraph's end, so the search starts from the last child; the forward
  // loop below then has nothing to visit.
  pugi::xml_node node = before ? before.previous_sibling() : paragraph.last_child();
  for (; node; node = node.previous_sibling()) {
    if (IsRun(node)) return node;
  }
  for (node = before; node; node = node.next_sibling()) {
    if (IsRun(node)) return node;
  }
  return {};
}

// The children of `paragraph` from `from` (null: none) up to `to` (null: to the end).
std::vector<pugi::xml_node> Range(pugi::xml_node from, pugi::xml_node to) {
  // Collected into a vector because callers move the nodes elsewhere, which would break a walk
  // along the siblings.
  std::vector<pugi::xml_node> nodes;
  for (pugi::xml_node node = from; node && node != to; node = node.next_sibling()) {
    // The paragraph's properties stay with their paragraph; they are not content to be moved.
    if (node.type() == pugi::node_element && std::string_view(node.name()) != "w:pPr") nodes.push_back(node);
  }
  return nodes;
}

// Builds one row of a new table from paragraph content, cutting cells at the separator.
class RowBuilder {
 public:
  RowBuilder(pugi::xml_node table, pugi::xml_node format_paragraph, const std::string& separator)
      : row_(table.append_child("w:tr")), format_(format_paragraph), separator_(separator) {
    // The first cell is opened at once, so an empty paragraph still gives a row with one cell.
    NewCell();
  }

  // Moves one child of the source paragraph into the row. With the separator ";" a run "a;b;;c"
  // ends the current cell with "a" and opens three more, for "b", nothing and "c". Separators are
  // looked for just in the w:t elements of runs passed in directly; other nodes move whole.
  void Take(pugi::xml_node node) {
    if (!IsRun(node) || !HoldsSeparator(node)) {
      cell_paragraph_.append_move(node);
      return;
    }
    // Each piece becomes a run of its own formatted after the original, which is why w:rPr is
    // skipped below.
    pugi::xml_node out = wordml::InsertRun(cell_paragraph_, {}, node);
    for (pugi::xml_node child : node.children()) {
      const std::string_view name = child.name();
      if (name == "w:rPr") continue;
      if (name != "w:t") {
        // Breaks, tabs and the like go to the piece being built at that point, which keeps their
        // place among the text.
        out.append_copy(child);
        continue;
      }
      const std::string text = child.text().get();
      size_t start = 0;
      for (;;) {
        const size_t cut = text.find(separator_, start);
        AppendText(out, text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos) break;
        NewCell();
        // The rest of the text, and any children after it, belong to the new cell, so out must
        // move on to a run there.
        out = wordml::InsertRun(cell_paragraph_, {}, node);
        start = cut + separator_.size();
      }
    }
    // Removed only now, since its children were being walked and it served as the format of each
    // piece.
    node.parent().remove_child(node);
  }

 private:
  void NewCell() {
    pugi::xml_node cell = row_.append_child("w:tc");
    // A table cell must hold at least one paragraph, even when it is empty.
    cell_paragraph_ = cell.append_child("w:p");
    if (pugi::xml_node properties = format_.child("w:pPr")) {
      // A section break in the paragraph's properties must not be repeated in the cells;
      // append_copy returns the copy, so the original keeps its own.
      cell_paragraph_.append_copy(properties).remove_child("w:sectPr");
    }
  }
  bool HoldsSeparator(pugi::xml_node run) const {
    for (pugi::xml_node t : run.children("w:t")) {
      if (std::string_view(t.text().get()).find(separator_) != std::string_view::npos) return true;
    }
    return false;
  }
  static void AppendText(pugi::xml_node run, const std::string& text) {
    if (text.empty()) return;
    pugi::xml_node t = run.append_child("w:t");
    // Without this attribute, spaces at either end of the piece would be dropped when the document
    // is opened.
    t.append_attribute("xml:space") = "preserve";
    t.text().set(text.c_str());
  }

  pugi::xml_node row_;
  pugi::xml_node format_;
  std::string separator_;
  pugi::xml_node cell_paragraph_;
};

// A table as ConvertToTable makes it: single borders, fixed equal columns over the text width.
pugi::xml_node NewTable(pugi::xml_node parent, pugi::xml_node before, pugi::xml_node after) {
  // The caller gives one of before and after and leaves the other null.
  pugi::xml_node table = after ? parent.insert_child_after("w:tbl", after) : parent.insert_child_before("w:tbl", before);
  pugi::xml_node properties = table.append_child("w:tblPr");
  pugi::xml_node width = properties.append_child("w:tblW");
  width.append_attribute("w:w") = 0;
  width.append_attribute("w:type") = "dxa";
  pugi::xml_node borders = properties.append_child("w:tblBorders");
  for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
    pugi::xml_node border = borders.append_child(side);
    border.append_attribute("w:val") = "single";
    // Border widths are in eighths of a point, so 4 is half a point.
    border.append_attribute("w:sz") = 4;
    border.append_attribute("w:space") = 0;
    border.append_attribute("w:color") = "auto";
  }
  pugi::xml_node look = properties.append_child("w:tblLook");
  look.append_attribute("w:val") = "0000";
  return table;
}

}  // namespace

Selection::Selection(pugi::xml_node body, int32_t text_width) : body_(body), text_width_(text_width) {
  pugi::xml_node first;
  for (pugi::xml_node node : body.children()) {
    if (wordml::IsBlock(node)) {
      first = node;
      break;
    }
  }
  // The selection needs a block to stand in. The new paragraph goes before w:sectPr, which must
  // remain the last child of the body.
  if (!first) {
    pugi::xml_node section = body.child("w:sectPr");
    first = section ? body.insert_child_before("w:p", section) : body.append_child("w:p");
  }
  if (IsTable(first)) {
    table_ = first;
  } else {
    CollapseAt(first, wordml::FirstContent(first));
  }
}

void Selection::SetRange(pugi::xml_node start_paragraph, pugi::xml_node start_before, pugi::xml_node end_paragraph,
                         pugi::xml_node end_before) {
  start_paragraph_ = start_paragraph;
  start_before_ = start_before;
  end_paragraph_ = end_paragraph;
  end_before_ = end_before;
  // A range and a selected table exclude each other; code that selects a table must set table_
  // after calling this.
  table_ = {};
}

void Selection::CollapseAt(pugi::xml_node paragraph, pugi::xml_node before) {
  SetRange(paragraph, before, paragraph, before);
}

// Needs table_ to be set. Tables that follow directly are passed over, and when no paragraph comes
// after them one is added at the end, so this can change the document.
pugi::xml_node Selection::ParagraphBelowTable() {
  pugi::xml_node below = table_;
  while (below && IsTable(below)) below = wordml::NextBlock(below);
  if (below) return below;
  pugi::xml_node last = table_;
  for (pugi::xml_node next = wordml::NextBlock(last); next; next = wordml::NextBlock(next)) last = next;
  return wordml::NewParagraphAfter(last, {});
}

void Selection::MoveDown(int32_t unit) {
  RequireLine(unit);
  if (table_) {
    pugi::xml_node below = ParagraphBelowTable();
    CollapseAt(below, wordml::FirstContent(below));
    return;
  }
  pugi::xml_node next = wordml::NextBlock(end_paragraph_);
  if (!next) {
    CollapseAt(end_paragraph_, end_before_);  // the last line: the selection stays where it ends
    return;
  }
  if (IsTable(next)) {
    // Set just so that ParagraphBelowTable starts from this table; CollapseAt clears it again.
    table_ = next;
    next = ParagraphBelowTable();
  }
  CollapseAt(next, wordml::FirstContent(next));
}

void Selection::EndOf(int32_t unit) {
  RequireLine(unit);
  // The null position is the end of the paragraph. From a table this goes to the paragraph below
  // it.
  CollapseAt(table_ ? ParagraphBelowTable() : end_paragraph_, {});
}

void Selection::InsertParagraphBefore() {
  pugi::xml_node anchor = table_ ? table_ : start_paragraph_;
  // The second argument is the paragraph to take after; a selected table offers none.
  pugi::xml_node paragraph = wordml::NewParagraphBefore(anchor, table_ ? pugi::xml_node() : start_paragraph_);
  CollapseAt(paragraph, {});
}

// Puts text behind the selection and extends the selection over it. With the insertion point
// between "x" and "y", the lines "a" and "b" give the paragraphs "xa" and "by", with "a" and "b"
// selected.
void Selection::InsertAfter(std::u16string_view text) {
  if (table_) EndOf(kUnitLine);
  // Worked out before the insertion, which changes the end position.
  const bool collapsed = start_paragraph_ == end_paragraph_ && start_before_ == end_before_;
  const std::vector<std::u16string_view> lines = Lines(text);
  pugi::xml_node paragraph = end_paragraph_;
  pugi::xml_node before = end_before_;
  const pugi::xml_node format = FormatRun(paragraph, before);

  pugi::xml_node first_inserted;
  if (!lines[0].empty()) {
    first_inserted = wordml::InsertRun(paragraph, before, format);
    wordml::AppendRunText(first_inserted, lines[0]);
  }
  if (lines.size() > 1) {
    // What follows the insertion point belongs after the last inserted line, so it is moved to the
    // last new paragraph.
    const std::vector<pugi::xml_node> rest = Range(before, {});
    pugi::xml_node last = paragraph;
    for (size_t i = 1; i < lines.size(); ++i) {
      last = wordml::NewParagraphAfter(last, paragraph);
      if (!lines[i].empty()) wordml::AppendRunText(wordml::InsertRun(last, {}, format), lines[i]);
    }
    for (pugi::xml_node node : rest) last.append_move(node);
    end_paragraph_ = last;
    // A moved node keeps its handle, so the end can stand before the first of them, just behind
    // the new text.
    end_before_ = rest.empty() ? pugi::xml_node() : rest.front();
  }
  if (collapsed) {
    start_paragraph_ = paragraph;
    // An insertion point grows to cover the text. When the first line is empty but others follow,
    // it starts at the end of the old paragraph, as the old position has moved away; when nothing
    // was inserted it stays put.
    start_before_ = first_inserted ? first_inserted : (lines.size() > 1 ? pugi::xml_node() : before);
  }
}

Table Selection::ConvertToTable(char16_t separator) {
  if (table_) Raise(err::kInvalidArgument, u"the selection is a table already");
  // The selected paragraphs; a last one of which nothing is selected does not count.
  std::vector<pugi::xml_node> paragraphs;
  for (pugi::xml_node node = start_paragraph_;; node = wordml::NextBlock(node)) {
    // Raised before anything is changed, so a refused selection leaves the document as it was. A
    // null node means the end paragraph was not reached among the blocks.
    if (!node || IsTable(node)) Raise(err::kInvalidArgument, u"the selection holds a table");
    paragraphs.push_back(node);
    if (node == end_paragraph_) break;
  }
  bool last_counts = true;
  // The selection ends before any content of its last paragraph. That paragraph makes no row and
  // stays below the table.
  if (paragraphs.size() > 1 && end_before_ == wordml::FirstContent(end_paragraph_)) {
    paragraphs.pop_back();
    last_counts = false;
  }
  const pugi::xml_node first_content = wordml::FirstContent(start_paragraph_);
  // The selection starts inside the paragraph, so what stands before it stays in a paragraph above
  // the table.
  const bool keeps_head = first_content && first_content != start_before_;

  pugi::xml_node parent = start_paragraph_.parent();
  pugi::xml_node table = keeps_head ? NewTable(parent, {}, start_paragraph_) : NewTable(parent, start_paragraph_, {});
  const std::string separator_text = ToUtf8(std::u16string(1, separator));
  for (pugi::xml_node paragraph : paragraphs) {
    const pugi::xml_node from = paragraph == start_paragraph_ ? start_before_ : wordml::FirstContent(paragraph);
    const pugi::xml_node to = paragraph == end_paragraph_ ? end_before_ : pugi::xml_node();
    RowBuilder row(table, paragraph, separator_text);
    for (pugi::xml_node node : Range(from, to)) row.Take(node);
  }
  // The last paragraph is used up by the table, so whatever followed the selection in it moves to
  // a new one below. It is added even when nothing followed, which leaves a paragraph after the
  // table.
  if (last_counts) {
    pugi::xml_node below = wordml::NewParagraphAfter(table, end_paragraph_);
    for (pugi::xml_node node : Range(end_before_, {})) below.append_move(node);
  }
  // Done after the rows and the paragraph below are built, as both still take properties from
  // these paragraphs. The first one stays when it keeps its head.
  for (pugi::xml_node paragraph : paragraphs) {
    if (paragraph != start_paragraph_ || !keeps_head) parent.remove_child(paragraph);
  }
  pugi::xml_node above = wordml::PreviousBlock(table);
  // The new rows join a table directly above, and the returned table then covers the old rows as
  // well.
  if (above && IsTable(above)) {
    for (pugi::xml_node row = table.child("w:tr"); row;) {
      // Read before the move, after which the row's sibling is that of its new place.
      pugi::xml_node next = row.next_sibling("w:tr");
      above.append_move(row);
      row = next;
    }
    parent.remove_child(table);
    table = above;
  }
  Table result(table, text_width_);
  result.LayOut();
  // The old positions may refer to removed paragraphs. This also clears table_, so it must come
  // before the assignment below.
  SetRange({}, {}, {}, {});
  table_ = table;
  return result;
}

}  // namespace tarnbeck::docengine
