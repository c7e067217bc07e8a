// BuildUser: the rows of a person's own details, for a new record or an update form.
#include <string>

#include "contacts/forms/form_rows.h"
#include "contacts/forms/person_fields.h"
#include "frame/module_state.h"
#include "frame/text_cache.h"
#include "tarnbeck/address.h"
#include "tarnbeck/convert.h"

namespace tarnbeck {
namespace {

using forms::Bit;
using forms::RowMark;

constexpr forms::RowShape kUserRow{};

void AppendDateOfBirthRow(std::u16string& out, const RowMark& row, const std::u16string& date_of_birth) {
  forms::AppendRow(
      out, kUserRow, row.marker, forms::Label(u"DOB", u"Date Of Birth:"),
      forms::DateOfBirthInput(
          u"<input class=\"AnswerMoney\" type=\"text\" id=\"DOB\" name=\"DOB\" maxlength=11 size=11 value=\"",
          date_of_birth, row.attribute));
}

// The gender radios, or for a locked row the gender as text with its value carried hidden (nothing
// for a gender other than M or F).
void AppendGenderRow(std::u16string& out, const RowMark& row, const std::u16string& gender) {
  // Fetched before the cell is built, so the row has its label even when the cell stays empty.
  const std::u16string label = forms::Label(u"Gender", u"Gender:");
  std::u16string cell;
  // An empty attribute means the row is not locked. Radios are not text inputs, so the lock is
  // expressed by replacing them rather than by adding readonly.
  if (row.attribute.empty()) {
    cell = forms::GenderRadios(gender);
  } else if (gender == u"M" || gender == u"F") {
    const bool male = gender == u"M";
    cell = male ? forms::Label(u"GenderMale", u"Male") : forms::Label(u"GenderFemale", u"Female");
    cell += u"<input class=\"AnswerCheckbox\" type=\"hidden\" id=\"Gender\" name=\"Gender\" value=\"";
    // Needs no encoding, because this branch is reached only with M or F.
    cell += gender;
    cell += u"\">";
  }
  forms::AppendRow(out, kUserRow, row.marker, label, cell);
}

}  // namespace

// Appends the rows in page order to one string. Two parameters are also results: readOnly is
// normalised and may be set by the e-mail lock, and sSalutation is filled in when its row is shown
// and it came in empty. Salutation and honours take their bits from the three iAlternate masks,
// the other rows from the details, mandatory and read-only masks.
Variant address::BuildUser(const int16_t& detailsbitwise, const int16_t& mandatorybitwise, const bool& IsUpdate,
                           std::u16string& readOnly, const std::u16string& sfTitle, const std::u16string& sfForename,
                           const std::u16string& sfSurname, const std::u16string& sfDOB, const std::u16string& sfGender,
                           const std::u16string& sfEmail, const std::u16string& sfTelSTD, const std::u16string& sfTelNo,
                           const std::u16string& sfTelExt, const std::u16string& sfFaxSTD,
                           const std::u16string& sfFaxNo, const std::u16string& sfFaxExt,
                           const int16_t& readonlybitwise, const bool& Override, const int32_t& sfEmailType,
                           const std::u16string& sfEmailTypeList, const int32_t& sfTelephoneType,
                           const std::u16string& sfTelephoneTypeList, const int32_t& sfFaxType,
                           const std::u16string& sfFaxTypeList, const std::u16string& sfNINumber, const bool& sfCustom,
                           const std::u16string& connectionString, std::u16string& sSalutation,
                           const std::u16string& sHonours, const int16_t& iAlternateMandBitwise,
                           const int16_t& iAlternateViewBitwise, const int16_t& iAlternateROBitwise,
                           const int16_t& iEditableIfEmptybitwise) {
  const frame::MemberCallScope call;  // one member call, as by name: the texts look at the database once
  // Comes first because the e-mail input inserts this text into its tag as it stands.
  readOnly = forms::NormalisedReadOnly(readOnly);
  frame::ApplyConnectionString(connectionString);
  const int16_t details = detailsbitwise;
  const int16_t mandatory = mandatorybitwise;
  // A main row is locked when its value is filled and its bit is in the read-only mask.
  const auto mark = [&](const std::u16string& value, int bit) {
    // An empty value keeps its row editable whether or not it is mandatory; BuildCompany does so
    // only for mandatory ones. With bit 4 in both masks, the forename "Ann" gets the padlock and
    // an empty forename gets the star.
    return forms::MarkRow(!value.empty() && Bit(readonlybitwise, bit), Bit(mandatory, bit));
  };
  std::u16string html;
  const auto text_row = [&](RowMark row, std::u16string_view key, std::u16string_view default_text,
                            std::u16string_view prefix, const std::u16string& value) {
    forms::AppendRow(html, kUserRow, row.marker, forms::Label(key, default_text),
                     forms::TextInput(prefix, value, row.attribute));
  };

  if (Bit(details, 2)) text_row(mark(sfTitle, 2), u"Title", u"Title:", forms::kTitleInput, sfTitle);
  if (Bit(details, 4)) text_row(mark(sfForename, 4), u"Forename", u"Forename(s):", forms::kForenameInput, sfForename);
  // Has no details bit, so it is written on every call. It bypasses mark() because the star must
  // not depend on the mandatory mask.
  text_row(forms::MarkRow(!sfSurname.empty() && Bit(readonlybitwise, 128), true), u"Surname", u"Surname:",
           forms::kSurnameInput, sfSurname);
  if (Bit(iAlternateViewBitwise, 1024)) {
    // A salutation supplied by the caller is kept. The composed one is made from title, surname,
    // forename, honours and the initials of the forename, and it reaches the caller only if this
    // row is shown.
    if (sSalutation.empty()) {
      // Shown and written back as it is: the page posts it to a member that quotes it itself.
      sSalutation = ToText(GetSalutationName(sfTitle, sfSurname, sfForename, sHonours, ToText(GetInitials(sfForename)),
                                             std::u16string()));
    }
    // The lock follows the forename, not the salutation: while the forename is empty the row stays
    // editable, even though a salutation may just have been composed.
    text_row(forms::MarkRow(!sfForename.empty() && Bit(iAlternateROBitwise, 1024), Bit(iAlternateMandBitwise, 1024)),
             u"Salutation", u"Salutation:",
             u"<input class=\"AnswerText\" type=\"text\" id=\"Salutation\" name=\"Salutation\" maxlength=40 size=40 "
             u"value=\"",
             sSalutation);
  }
  if (Bit(iAlternateViewBitwise, 2048)) {
    // Lifts the lock for empty honours. With a forename present and 2048 in iAlternateROBitwise,
    // empty honours are editable if 2048 is also in iEditableIfEmptybitwise and locked if it is
    // not; filled honours are locked in both cases.
    const bool editable_while_empty = sHonours.empty() && Bit(iEditableIfEmptybitwise, 2048);
    text_row(forms::MarkRow(!editable_while_empty && !sfForename.empty() && Bit(iAlternateROBitwise, 2048),
                            Bit(iAlternateMandBitwise, 2048)),
             u"Honours", u"Honours:", forms::kHonoursInput, sHonours);
  }
  if (Bit(details, 64)) AppendDateOfBirthRow(html, mark(sfDOB, 64), sfDOB);
  if (Bit(details, 8)) AppendGenderRow(html, mark(sfGender, 8), sfGender);

  // The block is left out for a clear bit 256 only when sfCustom is set as well; otherwise the
  // global setting, Override and IsUpdate decide.
  if (forms::ShownOnUpdateForm(u"globalEmailUpd", Override, IsUpdate) && !(!Bit(details, 256) && sfCustom)) {
    const bool locked = !sfEmail.empty() && Bit(readonlybitwise, 256);
    // The spaced spelling puts three spaces before the star or the blank; a locked row still gets
    // the plain padlock.
    const RowMark row = forms::MarkRow(locked, Bit(mandatory, 256), forms::kSpacedMarker);
    // Changes the caller's string too, so after the call a locked e-mail can be told from
    // readOnly. The other rows use their own attribute and are not affected.
    if (locked) readOnly = forms::kReadOnlyWord;
    forms::AppendRow(html, kUserRow, row.marker, forms::Label(u"Email", u"Email:"),
                     forms::TextInput(forms::kEmailInput, sfEmail, readOnly));
    // Leaves out lookup types whose code starts with WWW, which the e-mail type row of
    // BuildCompany does not do.
    forms::AppendPersonEmailTypeRow(*this, html, sfEmailTypeList, sfEmailType);
  }

  // Bit 512 stands for this row here, whereas in BuildCompany it removes the telephone extension;
  // a details mask cannot be carried over from one form to the other.
  if (Bit(details, 512)) {
    text_row(mark(sfNINumber, 512), u"NiNumber", u"NI Number:",
             u"<input class=\"AnswerText\" type=\"text\" id=\"NINumber\" name=\"NINumber\" maxlength=40 size=40 "
             u"value=\"",
             sfNINumber);
  }

  if (forms::ShownOnUpdateForm(u"globalTeleUpd", Override, IsUpdate)) {
    // The extension cells are fixed as shown, here and for the fax. If bit 16 is clear the number
    // row is dropped, but the type is still carried in a hidden field.
    forms::AppendNumberRows(*this, html, kUserRow,
                            {forms::kTelephone, Bit(details, 16), true, mark(sfTelNo, 16), sfTelSTD, sfTelNo, sfTelExt,
                             sfTelephoneTypeList, sfTelephoneType});
    forms::AppendNumberRows(*this, html, kUserRow,
                            {forms::kFax, Bit(details, 32), true, mark(sfFaxNo, 32), sfFaxSTD, sfFaxNo, sfFaxExt,
                             sfFaxTypeList, sfFaxType});
  }
  return Variant(std::move(html));
}

}  // namespace tarnbeck
