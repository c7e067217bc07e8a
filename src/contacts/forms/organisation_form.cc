// BuildCompany: the rows of an organisation's details, for a new record or an update form.
#include <string>

#include "contacts/forms/form_rows.h"
#include "contacts/forms/person_fields.h"
#include "frame/module_state.h"
#include "tarnbeck/address.h"
#include "tarnbeck/convert.h"

namespace tarnbeck {
namespace {

using forms::Bit;
using forms::kCrLf;
using forms::RowMark;

constexpr forms::RowShape kCompanyRow{};
// The parent row and the lower rows stand one piece to a line.
constexpr forms::RowShape kParentRow{.lined = true, .closer = forms::kSpacedRowCloser};
constexpr forms::RowShape kLowerRow{.indent = u"    ", .lined = true};
constexpr std::u16string_view kLowerPadlock =
    u"        <img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\">";

}  // namespace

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
  readOnly = forms::NormalisedReadOnly(readOnly);
  frame::ApplyConnectionString(connectionString);
  const int16_t details = detailsbitwise;
  const int16_t mandatory = mandatorybitwise;
  // A row is locked by its read-only bit, unless it is mandatory and its own value still empty.
  const auto locked = [&](int bit, const std::u16string& value) {
    return Bit(readonlybitwise, bit) && !(Bit(mandatory, bit) && value.empty());
  };
  std::u16string html;

  {
    const RowMark row = forms::MarkRow(locked(128, sfCompanyName), true);
    forms::AppendRow(html, kCompanyRow, row.marker,
                     forms::Label(u"CompanyNameLabel", u"Company/Organisation Name:", u"Update"),
                     forms::TextInput(u"<input class=\"AnswerText\" type=\"text\" id=\"CompanyName\" "
                                      u"name=\"CompanyName\" maxlength=40 size=40 value=\"",
                                      sfCompanyName, row.attribute));
  }

  if (forms::ShownOnUpdateForm(u"globalEmailUpd", Override, IsUpdate) && !(!Bit(details, 256) && sfCustom)) {
    // Tested on the e-mail itself: a mandatory address still empty stays editable.
    const bool email_locked = locked(256, sfEmail);
    const RowMark row = forms::MarkRow(email_locked, Bit(mandatory, 256));
    if (email_locked) readOnly = forms::kReadOnlyWord;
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
    const auto number_rows = [&](const forms::NumberKind& kind, int bit, int no_extension_bit,
                                 const std::u16string& std_code, const std::u16string& number,
                                 const std::u16string& extension, const std::u16string& list, int32_t type) {
      const bool combined = forms::CombinedNumberMode();
      if (Bit(details, bit)) {
        const RowMark row = forms::MarkRow(locked(bit, number), Bit(mandatory, bit));
        forms::AppendNumberRow(html, kCompanyRow, row.marker,
                               {.kind = kind,
                                .std_code = std_code,
                                .number = number,
                                .extension = extension,
                                .combined = combined,
                                .extension_cells = !Bit(details, no_extension_bit),
                                .attribute = row.attribute});
      }
      forms::AppendNumberTypeRow(*this, html, kind, Bit(details, bit) ? list : std::u16string(), type);
    };
    number_rows(forms::kTelephone, 16, 512, sfTelSTD, sfTelNo, sfTelExt, sfTelephoneTypeList, sfTelephoneType);
    number_rows(forms::kFax, 32, 8, sfFaxSTD, sfFaxNo, sfFaxExt, sfFaxTypeList, sfFaxType);
  }

  if (Bit(details, 64) && showParent == 1) {
    forms::AppendRow(
        html, kParentRow, u"   " + std::u16string(forms::kPadlock), forms::Label(u"OrgParentTitle", u"Parent"),
        u"   " +
            forms::TextInput(u"<input type=\"text\" readonly class=\"AnswerText\" id=parent name=parent value=\"",
                             sfParentName) +
            u"\r\n");
  }
  html += u"   ";
  forms::AppendHidden(html, u"parentref", forms::Decimal(ParentRef), kCrLf);

  // A locked type or status is shown as text; an editable one as its list.
  const auto lookup_row = [&](bool is_locked, bool is_mandatory, std::u16string_view key,
                              std::u16string_view default_text, std::u16string_view locked_input,
                              const std::u16string& text, const std::u16string& list, int32_t current,
                              std::u16string_view select_id) {
    const RowMark row = forms::MarkRow(is_locked, is_mandatory, forms::kPlainMarker, kLowerPadlock);
    const std::u16string label = forms::Label(key, default_text);
    std::u16string input;
    if (is_locked) {
      input = forms::TextInput(locked_input, text) + u"\r\n";
    } else {
      const Variant select =
          AddressDropDownList(list, current, std::u16string(select_id), false, std::u16string(), std::u16string());
      if (!select.IsEmpty()) input = ToText(select);
    }
    forms::AppendRow(html, kLowerRow, row.marker, label, input);
  };
  if (Bit(details, 2)) {
    const bool type_locked = sfOrgTypeList.empty() || Bit(readonlybitwise, 2);
    lookup_row(type_locked, Bit(mandatory, 2), u"OrgTypeTitle", u"Type",
               u"<input type=\"text\" class=\"AnswerText\" readonly id=otype name=otype" + readOnly + u" value=\"",
               sfOrgType, sfOrgTypeList, sfOrgTypeRef, u"OrgType");
  }
  if (Bit(details, 2048)) {
    const bool status_locked = sfOrgStsList.empty() || Bit(readonlybitwise, 4);
    lookup_row(status_locked, Bit(mandatory, 4), u"OrgStatusTitle", u"Status",
               u"<input type=\"text\" class=\"AnswerText\" readonly id=osts name=osts value=\"", sfOrgSts, sfOrgStsList,
               sfOrgStsRef, u"OrgStatus");
  }
  if (Bit(details, 4096)) {
    const RowMark row =
        forms::MarkRow(Bit(readonlybitwise, 1024), Bit(mandatory, 64), forms::kPlainMarker, kLowerPadlock);
    forms::AppendRow(html, kLowerRow, row.marker, forms::Label(u"OrgHeadCount", u"Head Count"),
                     u"<input type=\"text\" class=\"AnswerText\" id=oHeadCount " + std::u16string(row.attribute) +
                         u" name=oHeadCount value=\"" + forms::Decimal(iHeadCount) + u"\">\r\n");
  }
  return Variant(std::move(html));
}

}  // namespace tarnbeck
