// The fields that the personal details form and the quick details form share.
#ifndef TARNBECK_CONTACTS_FORMS_PERSON_FIELDS_H_
#define TARNBECK_CONTACTS_FORMS_PERSON_FIELDS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnbeck {
class address;
}  // namespace tarnbeck

namespace tarnbeck::forms {

inline constexpr std::u16string_view kTitleInput =
    u"<input class=\"AnswerYesNo\" type=\"text\" id=\"Title\" name=\"Title\" maxlength=40 size=4 value=\"";
inline constexpr std::u16string_view kForenameInput =
    u"<input class=\"AnswerText\" type=\"text\" id=\"Forename\" name=\"Forename\" maxlength=40 size=40 value=\"";
inline constexpr std::u16string_view kSurnameInput =
    u"<input class=\"AnswerText\" type=\"text\" id=\"Surname\" name=\"Surname\" maxlength=40 size=40 value=\"";
inline constexpr std::u16string_view kHonoursInput =
    u"<input class=\"AnswerText\" type=\"text\" id=\"Honours\" name=\"Honours\" maxlength=40 size=40 value=\"";
inline constexpr std::u16string_view kEmailInput =
    u"<input class=\"AnswerText\" type=\"text\" id=\"Email\" name=\"Email\" maxlength=200 size=40 value=\"";

// The gender radio buttons M and F, the one equal to `gender` (case counts) checked, each followed by
// its label. With AccessibleForms: a radio group named by "Gender-label", ids Gender-M and Gender-F,
// each text a <label> of its radio.
std::u16string GenderRadios(const std::u16string& gender);

// The e-mail type row under a person's e-mail row (three-space star); web-site types (codes
// starting WWW) are left out of its list.
void AppendPersonEmailTypeRow(address& self, std::u16string& out, const std::u16string& list, int32_t type);

// The date of birth input closed by `attribute` and "> ", then the date mask text.
std::u16string DateOfBirthInput(std::u16string_view prefix, const std::u16string& value,
                                std::u16string_view attribute = {});

}  // namespace tarnbeck::forms

#endif  // TARNBECK_CONTACTS_FORMS_PERSON_FIELDS_H_
