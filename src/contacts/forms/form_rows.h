// The row writer every form builder of address shares. A form is a sequence of table rows of up to
// three cells (marker, label, input), hidden fields, type rows and telephone number cells; the
// builders differ in spacing, markers and closers, which a RowShape holds as data, so that each
// builder is a list of rows.
//
// A row in the inline shape (`indent` three spaces):
//   <tr>
//      <td class="Text">MARKER   </td>
//      <td class="Text">LABEL&nbsp;&nbsp;   </td>
//      <td class="Text">INPUT   </td>
//   CLOSER
// and in the lined shape every cell opener, marker and label stands on its own line. Lines end in
// CR LF. Values are HTML-encoded by the input helpers; labels are the site's texts, written as they
// are (they may carry markup).
#ifndef TARNBECK_CONTACTS_FORMS_FORM_ROWS_H_
#define TARNBECK_CONTACTS_FORMS_FORM_ROWS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "contacts/sql_pieces.h"
#include "frame/general_text.h"

namespace tarnbeck {
class address;
}  // namespace tarnbeck

namespace tarnbeck::forms {

using contacts::kCrLf;
inline constexpr std::u16string_view kPadlock = u"<img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\">";
// The row read-only attribute of a locked row.
inline constexpr std::u16string_view kReadonly = u" readonly";
inline constexpr std::u16string_view kRowCloser = u"</tr>";
inline constexpr std::u16string_view kSpacedRowCloser = u"  </tr>";
inline constexpr std::u16string_view kCell = u"<td class=\"Text\">";
// The fixed marker of type rows and of the quick details form.
inline constexpr std::u16string_view kNineSpaceStar = u"         *";
inline constexpr std::u16string_view kThreeSpaceStar = u"   *";

// How a row is laid out.
struct RowShape {
  std::u16string_view indent = u"   ";  // before each cell opener and closer
  bool lined = false;                   // cell openers, marker and label each on their own line
  bool marker_cell = true;
  bool tight_marker = false;  // "MARKER</td>", nothing between
  std::u16string_view label_cell = kCell;
  std::u16string_view closer = kRowCloser;
};

// What a marker cell shows and the row read-only attribute that goes with it.
struct RowMark {
  std::u16string_view marker;
  std::u16string_view attribute;  // empty, or kReadonly for a locked row
};

// The spellings of the mandatory star and of its absence.
struct MarkerSpelling {
  std::u16string_view star;
  std::u16string_view none;
};
inline constexpr MarkerSpelling kPlainMarker{u"*", u"&nbsp;"};
inline constexpr MarkerSpelling kSpacedMarker{u"   *", u"   &nbsp;"};

// A locked row shows the padlock (`padlock` may carry leading spaces) and never the star.
RowMark MarkRow(bool locked, bool mandatory, MarkerSpelling spelling = kPlainMarker,
                std::u16string_view padlock = kPadlock);

// Appends one row. `input` is the whole content of the input cell (with its own line ends, if any).
void AppendRow(std::u16string& out, const RowShape& shape, std::u16string_view marker, std::u16string_view label,
               std::u16string_view input);

// GetWebText(area, key, default) as text.
std::u16string Label(std::u16string_view key, std::u16string_view default_text, std::u16string_view area = u"General");

// `prefix` (the input element up to `value="`), the encoded value, the quote, `attribute`, ">".
std::u16string TextInput(std::u16string_view prefix, const std::u16string& value, std::u16string_view attribute = {});

// <input type="hidden" id="NAME" name="NAME" value="ENCODED">, then `tail`.
void AppendHidden(std::u16string& out, std::u16string_view name, const std::u16string& value,
                  std::u16string_view tail = {});
// The hidden form of a type or closing field: the hidden input, then "> " ... as `"> ` CR LF.
inline constexpr std::u16string_view kHiddenLineTail = u" \r\n";

// The default-flag tick box: the tick image and a hidden NAME "Y" when `on`, else a check box NAME
// "Y" (`checkbox_attributes` between "checkbox" and the id); each line after `indent`.
std::u16string TickBox(std::u16string_view indent, std::u16string_view name, std::u16string_view checkbox_attributes,
                       bool on);

// The default-flag row of the telephone and e-mail blocks, as far as the tick box's cell: <tr>, the
// label cell after `label_indent`, the cell holding `tick_box`, closed after `closer_indent`.
void AppendDefaultFlag(std::u16string& out, std::u16string_view label_indent, std::u16string_view label,
                       std::u16string_view tick_box, std::u16string_view closer_indent);

// A type chosen from a lookup list: a row with the select element when `list` is not empty and
// `type` > 0, else a hidden field named `select_id` with the type number.
struct TypeRow {
  std::u16string_view marker;  // empty: no marker cell
  std::u16string_view label_key;
  std::u16string_view label_default;
  const std::u16string& list;
  int32_t type;
  std::u16string_view select_id;
  bool contains = false;
  std::u16string_view code_prefix = {};
};
void AppendTypeRow(address& self, std::u16string& out, const TypeRow& row);

// The two kinds of number in a telephone number cell.
struct NumberKind {
  std::u16string_view label_key;
  std::u16string_view combined_label;  // default label with one combined box
  std::u16string_view separate_label;  // default label with separate dialling-code and number boxes
  std::u16string_view std_name;
  std::u16string_view number_name;
  std::u16string_view extension_name;
  std::u16string_view type_label_key;  // of the type row under the number row
  std::u16string_view type_label_default;
};
inline constexpr NumberKind kTelephone{u"Telephone", u"Telephone:",   u"Tel STD/Number:", u"TelephoneStd",
                                       u"Telephone", u"TelephoneExt", u"TelephoneType",   u"Telephone Type"};
inline constexpr NumberKind kFax{u"Fax", u"Fax:",   u"Fax STD/Number:", u"FaxStd",
                                 u"Fax", u"FaxExt", u"FaxType",         u"Fax Type"};

// The type row of a telephone or fax number: the nine-space star, the kind's type label, the
// select id NAME + "Type"; `list` empty (a hidden field) when the number row is not shown.
void AppendNumberTypeRow(address& self, std::u16string& out, const NumberKind& kind, const std::u16string& list,
                         int32_t type);

// The label of a number row in the mode of "globalTelNoDisp".
std::u16string NumberLabel(const NumberKind& kind, bool combined);
// True when "globalTelNoDisp" reads 0: one box for dialling code and number.
bool CombinedNumberMode();

// The nested table of a telephone or fax number cell.
struct NumberCell {
  const NumberKind& kind;
  std::u16string_view suffix;  // appended to each field's id and name, already encoded
  const std::u16string& std_code;
  const std::u16string& number;
  const std::u16string& extension;
  bool combined;
  bool extension_cells = true;
  std::u16string_view attribute = {};  // the row read-only attribute, in every input
  bool joined = false;                 // the table starts and ends on the lines of the cell itself
};
// The content of the input cell: CR LF, the table's lines, each ending in CR LF (joined: without
// the first and the last line end).
std::u16string NumberCellContent(const NumberCell& cell);

// A telephone or fax row: the label of its mode (of `label_kind`, else of the cell's kind), then the
// number cell.
void AppendNumberRow(std::u16string& out, const RowShape& shape, std::u16string_view marker, const NumberCell& cell);
void AppendNumberRow(std::u16string& out, const RowShape& shape, std::u16string_view marker, const NumberCell& cell,
                     const NumberKind& label_kind);

// A number of a person's or an organisation's details: its row when `shown` (in the mode of
// "globalTelNoDisp"), then its type row (the type list only when the number is shown).
struct NumberRows {
  const NumberKind& kind;
  bool shown;
  bool extension_cells;
  RowMark row;
  const std::u16string& std_code;
  const std::u16string& number;
  const std::u16string& extension;
  const std::u16string& list;
  int32_t type;
};
void AppendNumberRows(address& self, std::u16string& out, const RowShape& shape, const NumberRows& rows);

// Whether the e-mail or telephone block of an update form is shown: the setting reads 1, or
// `override_settings`, or the form is a new record's.
bool ShownOnUpdateForm(std::u16string_view setting, bool override_settings, bool is_update);

// The written-back `readOnly` of the personal and organisation forms: " ReadOnly" for the word
// readonly in any case with or without surrounding spaces, else empty.
std::u16string NormalisedReadOnly(const std::u16string& read_only);
inline constexpr std::u16string_view kReadOnlyWord = u" ReadOnly";

// The bit test of every mask; `bit` is a power of two up to 32768.
inline bool Bit(int16_t mask, int bit) { return frame::BitIsSet(mask, static_cast<int16_t>(bit)); }

}  // namespace tarnbeck::forms

#endif  // TARNBECK_CONTACTS_FORMS_FORM_ROWS_H_
