// Expected pieces of form HTML, written out from the row conventions, for the builder tests.
#ifndef TARNBECK_TESTS_FORMS_FORM_TEXT_H_
#define TARNBECK_TESTS_FORMS_FORM_TEXT_H_

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnbeck::testing::form_text {

inline constexpr const char* kPadlock = "<img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\">";

inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) out.append(line).append("\r\n");
  return out;
}

// A three-cell row: marker, label, input (the input cell's content as written), closer.
inline std::string Row(const std::string& marker, const std::string& label, const std::string& input,
                       const std::string& closer = "</tr>") {
  return Lines({"<tr>", "   <td class=\"Text\">" + marker + "   </td>",
                "   <td class=\"Text\">" + label + "&nbsp;&nbsp;   </td>",
                "   <td class=\"Text\">" + input + "   </td>", closer});
}

// A text input: prefix through value="..." then `attribute` and ">".
inline std::string Input(const std::string& css, const std::string& name, int length, int size,
                         const std::string& value, const std::string& attribute = "") {
  return "<input class=\"" + css + "\" type=\"text\" id=\"" + name + "\" name=\"" + name +
         "\" maxlength=" + std::to_string(length) + " size=" + std::to_string(size) + " value=\"" + value + "\"" +
         attribute + ">";
}

inline std::string Hidden(const std::string& name, const std::string& value) {
  return "<input type=\"hidden\" id=\"" + name + "\" name=\"" + name + "\" value=\"" + value + "\">";
}
// A type carried hidden: the field, a space, CR LF.
inline std::string HiddenType(const std::string& name, const std::string& value) {
  return Hidden(name, value) + " \r\n";
}

// A select element of (value, text, selected) options.
struct Option {
  std::string value;
  std::string text;
  bool selected = false;
};
inline std::string Select(const std::string& id, std::initializer_list<Option> options) {
  std::string out = "<select class=\"AnswerText\" id=\"" + id + "\" name=\"" + id + "\">\r\n";
  for (const Option& o : options) {
    out += "\t<option value=\"" + o.value + "\"" + (o.selected ? " selected" : "") + ">" + o.text + "</option>\r\n";
  }
  return out + "</select>";
}

// The nested table of a telephone or fax number cell, from the CR LF after the cell opener through
// the CR LF after the table. `std` is written only in separate mode (`separate`); no extension cells
// when `extension` is nullptr.
struct NumberCell {
  std::string kind = "Telephone";  // or "Fax"
  bool separate = false;
  std::string std_code;
  std::string number;  // combined mode: the combined text
  const char* extension = "";
  std::string attribute;
  std::string suffix;
};
inline std::string NumberTable(const NumberCell& c) {
  const auto cell = [&](const std::string& align, const std::string& css, const std::string& name,
                        const std::string& length, const std::string& value) {
    return "                <td class=\"Text\" align=" + align + "><input class=\"" + css + "\" type=\"text\" id=\"" +
           name + c.suffix + "\" name=\"" + name + c.suffix + "\" maxlength=" + length + " size=40  value=\"" + value +
           "\"" + c.attribute + "></td>\r\n";
  };
  std::string out = "        <table border=0 cellpadding=0 cellspacing=0 width=100%>\r\n            <tr>\r\n";
  if (c.separate) out += cell("left", "AnswerYesNo", c.kind + "Std", "10", c.std_code);
  out += cell("left", "AnswerDateTime", c.kind, "18", c.number);
  if (c.extension != nullptr) {
    out += "                <td class=\"Text\" align=center>&nbsp;Ext:&nbsp;</td>\r\n";
    out += cell("right", "AnswerYesNo", c.kind + "Ext", "10", c.extension);
  }
  return out + "            </tr>\r\n        </table>\r\n";
}
// A number row of the personal, quick details and organisation forms.
inline std::string NumberRow(const std::string& marker, const std::string& label, const NumberCell& c) {
  return Lines({"<tr>", "   <td class=\"Text\">" + marker + "   </td>",
                "   <td class=\"Text\">" + label + "&nbsp;&nbsp;   </td>", "   <td class=\"Text\">"}) +
         NumberTable(c) + Lines({"   </td>", "</tr>"});
}

}  // namespace tarnbeck::testing::form_text

#endif  // TARNBECK_TESTS_FORMS_FORM_TEXT_H_
