// BuildTelephone: a table for one telephone or fax number with its default flag and type.
#include <string>
#include <vector>

#include "contacts/forms/form_rows.h"
#include "contacts/text_ops.h"
#include "frame/general_sql.h"
#include "frame/general_text.h"
#include "frame/module_state.h"
#include "frame/text_cache.h"
#include "tarnbeck/address.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"

namespace tarnbeck {
namespace {

using forms::kCrLf;

constexpr int16_t kTrue = -1;  // IsNew counts only when it holds true
constexpr forms::RowShape kNumberRow{.marker_cell = false};

// The four parts of a number: dialling code, number, extension, main flag.
struct NumberParts {
  std::u16string std_code, number, extension, main;
};

NumberParts SplitParts(const std::u16string& text, int32_t telephone_ref) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (size_t bar = text.find(u'|'); bar != std::u16string::npos; bar = text.find(u'|', start)) {
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  parts.push_back(text.substr(start));
  if (parts.size() < 4) {
    Raise(err::kSubscriptOutOfRange, u"telephone_ref " + Decimal(telephone_ref) + u" names no telephone row");
  }
  return {parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace

Variant address::BuildTelephone(const int32_t& TelephoneRef, const int16_t& IsNew, const int32_t& AddType,
                                const std::u16string& IsMain, const std::u16string& sfEmailTypeList,
                                const std::u16string& connectionString, const std::u16string& HTMLNameDifferentiator,
                                const bool& mainTurnOffTickBoxOption) {
  const frame::MemberCallScope call;  // one member call, as by name: the texts look at the database once
  frame::ApplyConnectionString(connectionString);
  const std::u16string none;  // the stored connection string
  NumberParts parts;
  std::u16string type_code;
  if (IsNew != kTrue) {
    const std::u16string ref = Decimal(TelephoneRef);
    parts = SplitParts(ToText(frame::LookupValue(u"SELECT isNull(std_code,'') + '|' + isNull(number,'') + '|' +  "
                                                 u"isNull(extension,'') + '|' +  isNull(main_number,'') FROM telephone "
                                                 u"WHERE telephone_ref = " +
                                                     ref,
                                                 none)),
                       TelephoneRef);
    type_code = ToText(frame::LookupValue(
        u"SELECT l.lookup_code AS lookup_code FROM lookup l, telephone t WHERE l.lookup_ref = t.type AND "
        u"t.telephone_ref =" +
            ref,
        none));
  } else {
    parts = SplitParts(u"|||" + IsMain, TelephoneRef);
    type_code =
        ToText(frame::LookupValue(u"SELECT lookup_code FROM lookup WHERE lookup_ref = " + Decimal(AddType), none));
  }
  const bool fax = contacts::UpperCase(type_code.substr(0, 3)) == u"FAX";
  // The suffix goes into ids and names: encoded like any attribute value.
  const std::u16string suffix = frame::HtmlEncode(HTMLNameDifferentiator);
  const bool main = contacts::UpperCase(parts.main) == u"Y";

  std::u16string html = u"<table>\r\n";
  const bool combined = forms::CombinedNumberMode();
  // A fax number keeps the telephone field names; only its label differs.
  forms::AppendNumberRow(html, kNumberRow, {},
                         {.kind = forms::kTelephone,
                          .suffix = suffix,
                          .std_code = parts.std_code,
                          .number = parts.number,
                          .extension = parts.extension,
                          .combined = combined,
                          .joined = combined},
                         fax ? forms::kFax : forms::kTelephone);
  if (mainTurnOffTickBoxOption) {
    // The number's own flag, so that saving the form does not make every number the default.
    forms::AppendHidden(html, u"main" + suffix, main ? u"Y" : u"N", kCrLf);
    forms::AppendHidden(html, u"TelType" + suffix, Decimal(AddType), forms::kHiddenLineTail);
  } else {
    forms::AppendDefaultFlag(html, u"", forms::Label(u"TelephoneDefault", u"Default Number:"),
                             forms::TickBox(u" ", u"main", u"", main), u" ");
    forms::AppendTypeRow(*this, html,
                         {.label_key = u"PhoneType",
                          .label_default = u"Telephone Type",
                          .list = sfEmailTypeList,
                          .type = AddType,
                          .select_id = u"TelType"});
    html += u"</tr>\r\n";
  }
  html += u"</table>\r\n";
  return Variant(std::move(html));
}

}  // namespace tarnbeck
