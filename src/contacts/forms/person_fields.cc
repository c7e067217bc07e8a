/*
 * Builds the markup of the gender radios, the e-mail type row and the date of birth input for the
 * forms about a person. The radios and the date input come back as cell content for the caller to
 * place in a row, while the type row is appended to the caller's output directly. The functions
 * keep no state of their own; texts come from Label, and AccessibleForms picks between two forms
 * of the radios.
 */
#include "contacts/forms/person_fields.h"

#include "contacts/forms/accessible.h"
#include "contacts/forms/form_rows.h"

namespace tarnbeck::forms {

namespace {

using std::literals::string_view_literals::operator""sv;

// The radios as a group named by the row's label (Gender-label), each with an id of its own and its
// text as its label.
std::u16string AccessibleGenderRadios(const std::u16string& gender) {
  std::u16string out(u"<span role=\"radiogroup\" aria-labelledby=\"Gender-label\">"sv);
  // The value serves as both id suffix and posted value, so the ids differ while the shared name
  // keeps the two radios exclusive.
  const auto radio = [&](std::u16string_view value, std::u16string_view key, std::u16string_view text) {
    out += u"<input class=\"AnswerCheckbox\" type=\"radio\" id=\"Gender-"sv;
    out += value;
    out += u"\" name=\"Gender\" value=\""sv;
    out += value;
    out += u'"';
    // An exact comparison: "m" or an empty gender leaves both radios unchecked.
    if (gender == value) out += u" checked"sv;
    out += u"> <label for=\"Gender-"sv;
    out += value;
    out += u"\">"sv;
    out += Label(key, text);
    out += u"</label>"sv;
  };
  radio(u"M", u"GenderMale", u"Male");
  out += u"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"sv;
  radio(u"F", u"GenderFemale", u"Female");
  out += u"</span>"sv;
  return out;
}

}  // namespace

std::u16string GenderRadios(const std::u16string& gender) {
  // Both forms post the same field, Gender, with M or F, so the choice does not affect what the
  // receiving page reads.
  if (AccessibleForms()) return AccessibleGenderRadios(gender);
  std::u16string out = u"<input class=\"AnswerCheckbox\" type=\"radio\" id=\"Gender\" name=\"Gender\" value=\"M\"";
  if (gender == u"M") out += u" checked";
  out += u"> ";
  out += Label(u"GenderMale", u"Male");
  out += u"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
  out += u"<input class=\"AnswerCheckbox\" type=\"radio\" id=\"Gender\" name=\"Gender\" value=\"F\"";
  if (gender == u"F") out += u" checked";
  out += u"> ";
  out += Label(u"GenderFemale", u"Female");
  return out;
}

void AppendPersonEmailTypeRow(address& self, std::u16string& out, const std::u16string& list, int32_t type) {
  AppendTypeRow(self, out,
                {.marker = kThreeSpaceStar,
                 .label_key = u"EmailType",
                 .label_default = u"Email Type",
                 .list = list,
                 .type = type,
                 .select_id = u"EmailType",
                 .code_prefix = u"WWW"});
}

std::u16string DateOfBirthInput(std::u16string_view prefix, const std::u16string& value,
                                std::u16string_view attribute) {
  // TextInput closes the tag, so the mask text added below stands beside the box as a hint and is
  // not part of the posted value.
  std::u16string out = TextInput(prefix, value, attribute);
  out += u' ';
  out += Label(u"DOBMask", u"(dd-mmm-yyyy)");
  return out;
}

}  // namespace tarnbeck::forms
