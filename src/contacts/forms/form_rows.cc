#include "contacts/forms/form_rows.h"

#include "contacts/forms/accessible.h"
#include "contacts/text_ops.h"
#include "frame/general_sql.h"
#include "frame/web_text.h"
#include "tarnbeck/address.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::forms {
namespace {

constexpr std::u16string_view kCellCloser = u"</td>";
constexpr std::u16string_view kLabelGap = u"&nbsp;&nbsp;";

// indent, opener, then a line end in the lined shape.
void OpenCell(std::u16string& out, const RowShape& shape, std::u16string_view opener) {
  out += shape.indent;
  out += opener;
  if (shape.lined) out += kCrLf;
}

void CloseCell(std::u16string& out, const RowShape& shape) {
  out += shape.indent;
  out += kCellCloser;
  out += kCrLf;
}

// The row as the builders have always written it.
void WriteRow(std::u16string& out, const RowShape& shape, std::u16string_view marker, std::u16string_view label,
              std::u16string_view input) {
  out += u"<tr>";
  out += kCrLf;
  if (shape.marker_cell) {
    OpenCell(out, shape, kCell);
    out += marker;
    if (shape.lined) out += kCrLf;
    if (shape.tight_marker) {
      out += kCellCloser;
      out += kCrLf;
    } else {
      CloseCell(out, shape);
    }
  }
  OpenCell(out, shape, shape.label_cell);
  out += label;
  out += kLabelGap;
  if (shape.lined) out += kCrLf;
  CloseCell(out, shape);
  OpenCell(out, shape, kCell);
  out += input;
  CloseCell(out, shape);
  out += shape.closer;
  out += kCrLf;
}

void WriteDefaultFlag(std::u16string& out, std::u16string_view label_indent, std::u16string_view label,
                      std::u16string_view tick_box, std::u16string_view closer_indent) {
  out += u"<tr>";
  out += kCrLf;
  out += label_indent;
  out += u"<td class=\"Text\" align=left>";
  out += label;
  out += kLabelGap;
  out += kCellCloser;
  out += kCrLf;
  out += u" <td class=\"Text\" align=left>";
  out += kCrLf;
  out += tick_box;
  out += closer_indent;
  out += kCellCloser;
  out += kCrLf;
}

}  // namespace

RowMark MarkRow(bool locked, bool mandatory, MarkerSpelling spelling, std::u16string_view padlock) {
  if (locked) return {padlock, kReadonly};
  return {mandatory ? spelling.star : spelling.none, {}};
}

void AppendRow(std::u16string& out, const RowShape& shape, std::u16string_view marker, std::u16string_view label,
               std::u16string_view input) {
  if (AccessibleForms()) {
    const RowCells cells = AccessibleCells({marker, label, input});
    WriteRow(out, shape, cells.marker, cells.label, cells.input);
    return;
  }
  WriteRow(out, shape, marker, label, input);
}

std::u16string Label(std::u16string_view key, std::u16string_view default_text, std::u16string_view area) {
  return ToText(frame::GetWebText(std::u16string(area), std::u16string(key), std::u16string(default_text)));
}

std::u16string TextInput(std::u16string_view prefix, const std::u16string& value, std::u16string_view attribute) {
  std::u16string out(prefix);
  out += frame::HtmlEncode(value);
  out += u'"';
  out += attribute;
  out += u'>';
  return out;
}

void AppendHidden(std::u16string& out, std::u16string_view name, const std::u16string& value,
                  std::u16string_view tail) {
  out += u"<input type=\"hidden\" id=\"";
  out += name;
  out += u"\" name=\"";
  out += name;
  out += u"\" value=\"";
  out += frame::HtmlEncode(value);
  out += u"\">";
  out += tail;
}

std::u16string TickBox(std::u16string_view indent, std::u16string_view name, std::u16string_view checkbox_attributes,
                       bool on) {
  std::u16string out(indent);
  if (on) {
    out += u"<img src=\"../custom/tickbox_on.gif\" border=0>";
    out += kCrLf;
    out += indent;
    AppendHidden(out, name, u"Y", kCrLf);
    return out;
  }
  out += u"<input type=\"checkbox\"";
  out += checkbox_attributes;
  out += u" id=\"";
  out += name;
  out += u"\" name=\"";
  out += name;
  out += u"\" value=\"Y\">";
  out += kCrLf;
  return out;
}

void AppendDefaultFlag(std::u16string& out, std::u16string_view label_indent, std::u16string_view label,
                       std::u16string_view tick_box, std::u16string_view closer_indent) {
  if (AccessibleForms()) {
    const RowCells cells = AccessibleCells({{}, label, tick_box});
    WriteDefaultFlag(out, label_indent, cells.label, cells.input, closer_indent);
    return;
  }
  WriteDefaultFlag(out, label_indent, label, tick_box, closer_indent);
}

void AppendTypeRow(address& self, std::u16string& out, const TypeRow& row) {
  if (row.list.empty() || row.type <= 0) {
    AppendHidden(out, row.select_id, Decimal(row.type), kHiddenLineTail);
    return;
  }
  RowShape shape{.marker_cell = !row.marker.empty(), .closer = kSpacedRowCloser};
  // The label is read before the list, as the row is written.
  const std::u16string label = Label(row.label_key, row.label_default);
  const Variant list = self.AddressDropDownList(row.list, row.type, std::u16string(row.select_id), row.contains,
                                                std::u16string(row.code_prefix), std::u16string());
  AppendRow(out, shape, row.marker, label, list.IsEmpty() ? std::u16string() : ToText(list));
}

void AppendNumberTypeRow(address& self, std::u16string& out, const NumberKind& kind, const std::u16string& list,
                         int32_t type) {
  const std::u16string select_id = std::u16string(kind.number_name) + u"Type";
  AppendTypeRow(self, out,
                {.marker = kNineSpaceStar,
                 .label_key = kind.type_label_key,
                 .label_default = kind.type_label_default,
                 .list = list,
                 .type = type,
                 .select_id = select_id});
}

std::u16string NumberLabel(const NumberKind& kind, bool combined) {
  return Label(kind.label_key, combined ? kind.combined_label : kind.separate_label);
}

bool CombinedNumberMode() { return ToInt16(frame::GetWebConfig(u"globalTelNoDisp", 1)) == 0; }

std::u16string NumberCellContent(const NumberCell& cell) {
  constexpr std::u16string_view kRowIndent = u"            ";
  constexpr std::u16string_view kCellIndent = u"                ";
  constexpr std::u16string_view kValue = u" maxlength=18 size=40  value=\"";
  constexpr std::u16string_view kShortValue = u" maxlength=10 size=40  value=\"";
  std::u16string out;
  if (!cell.joined) out += kCrLf;
  out += u"        <table border=0 cellpadding=0 cellspacing=0 width=100%>";
  out += kCrLf;
  out += kRowIndent;
  out += u"<tr>";
  out += kCrLf;
  // Accessible: the row's label names the first box; the number after a dialling code box has a name
  // of its own, and the extension's text is its label.
  const bool accessible = AccessibleForms();
  const auto input = [&](std::u16string_view align, std::u16string_view css, std::u16string_view name,
                         std::u16string_view sizes, const std::u16string& value,
                         std::u16string_view name_of_its_own = {}) {
    out += kCellIndent;
    out += u"<td class=\"Text\" align=";
    out += align;
    out += u"><input class=\"";
    out += css;
    out += u"\" type=\"text\" id=\"";
    out += name;
    out += cell.suffix;
    out += u"\" name=\"";
    out += name;
    out += cell.suffix;
    out += u'"';
    out += sizes;
    out += frame::HtmlEncode(value);
    out += u'"';
    out += cell.attribute;
    if (accessible && !name_of_its_own.empty()) {
      out += u" aria-label=\"";
      out += name_of_its_own;
      out += u'"';
    }
    out += u"></td>";
    out += kCrLf;
  };
  if (cell.combined) {
    input(u"left", u"AnswerDateTime", cell.kind.number_name, kValue,
          contacts::TrimSpaces(cell.std_code + u" " + cell.number));
  } else {
    input(u"left", u"AnswerYesNo", cell.kind.std_name, kShortValue, cell.std_code);
    input(u"left", u"AnswerDateTime", cell.kind.number_name, kValue, cell.number, u"Number");
  }
  if (cell.extension_cells) {
    out += kCellIndent;
    out += u"<td class=\"Text\" align=center>&nbsp;";
    if (accessible) {
      out += u"<label for=\"";
      out += cell.kind.extension_name;
      out += cell.suffix;
      out += u"\">";
      out += Label(u"Extension", u"Ext:");
      out += u"</label>";
    } else {
      out += Label(u"Extension", u"Ext:");
    }
    out += u"&nbsp;</td>";
    out += kCrLf;
    input(u"right", u"AnswerYesNo", cell.kind.extension_name, kShortValue, cell.extension);
  }
  out += kRowIndent;
  out += u"</tr>";
  out += kCrLf;
  out += u"        </table>";
  if (!cell.joined) out += kCrLf;
  return out;
}

void AppendNumberRow(std::u16string& out, const RowShape& shape, std::u16string_view marker, const NumberCell& cell) {
  AppendNumberRow(out, shape, marker, cell, cell.kind);
}

void AppendNumberRow(std::u16string& out, const RowShape& shape, std::u16string_view marker, const NumberCell& cell,
                     const NumberKind& label_kind) {
  const std::u16string label = NumberLabel(label_kind, cell.combined);  // read before the extension's label
  AppendRow(out, shape, marker, label, NumberCellContent(cell));
}

bool ShownOnUpdateForm(std::u16string_view setting, bool override_settings, bool is_update) {
  // The setting is read in every case, as the form always reads it.
  const bool allowed = ToInt16(frame::GetWebConfig(std::u16string(setting), 1)) == 1;
  return allowed || override_settings || !is_update;
}

std::u16string NormalisedReadOnly(const std::u16string& read_only) {
  const std::u16string trimmed = contacts::TrimSpaces(read_only);
  return EqualsIgnoreAsciiCase(trimmed, u"readonly") ? std::u16string(kReadOnlyWord) : std::u16string();
}

void AppendNumberRows(address& self, std::u16string& out, const RowShape& shape, const NumberRows& rows) {
  const bool combined = CombinedNumberMode();
  if (rows.shown) {
    AppendNumberRow(out, shape, rows.row.marker,
                    {.kind = rows.kind,
                     .std_code = rows.std_code,
                     .number = rows.number,
                     .extension = rows.extension,
                     .combined = combined,
                     .extension_cells = rows.extension_cells,
                     .attribute = rows.row.attribute});
  }
  AppendNumberTypeRow(self, out, rows.kind, rows.shown ? rows.list : std::u16string(), rows.type);
}

}  // namespace tarnbeck::forms
