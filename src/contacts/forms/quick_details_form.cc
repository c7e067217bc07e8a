// BuildGrabDetails: the short form that asks for the personal details still missing.
#include <string>

#include "contacts/forms/form_rows.h"
#include "contacts/forms/person_fields.h"
#include "contacts/text_ops.h"
#include "frame/module_state.h"
#include "frame/text_cache.h"
#include "tarnbeck/address.h"

namespace tarnbeck {
namespace {

using forms::Bit;

// The rows built here share this shape; the two type rows, appended through helpers that also get
// the address object, don't take it.
constexpr forms::RowShape kGrabRow{};
constexpr std::u16string_view kMarker = forms::kNineSpaceStar;  // every shown detail is mandatory

// A value counts as filled when it is not empty and not the text of a false look-up result.
bool Filled(const std::u16string& value) { return !value.empty() && contacts::UpperCase(value) != u"FALSE"; }

}  // namespace

// Returns only the rows, one after another, and adds no table or form tag around them. The two
// masks work as pairs: a bit in the details mask asks for a row, and the same bit in the empty
// mask drops the row again once a value is held. With detailsbitwise 6, emptybitwise 4, title "Mr"
// and forename "Ann", the title row appears (bit 2 is not in the empty mask) and the forename row
// does not.
Variant address::BuildGrabDetails(
    const int16_t& detailsbitwise, const int16_t& emptybitwise, const std::u16string& sfTitle,
    const std::u16string& sfForename, const std::u16string& sfSurname, const std::u16string& sfDOB,
    const std::u16string& sfGender, const std::u16string& sfEmail, const std::u16string& sfTelSTD,
    const std::u16string& sfTelNo, const std::u16string& sfTelExt, const std::u16string& sfFaxSTD,
    const std::u16string& sfFaxNo, const std::u16string& sfFaxExt, const std::u16string& sfNINumber,
    const int32_t& sfEmailType, const std::u16string& sfEmailTypeList, const int32_t& sfTelephoneType,
    const std::u16string& sfTelephoneTypeList, const int32_t& sfFaxType, const std::u16string& sfFaxTypeList,
    const std::u16string& connectionString, const std::u16string& sfSalutation, const std::u16string& sfHonours,
    const int16_t& detailsbitwise1, const int16_t& emptybitwise1) {
  const frame::MemberCallScope call;  // one member call, as by name: the texts look at the database once
  // Comes before the first label is built, since the label texts may need the database.
  frame::ApplyConnectionString(connectionString);
  // Shown by the details mask, unless the bit is in the empty mask too and the value is filled.
  const auto shown = [](int16_t details, int16_t empty, int bit, bool filled) {
    // A bit set only in the empty mask shows nothing, and a filled value still gets its row, with
    // the value in the input, when the empty mask lacks the bit.
    return Bit(details, bit) && !(Bit(empty, bit) && filled);
  };
  const auto main_shown = [&](int bit, const std::u16string& value) {
    return shown(detailsbitwise, emptybitwise, bit, Filled(value));
  };
  // Rows are appended in the order of the tests below, so moving a block moves its row on the
  // page.
  std::u16string html;
  const auto text_row = [&](std::u16string_view key, std::u16string_view default_text, std::u16string_view prefix,
                            const std::u16string& value) {
    forms::AppendRow(html, kGrabRow, kMarker, forms::Label(key, default_text), forms::TextInput(prefix, value));
  };

  if (main_shown(2, sfTitle)) text_row(u"Title", u"Title:", forms::kTitleInput, sfTitle);
  if (main_shown(4, sfForename)) text_row(u"Forename", u"Forename(s):", forms::kForenameInput, sfForename);
  if (main_shown(256, sfSurname)) text_row(u"Surname", u"Surname:", forms::kSurnameInput, sfSurname);
  // Salutation and honours have their own pair of masks, where bits 2 and 4 are used again; in the
  // first pair these bits stand for title and forename, so main_shown would test the wrong masks
  // here.
  if (shown(detailsbitwise1, emptybitwise1, 2, Filled(sfSalutation))) {
    text_row(u"Salutation", u"Salutation:",
             u"<input class=\"AnswerText\" type=\"text\" id=\"salutation\" name=\"salutation\" maxlength=40 size=40 "
             u"value=\"",
             sfSalutation);
  }
  if (shown(detailsbitwise1, emptybitwise1, 4, Filled(sfHonours))) {
    text_row(u"Honours", u"Honours:", forms::kHonoursInput, sfHonours);
  }
  if (main_shown(64, sfDOB)) {
    forms::AppendRow(
        html, kGrabRow, kMarker, forms::Label(u"DOB", u"Date Of Birth:"),
        forms::DateOfBirthInput(
            u"<input class=\"AnswerMoney\" type=\"text\" id=\"DOB\" name=\"DOB\" maxlength=10 size=10 value=\"",
            sfDOB));
  }
  if (main_shown(8, sfGender)) {
    const std::u16string label = forms::Label(u"Gender", u"Gender:");
    forms::AppendRow(html, kGrabRow, kMarker, label, forms::GenderRadios(sfGender));
  }
  // The email type has no bit of its own: it follows the address, so a filled address that hides
  // the email row hides the type row too.
  if (main_shown(128, sfEmail)) {
    text_row(u"Email", u"Email:", forms::kEmailInput, sfEmail);
    forms::AppendPersonEmailTypeRow(*this, html, sfEmailTypeList, sfEmailType);
  }
  if (main_shown(2048, sfNINumber)) {
    text_row(u"NiNumber", u"NI Number:",
             u"<input class=\"AnswerText\" type=\"text\" id=\"NINumber\" name=\"NINumber\" maxlength=10 size=10 "
             u"value=\"",
             sfNINumber);
  }
  // Writes two rows, the number and then its type, so that telephone and fax are laid out alike.
  const auto number_rows = [&](const forms::NumberKind& kind, const std::u16string& std_code,
                               const std::u16string& number, const std::u16string& extension,
                               const std::u16string& list, int32_t type) {
    forms::AppendNumberRow(html, kGrabRow, kMarker,
                           {.kind = kind,
                            .std_code = std_code,
                            .number = number,
                            .extension = extension,
                            .combined = forms::CombinedNumberMode()});
    forms::AppendNumberTypeRow(*this, html, kind, list, type);
  };
  // Only the number itself counts as the value. A dialling code or extension held without a number
  // does not hide the rows, and is passed on to them.
  if (main_shown(16, sfTelNo)) {
    number_rows(forms::kTelephone, sfTelSTD, sfTelNo, sfTelExt, sfTelephoneTypeList, sfTelephoneType);
  }
  // The fax number alone is compared with FALSE case-sensitively.
  if (shown(detailsbitwise, emptybitwise, 32, !sfFaxNo.empty() && sfFaxNo != u"FALSE")) {
    number_rows(forms::kFax, sfFaxSTD, sfFaxNo, sfFaxExt, sfFaxTypeList, sfFaxType);
  }
  // When no row is due, this is an empty text, not a null Variant.
  return Variant(std::move(html));
}

}  // namespace tarnbeck
