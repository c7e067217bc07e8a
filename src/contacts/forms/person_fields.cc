#include "contacts/forms/person_fields.h"

#include "contacts/forms/accessible.h"
#include "contacts/forms/form_rows.h"

namespace tarnbeck::forms {

namespace {

// The radios as a group named by the row's label (Gender-label), each with an id of its own and its
// text as its label.
std::u16string AccessibleGenderRadios(const std::u16string& gender) {
  std::u16string out = u"<span role=\"radiogroup\" aria-labelledby=\"Gender-label\">";
  const auto radio = [&](std::u16string_view value, std::u16string_view key, std::u16string_view text) {
    const std::u16string id = u"Gender-" + std::u16string(value);
    out += u"<input class=\"AnswerCheckbox\" type=\"radio\" id=\"" + id + u"\" name=\"Gender\" value=\"" +
           std::u16string(value) + u"\"";
    if (gender == value) out += u" checked";
    out += u"> <label for=\"" + id + u"\">" + Label(key, text) + u"</label>";
  };
  radio(u"M", u"GenderMale", u"Male");
  out += u"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
  radio(u"F", u"GenderFemale", u"Female");
  return out + u"</span>";
}

}  // namespace

std::u16string GenderRadios(const std::u16string& gender) {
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
  std::u16string out = TextInput(prefix, value, attribute);
  out += u' ';
  out += Label(u"DOBMask", u"(dd-mmm-yyyy)");
  return out;
}

}  // namespace tarnbeck::forms
