// BuildAddress: the rows of the postal address form, its validator field and the postcode look-up.
#include <string>

#include "contacts/forms/form_rows.h"
#include "contacts/forms/script_literal.h"
#include "contacts/forms/validator_text.h"
#include "contacts/text_ops.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "frame/general_sql.h"
#include "frame/general_text.h"
#include "frame/module_state.h"
#include "frame/text_cache.h"
#include "tarnbeck/address.h"
#include "tarnbeck/convert.h"

namespace tarnbeck {
namespace {

using forms::Bit;
using forms::kCrLf;

constexpr forms::RowShape kAddressRow{.closer = forms::kSpacedRowCloser};
constexpr forms::RowShape kFirstLineRow{.tight_marker = true, .closer = forms::kSpacedRowCloser};
constexpr forms::RowShape kCommentsRow{.label_cell = u"<td class=\"Text\" valign=\"top\">"};

constexpr std::u16string_view kDefaultPafButton =
    u"<div align=center><input class=\"AnswerButton\" id=\"PafButton\" name=\"PafButton\" value=\"Find Address\" "
    u"type=\"Button\" onclick=\"javascript: openPafWindow(this);\"></div>";
constexpr std::u16string_view kUkCountrySql =
    u"SELECT l.lookup_ref AS lr FROM lookup l, lookup_type lt WHERE l.lookup_type_ref = lt.lookup_type_ref AND "
    u"lt.lookup_type_code = 'CTRY' AND l.lookup_code = 'UK'";
constexpr std::u16string_view kCountriesSql =
    u"SELECT isNull(l.lookup_full_desc, '') AS lfd, l.lookup_ref AS lr FROM lookup l, lookup_type lt WHERE "
    u"l.lookup_type_ref = lt.lookup_type_ref AND lt.lookup_type_code = 'CTRY' AND (l.valid_to is null OR "
    u"l.valid_to > getdate()) ORDER BY l.lookup_full_desc";

// The mandatory fields with their labels, "Field,Label|" each, for AmmendLocation to check.
class Validator {
 public:
  // The marker of a row, appending the row's entry when it is mandatory.
  std::u16string_view Mark(bool mandatory, std::u16string_view field, std::u16string_view key,
                           std::u16string_view default_text) {
    if (!mandatory) return u"&nbsp;";
    Add(field, forms::Label(key, default_text));
    return u"*";
  }
  void Add(std::u16string_view field, const std::u16string& label) { text_.Add(field, label); }
  const std::u16string& text() const { return text_.text(); }

 private:
  forms::ValidatorText text_;
};

// One text row of the form, carried hidden when `hidden_fallback` and not shown.
struct TextRow {
  int bit;
  std::u16string_view field;
  std::u16string_view label_key;
  std::u16string_view label_default;
  std::u16string_view input;  // the input element up to value="
  const std::u16string& value;
  bool hidden_fallback;
};

void AppendTextRow(std::u16string& out, Validator& validator, int16_t details, int16_t mandatory, const TextRow& row,
                   std::u16string_view attribute = {}) {
  if (!Bit(details, row.bit)) {
    if (row.hidden_fallback) forms::AppendHidden(out, row.field, row.value);
    return;
  }
  const std::u16string_view marker =
      validator.Mark(Bit(mandatory, row.bit), row.field, row.label_key, row.label_default);
  forms::AppendRow(out, kAddressRow, marker, forms::Label(row.label_key, row.label_default),
                   forms::TextInput(row.input, row.value, attribute));
}

void AppendPafRow(std::u16string& out) {
  out += u"<tr>\r\n   <td class=\"Text\" colspan=3>\r\n";
  out += forms::Label(u"PAFText",
                      u"Please enter the house number into address line 1 and the postcode and click 'find address'.");
  out += kCrLf;
  out += forms::Label(u"PAFButton", kDefaultPafButton);
  out += u"\r\n   </td>\r\n  </tr>\r\n";
}

void AppendPafScript(std::u16string& out, bool& script_pending, const std::u16string& prefix) {
  if (script_pending) {
    out += u"<script src=\"../common/paf.js\" language=\"JavaScript\" type=\"text/javascript\"></script>\r\n";
    script_pending = false;
  }
  out += u"<script onerror=\"null\" language=\"JavaScript\">\r\n        prefix = ";
  // A literal that cannot end early, whatever the prefix holds.
  out += forms::ScriptStringLiteral(prefix);
  out +=
      u";\r\n"
      u"\r\n"
      u"       //get the form object\r\n"
      u"        myForm=getFormName(prefix);\r\n"
      u"\r\n"
      u"        //prepare the address information\r\n"
      u"        prepareAddressForPaf('', myForm);\r\n"
      u"\r\n"
      u"       //setAddressValuesForPaf(prefix, myForm, '', '', '7 Example Lane', '', '', 'Examplebury', "
      u"'Exampleshire', 'ZZ9 9ZZ', 'Germany');\r\n"
      u"       //clearAddressForPaf(prefix, myForm);\r\n"
      u"</script>\r\n";
}

// The display name row, or the name carried hidden when the form does not show it.
void AppendDisplayNameRow(std::u16string& out, Validator& validator, int16_t details, int16_t mandatory,
                          const std::u16string& display_name, std::u16string_view display_lock) {
  if (!Bit(details, 4)) {
    forms::AppendHidden(out, u"DisplayName", display_name);
    return;
  }
  const std::u16string_view marker =
      validator.Mark(Bit(mandatory, 4), u"DisplayName", u"DisplayName", u"Display Name:");
  forms::AppendRow(out, kAddressRow, marker, forms::Label(u"Display Name", u"Display Name:"),
                   forms::TextInput(u"<input class=\"AnswerText\" type=\"text\" id=\"DisplayName\" "
                                    u"name=\"DisplayName\" maxlength=40 size=40 value=\"",
                                    display_name, display_lock));
}

// The first address line: always shown and always mandatory.
void AppendFirstLineRow(std::u16string& out, Validator& validator, const std::u16string& address1) {
  const std::u16string label = forms::Label(u"Address1", u"Address:");
  forms::AppendRow(out, kFirstLineRow, u"*", label,
                   forms::TextInput(u"<input class=\"AnswerText\" type=\"text\" id=\"Add1\" name=\"Add1\" "
                                    u"maxlength=40 size=40 value=\"",
                                    address1));
  validator.Add(u"Add1", forms::Label(u"Address1", u"Address:"));
}

// The country list (no row when there are no countries). An empty `country_ref` receives the UK's
// reference, when there is a UK country lookup, so that it is preselected.
void AppendCountryList(std::u16string& out, Validator& validator, int16_t mandatory, std::u16string& country_ref,
                       const std::u16string& connection_string) {
  if (country_ref.empty()) {
    // Without a UK country lookup nothing is preselected, and nothing is written back.
    const Variant uk = frame::LookupValue(std::u16string(kUkCountrySql), std::u16string());
    if (!uk.IsBoolean()) country_ref = ToText(uk);
  }
  data::Connection connection;
  connection.Open(connection_string);
  data::Recordset countries;
  countries.Open(std::u16string(kCountriesSql), connection);
  if (countries.Eof()) return;
  const bool required = Bit(mandatory, 1024);
  const std::u16string_view marker = validator.Mark(required, u"Cref", u"Country", u"Country");
  const std::u16string label = forms::Label(u"Country", u"Country");
  std::u16string select = u"     <select name=\"Cref\" id=\"Cref\" class=\"AnswerText\">";
  if (!required) {
    select += u"<option value=\"-1\">";
    select += forms::Label(u"NoCountryList", u"[Not Specified]");
    select += u"</option>";
  }
  while (!countries.Eof()) {
    const std::u16string value = Decimal(ToInt32(countries.Value(u"lr")));
    select += u"<option value=\"" + value + u"\"" + (country_ref == value ? u" selected" : u"") + u">";
    // The description is data: encoded as the default of the stored option text.
    select += forms::Label(value, frame::HtmlEncode(ToTextNullAsEmpty(countries.Value(u"lfd"))), u"Lookup");
    select += u"</option>\r\n";
    countries.MoveNext();
  }
  select += u"     </select>";
  forms::AppendRow(out, kAddressRow, marker, label, select);
}

// The main-location tick box, or the mark carried hidden.
void AppendMainRow(std::u16string& out, bool show_main, const std::u16string& main) {
  if (show_main) {
    forms::AppendRow(
        out, kAddressRow, u"         ", forms::Label(u"MainLocation", u"Main Location:"),
        forms::TickBox(u"     ", u"main_loc", u" class=\"AnswerCheckBox\"", contacts::UpperCase(main) == u"Y"));
  } else {
    out += u"     ";
    forms::AppendHidden(out, u"main_loc", main, kCrLf);
  }
}

void AppendCommentsRow(std::u16string& out, Validator& validator, int16_t mandatory, const std::u16string& comments) {
  const std::u16string_view marker = validator.Mark(Bit(mandatory, 2048), u"Comm", u"LocationComments", u"Comments:");
  forms::AppendRow(out, kCommentsRow, marker, forms::Label(u"LocationComments", u"Comments:"),
                   u"\r\n       <textarea rows=\"4\" class=\"AnswerText\" id=\"Comm\" name=\"Comm\">" +
                       frame::HtmlEncode(comments) + u"</textarea>\r\n");
}

// The hidden keys the save reads back: the owner, the link and the validator text.
void AppendKeys(std::u16string& out, const std::u16string& entity_type, int32_t sys_ref, int32_t loc_ref,
                const Validator& validator) {
  forms::AppendHidden(out, u"EntityType", entity_type, forms::kHiddenLineTail);
  forms::AppendHidden(out, u"SysRef", Decimal(sys_ref), forms::kHiddenLineTail);
  forms::AppendHidden(out, u"LocRef", Decimal(loc_ref), forms::kHiddenLineTail);
  forms::AppendHidden(out, u"AddValidate", validator.text(), forms::kHiddenLineTail);
}

}  // namespace

Variant address::BuildAddress(const int16_t& detailsbitwise, const int16_t& mandatorybitwise,
                              const std::u16string& sfDisplayName, const std::u16string& sfDifferentiator,
                              const std::u16string& sfAdd1, const std::u16string& sfAdd2, const std::u16string& sfAdd3,
                              const std::u16string& sfTown, const std::u16string& sfCounty,
                              const std::u16string& sfPostcode, const std::u16string& sfCountry,
                              std::u16string& sfCountryRef, const int32_t& sfDefaultAddrssType,
                              const std::u16string& sfAddressTypeList, const std::u16string& sfMain,
                              const bool& sfShowMain, const std::u16string& sfEntityType, const int32_t& sfSysRef,
                              const int32_t& sfLocRef, const std::u16string& sfPafPrefix,
                              const std::u16string& sfComments, const std::u16string& connectionString) {
  const frame::MemberCallScope call;  // one member call, as by name: the texts look at the database once
  const std::u16string& connection_string = frame::ApplyConnectionString(connectionString);
  const bool paf = ToBool(frame::GetWebConfig(u"globalEnablePaf", 4));
  const std::u16string_view display_lock =
      ToInt16(frame::GetWebConfig(u"globalDisplayAsReadOnly", 1)) == 1 ? u"" : forms::kReadOnlyWord;
  const int16_t details = detailsbitwise;
  const int16_t mandatory = mandatorybitwise;
  std::u16string html;
  Validator validator;

  if (paf) AppendPafRow(html);
  AppendDisplayNameRow(html, validator, details, mandatory, sfDisplayName, display_lock);
  AppendTextRow(html, validator, details, mandatory,
                {8, u"Differentiator", u"Differentiator", u"Differentiator:",
                 u"<input class=\"AnswerText\" type=\"text\" id=\"Differentiator\" name=\"Differentiator\" "
                 u"maxlength=40 size=40 value=\"",
                 sfDifferentiator, true});
  AppendFirstLineRow(html, validator, sfAdd1);
  const TextRow rows[] = {
      {16, u"Add2", u"Address2", u"",
       u"<input class=\"AnswerText\" type=\"text\" id=\"Add2\" name=\"Add2\" maxlength=40 size=40 value=\"", sfAdd2,
       true},
      {32, u"Add3", u"Address3", u"",
       u"<input class=\"AnswerText\" type=\"text\" id=\"Add3\" name=\"Add3\" maxlength=40 size=40 value=\"", sfAdd3,
       true},
      {64, u"Town", u"Town", u"Town",
       u"<input class=\"AnswerText\" type=\"text\" id=\"Town\" name=\"Town\" maxlength=40 size=40 value=\"", sfTown,
       false},
      {128, u"County", u"County", u"County",
       u"<input class=\"AnswerText\" type=\"text\" id=\"County\" name=\"County\" maxlength=40 size=40 value=\"",
       sfCounty, false},
      {512, u"Postcode", u"PostCode", u"PostCode",
       u"<input class=\"AnswerMoney\" type=\"text\" id=\"PostCode\" name=\"Postcode\" maxlength=15 size=40 value=\"",
       sfPostcode, false},
      {256, u"Country", u"Country", u"Country",
       u"<input class=\"AnswerText\" type=\"text\" id=\"Country\" name=\"Country\" maxlength=40 size=40 value=\"",
       sfCountry, false},
  };
  for (const TextRow& row : rows) AppendTextRow(html, validator, details, mandatory, row);
  if (Bit(details, 1024)) AppendCountryList(html, validator, mandatory, sfCountryRef, connection_string);
  forms::AppendTypeRow(*this, html,
                       {.marker = forms::kNineSpaceStar,
                        .label_key = u"LocType",
                        .label_default = u"Location Type",
                        .list = sfAddressTypeList,
                        .type = sfDefaultAddrssType,
                        .select_id = u"LocType"});
  AppendMainRow(html, sfShowMain, sfMain);
  if (Bit(details, 2048)) AppendCommentsRow(html, validator, mandatory, sfComments);
  AppendKeys(html, sfEntityType, sfSysRef, sfLocRef, validator);

  if (paf) AppendPafScript(html, paf_script_pending_, sfPafPrefix);
  return Variant(std::move(html));
}

}  // namespace tarnbeck
