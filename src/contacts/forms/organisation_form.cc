// BuildCompany: the rows of an organisation's details, for a new record or an update form.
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
using forms::kCrLf;
using forms::RowMark;

// The RowShape defaults: cells inline behind three spaces, with a marker cell. The name, e-mail,
// telephone and fax rows share it.
constexpr forms::RowShape kCompanyRow{};
// The parent row and the lower rows stand one piece to a line.
constexpr forms::RowShape kParentRow{.lined = true, .closer = forms::kSpacedRowCloser};
constexpr forms::RowShape kLowerRow{.indent = u"    ", .lined = true};
// The eight leading spaces belong to the marker text, because a lined row puts the marker on a
// line of its own.
constexpr std::u16string_view kLowerPadlock =
    u"        <img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\">";

// The parent's name (read only; when `shown`) and its reference carried hidden.
void AppendParentRows(std::u16string& out, bool shown, const std::u16string& parent_name, int32_t parent_ref) {
  // The padlock is written directly instead of through MarkRow, since this input is fixed as
  // readonly and has no editable state.
  if (shown) {
    forms::AppendRow(
        out, kParentRow, u"   " + std::u16string(forms::kPadlock), forms::Label(u"OrgParentTitle", u"Parent"),
        u"   " +
            forms::TextInput(u"<input type=\"text\" readonly class=\"AnswerText\" id=parent name=parent value=\"",
                             parent_name) +
            u"\r\n");
  }
  // Written whether or not the row above was, so the form posts the parent reference even when the
  // name is not shown.
  out += u"   ";
  forms::AppendHidden(out, u"parentref", Decimal(parent_ref), kCrLf);
}

// A lookup row of the lower block: a locked type or status is shown as text, an editable one as its list.
struct LookupRow {
  bool locked;
  bool mandatory;
  std::u16string_view key;
  std::u16string_view default_text;
  // A view that ends at the opening quote of the value; the text behind it has to outlive the
  // AppendLookupRow call.
  std::u16string_view locked_input;
  const std::u16string& text;
  const std::u16string& list;
  int32_t current;
  std::u16string_view select_id;
};

void AppendLookupRow(address& self, std::u16string& out, const LookupRow& lookup) {
  const RowMark row = forms::MarkRow(lookup.locked, lookup.mandatory, forms::kPlainMarker, kLowerPadlock);
  const std::u16string label = forms::Label(lookup.key, lookup.default_text);
  std::u16string input;
  if (lookup.locked) {
    // The attribute of the RowMark is not needed here: both callers pass a locked_input that
    // already says readonly.
    input = forms::TextInput(lookup.locked_input, lookup.text) + u"\r\n";
  } else {
    // With an empty contains text no filter on the lookup code is added, so the false before it
    // has no effect. An empty Variant comes back when the list names no lookup or no row is found;
    // the cell is then blank, but the row is still written.
    const Variant select = self.AddressDropDownList(lookup.list, lookup.current, std::u16string(lookup.select_id),
                                                    false, std::u16string(), std::u16string());
    if (!select.IsEmpty()) input = ToText(select);
  }
  forms::AppendRow(out, kLowerRow, row.marker, label, input);
}

}  // namespace

// Appends the rows to one string in page order. readOnly works both ways: the caller's word is
// normalised, used in the e-mail input, set if the e-mail is locked, and left for the caller to
// read. The masks do not number their bits alike: the status row is shown by 2048 in the details
// mask but locked and starred by 4 in the other two.
Variant address::BuildCompany(
    const int16_t& detailsbitwise, const int16_t& mandatorybitwise, const bool& IsUpdate, std::u16string& readOnly,
    const std::u16string& sfCompanyName, const std::u16string& sfEmail, const std::u16string& sfTelSTD,
    const std::u16string& sfTelNo, const std::u16string& sfTelExt, const std::u16string& sfFaxSTD,
    const std::u16string& sfFaxNo, const std::u16string& sfFaxExt, const int16_t& readonlybitwise, const bool& Override,
    const int32_t& sfEmailType, const std::u16string& sfEmailTypeList, const int32_t& sfTelephoneType,
    const std::u16string& sfTelephoneTypeList, const int32_t& sfFaxType, const std::u16string& sfFaxTypeList,
    const bool& sfCustom, const std::u16string& sfParentName, const int32_t& ParentRef, const std::u16string& sfOrgType,
    const std::u16string& sfOrgTypeList, const int32_t& sfOrgTypeRef, const std::u16string& sfOrgSts,
    const std::u16string& sfOrgStsList, const int32_t& sfOrgStsRef, const std::u16string& connectionString,
    const int32_t& showParent, const int32_t& iHeadCount) {
  const frame::MemberCallScope call;  // one member call, as by name: the texts look at the database once
  // Has to precede the first use, because the text goes into input tags as it stands: "readonly"
  // becomes " ReadOnly", whose leading space separates it from the attribute before it, and other
  // words become empty.
  readOnly = forms::NormalisedReadOnly(readOnly);
  frame::ApplyConnectionString(connectionString);
  const int16_t details = detailsbitwise;
  const int16_t mandatory = mandatorybitwise;
  // A row is locked by its read-only bit, unless it is mandatory and its own value still empty.
  const auto locked = [&](int bit, const std::u16string& value) {
    // With bit 16 in both masks, an empty telephone number stays editable so that it can be filled
    // in, and a filled one is locked. With the bit in the read-only mask alone, the row is locked
    // even while empty.
    return Bit(readonlybitwise, bit) && !(Bit(mandatory, bit) && value.empty());
  };
  std::u16string html;

  {
    // Written whatever the details mask says, and starred unless locked, without asking the
    // mandatory mask for the star.
    const RowMark row = forms::MarkRow(locked(128, sfCompanyName), true);
    forms::AppendRow(html, kCompanyRow, row.marker,
                     forms::Label(u"CompanyNameLabel", u"Company/Organisation Name:", u"Update"),
                     forms::TextInput(u"<input class=\"AnswerText\" type=\"text\" id=\"CompanyName\" "
                                      u"name=\"CompanyName\" maxlength=40 size=40 value=\"",
                                      sfCompanyName, row.attribute));
  }

  // A clear bit 256 hides the block only when sfCustom is set: details 0 with sfCustom false still
  // shows the e-mail.
  if (forms::ShownOnUpdateForm(u"globalEmailUpd", Override, IsUpdate) && !(!Bit(details, 256) && sfCustom)) {
    // Tested on the e-mail itself: a mandatory address still empty stays editable.
    const bool email_locked = locked(256, sfEmail);
    const RowMark row = forms::MarkRow(email_locked, Bit(mandatory, 256));
    // Outlasts this block: the caller gets it back, and the text input of a locked organisation
    // type includes it.
    if (email_locked) readOnly = forms::kReadOnlyWord;
    // The input takes readOnly, not the row's attribute, so a readOnly passed in by the caller
    // applies even when the row has no padlock.
    forms::AppendRow(html, kCompanyRow, row.marker, forms::Label(u"Email", u"Email:"),
                     forms::TextInput(forms::kEmailInput, sfEmail, readOnly));
    forms::AppendTypeRow(*this, html,
                         {.marker = forms::kNineSpaceStar,
                          .label_key = u"EmailType",
                          .label_default = u"Email Type",
                          .list = sfEmailTypeList,
                          .type = sfEmailType,
                          .select_id = u"EmailType"});
  }

  if (forms::ShownOnUpdateForm(u"globalTeleUpd", Override, IsUpdate)) {
    // The number alone decides the lock; a filled dialling code or extension does not count.
    const auto mark = [&](int bit, const std::u16string& number) {
      return forms::MarkRow(locked(bit, number), Bit(mandatory, bit));
    };
    // Bit 512, like bit 8 for the fax, works in reverse and removes the extension cells: details
    // 528 (16 + 512) shows the telephone number without them. With bit 16 clear the type is still
    // carried, as a hidden field.
    forms::AppendNumberRows(*this, html, kCompanyRow,
                            {forms::kTelephone, Bit(details, 16), !Bit(details, 512), mark(16, sfTelNo), sfTelSTD,
                             sfTelNo, sfTelExt, sfTelephoneTypeList, sfTelephoneType});
    forms::AppendNumberRows(*this, html, kCompanyRow,
                            {forms::kFax, Bit(details, 32), !Bit(details, 8), mark(32, sfFaxNo), sfFaxSTD, sfFaxNo,
                             sfFaxExt, sfFaxTypeList, sfFaxType});
  }

  AppendParentRows(html, Bit(details, 64) && showParent == 1, sfParentName, ParentRef);
  if (Bit(details, 2)) {
    // Kept in a named string because LookupRow stores just a view of it, which must stay valid
    // through the call below.
    const std::u16string type_input =
        u"<input type=\"text\" class=\"AnswerText\" readonly id=otype name=otype" + readOnly + u" value=\"";
    // An empty list locks the row too, as it offers nothing to choose from. Unlike in locked(), a
    // mandatory value that is still empty does not lift the lock.
    AppendLookupRow(*this, html,
                    {sfOrgTypeList.empty() || Bit(readonlybitwise, 2), Bit(mandatory, 2), u"OrgTypeTitle", u"Type",
                     type_input, sfOrgType, sfOrgTypeList, sfOrgTypeRef, u"OrgType"});
  }
  if (Bit(details, 2048)) {
    AppendLookupRow(*this, html,
                    {sfOrgStsList.empty() || Bit(readonlybitwise, 4), Bit(mandatory, 4), u"OrgStatusTitle", u"Status",
                     u"<input type=\"text\" class=\"AnswerText\" readonly id=osts name=osts value=\"", sfOrgSts,
                     sfOrgStsList, sfOrgStsRef, u"OrgStatus"});
  }
  if (Bit(details, 4096)) {
    // The lock does not look at the value, so a head count of 0 is locked like any other. Three
    // different bits govern the row: 4096 shows it, 1024 locks it, 64 stars it.
    const RowMark row =
        forms::MarkRow(Bit(readonlybitwise, 1024), Bit(mandatory, 64), forms::kPlainMarker, kLowerPadlock);
    forms::AppendRow(html, kLowerRow, row.marker, forms::Label(u"OrgHeadCount", u"Head Count"),
                     u"<input type=\"text\" class=\"AnswerText\" id=oHeadCount " + std::u16string(row.attribute) +
                         u" name=oHeadCount value=\"" + Decimal(iHeadCount) + u"\">\r\n");
  }
  return Variant(std::move(html));
}

}  // namespace tarnbeck
