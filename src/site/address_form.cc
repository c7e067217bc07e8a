/*
 * Builds the markup of the address form, reads the posted fields back and hands them to the
 * address object to be checked and saved. AddressValues carries the fields both ways: into
 * AddressRows for display, and from PostedAddress into SaveAddress. When a save finds fields
 * missing, SaveAddress returns their messages, which a page shows with the form again.
 * ShowNewRecordForm wraps finished address rows and the caller's own rows in a complete page. The
 * lookup functions read their references from the database at each call.
 */
#include "site/address_form.h"

#include "contacts/forms/validator_text.h"
#include "frame/general_sql.h"
#include "frame/web_text.h"
#include "platform/decimal.h"
#include "site/form_errors.h"
#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "site/submission.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {

std::u16string GeneralText(std::u16string_view key, std::u16string_view fallback) {
  return ToText(frame::GetWebText(u"General", std::u16string(key), std::u16string(fallback)));
}

namespace {

// The mandatory fields of the site's address form: address line 1, town and postcode.
std::u16string Validator() {
  forms::ValidatorText validator;
  // The first argument is the field's posted name, as PostedAddress reads it, and the second is
  // the text it goes by on the page.
  validator.Add(u"Add1", GeneralText(u"Address1", u"Address:"));
  validator.Add(u"Town", GeneralText(u"Town", u"Town"));
  validator.Add(u"Postcode", GeneralText(u"PostCode", u"PostCode"));
  return validator.text();
}

}  // namespace

// A lookup whose valid_to has passed is not listed, even when it is the one in `selected`. No
// option is then marked, and a plain drop-down shows its first entry, which is "[Not Specified]"
// when `none` is set.
std::string LookupOptions(const std::u16string& type_code, int32_t selected, bool none) {
  std::vector<Row> rows = QueryRows(
      u"SELECT l.lookup_ref, l.lookup_full_desc FROM lookup l JOIN lookup_type t ON t.lookup_type_ref = "
      u"l.lookup_type_ref WHERE t.lookup_type_code = ? AND (l.valid_to IS NULL OR l.valid_to > getdate()) ORDER BY "
      u"l.lookup_full_desc",
      {type_code});
  std::string out = none ? "<option value=\"0\">[Not Specified]</option>" : "";
  for (const Row& row : rows) {
    int32_t ref = row.Number(u"lookup_ref");
    out += "<option value=\"" + std::to_string(ref) + "\"" + (ref == selected ? " selected" : "") + ">" +
           Escape(row.Text(u"lookup_full_desc")) + "</option>";
  }
  return out;
}

std::u16string LookupList(std::u16string_view type_code, bool current_only, int fax) {
  std::u16string sql =
      u"SELECT l.lookup_ref FROM lookup l JOIN lookup_type t ON t.lookup_type_ref = l.lookup_type_ref WHERE "
      u"t.lookup_type_code = ?";
  // Only fixed fragments are added to the statement; the type code travels as its parameter. A
  // `fax` other than 0 or 1, such as the default -1, adds no condition, so both kinds are listed.
  if (current_only) sql += u" AND (l.valid_to IS NULL OR l.valid_to > getdate())";
  if (fax == 1) sql += u" AND l.lookup_code LIKE 'FAX%'";
  if (fax == 0) sql += u" AND NOT l.lookup_code LIKE 'FAX%'";
  std::u16string list;
  for (const Row& row : QueryRows(sql + u" ORDER BY l.lookup_ref", {type_code})) {
    // The comma goes before each item but the first, so references 3, 7 and 12 give "3,7,12" and
    // no rows give an empty text.
    if (!list.empty()) list += u',';
    list += Decimal(row.Number(u"lookup_ref"));
  }
  return list;
}

std::string AddressRows(const std::shared_ptr<Object>& address, const AddressValues& values,
                        const std::u16string& entity, int32_t sys_ref, int32_t link_ref) {
  // The rows of the library's address form: differentiator, lines 2 and 3, town, county, postcode,
  // the country list and comments shown; town and postcode mandatory (line 1 always is); the display
  // name, which the library builds itself, travels hidden.
  constexpr int16_t kDetails = 8 | 16 | 32 | 64 | 128 | 512 | 1024 | 2048;
  // Both bits, 64 and 512, are also set in kDetails, so the two mandatory rows are among those
  // shown. A bit added here needs its row there too, or the user is asked for a field the form
  // does not offer.
  constexpr int16_t kMandatory = 64 | 512;
  // A country reference of 0 means none chosen and goes out as an empty text, not as "0".
  std::u16string country_ref = values.country_ref > 0 ? Decimal(values.country_ref) : u"";
  // A blank form arrives with type 0 and an empty main flag, which are sent as 1 and "N". The type
  // list is asked for without current_only, so an older address whose type has since expired still
  // finds it there.
  NamedArgs args{{u"detailsbitwise", Variant(kDetails)},
                 {u"mandatorybitwise", Variant(kMandatory)},
                 {u"sfDisplayName", Variant(values.display_name)},
                 {u"sfDifferentiator", Variant(values.differentiator)},
                 {u"sfAdd1", Variant(values.add1)},
                 {u"sfAdd2", Variant(values.add2)},
                 {u"sfAdd3", Variant(values.add3)},
                 {u"sfTown", Variant(values.town)},
                 {u"sfCounty", Variant(values.county)},
                 {u"sfPostcode", Variant(values.postcode)},
                 {u"sfCountryRef", Variant(country_ref)},
                 {u"sfDefaultAddrssType", Variant(values.type > 0 ? values.type : int32_t{1})},
                 {u"sfAddressTypeList", Variant(LookupList(u"LOCT"))},
                 {u"sfMain", Variant(values.main.empty() ? std::u16string(u"N") : values.main)},
                 {u"sfShowMain", Variant(true)},
                 {u"sfEntityType", Variant(entity)},
                 {u"sfSysRef", Variant(sys_ref)},
                 {u"sfLocRef", Variant(link_ref)},
                 {u"sfComments", Variant(values.comments)}};
  // The result is finished markup and is joined in without escaping, which would show its tags as
  // text.
  std::string out = ToUtf8(ToText(CallByName(address, u"BuildAddress", CallKind::kMethod, args)));
  if (!ToBool(frame::GetWebConfig(u"globalEnablePaf", 4))) {
    // With the site's own look-up off the form has no button; the site offers its look-up anyway.
    out +=
        "<tr>\r\n   <td class=\"Text\">&nbsp;</td>\r\n   <td class=\"Text\">&nbsp;</td>\r\n   <td class=\"Text\">"
        "<input class=\"AnswerButton\" id=\"PafButton\" name=\"PafButton\" value=\"Find Address\" type=\"button\" "
        "onclick=\"javascript: openPafWindow(this);\"></td>\r\n  </tr>\r\n";
  }
  return out;
}

AddressValues PostedAddress(const PageRequest& page) {
  // The values are matched by position, so this order has to follow the declaration of
  // AddressValues. Most members are texts, and two of them swapped would still compile.
  AddressValues values{page.Text("DisplayName"), page.Text("Differentiator"), page.Text("Add1"),
                       page.Text("Add2"),        page.Text("Add3"),           page.Text("Town"),
                       page.Text("County"),      page.Text("Postcode"),       page.Text("Comm"),
                       page.Text("main_loc"),    page.Number("Cref"),         page.Number("LocType")};
  // A negative reference is taken as no country, the same as 0.
  if (values.country_ref < 0) values.country_ref = 0;
  return values;
}

std::vector<std::u16string> SplitMessages(const std::u16string& text) {
  std::vector<std::u16string> messages;
  size_t start = 0;
  // The test is <= because a trailing bar leaves start equal to the size, where substr is still
  // valid and gives an empty item. For "a||b" the items are "a", an empty one that is dropped, and
  // "b"; the search that finds no further bar ends the loop.
  while (start <= text.size()) {
    size_t bar = text.find(u'|', start);
    std::u16string item = text.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start);
    if (!item.empty()) messages.push_back(item);
    if (bar == std::u16string::npos) break;
    start = bar + 1;
  }
  return messages;
}

int32_t SaveAddress(const std::shared_ptr<Object>& address, const std::u16string& entity, int32_t sys_ref,
                    int32_t& link_ref, const AddressValues& values, bool check_only,
                    std::vector<std::u16string>& messages) {
  // Cleared first, so that a text read after a result of -1 comes from this call and not from an
  // earlier one on the same object.
  PutProperty(address, u"LastError", Variant(std::u16string()));
  // The link owners (sfLinkTo...), the invoice flag and OverrideAction keep their defaults: the site
  // lets the site settings choose between updating and replacing.
  NamedArgs args{{u"sfEntityType", Variant(entity)},
                 {u"sfSysRef", Variant(sys_ref)},
                 {u"sfEntLocRef", Variant(link_ref)},
                 {u"sfDisplayName", Variant(values.display_name)},
                 {u"sfDifferentiator", Variant(values.differentiator)},
                 {u"sfAddress1", Variant(values.add1)},
                 {u"sfAddress2", Variant(values.add2)},
                 {u"sfAddress3", Variant(values.add3)},
                 {u"sfTown", Variant(values.town)},
                 {u"sfCounty", Variant(values.county)},
                 {u"sfPostcode", Variant(values.postcode)},
                 {u"sfCRef", Variant(values.country_ref)},
                 {u"sfMain", Variant(values.main)},
                 {u"sfType", Variant(values.type)},
                 {u"sfValidator", Variant(Validator())},
                 {u"sfCheckOnly", Variant(check_only)},
                 {u"sfComments", Variant(values.comments)}};
  // The arguments are named differently from those of AddressRows, for example sfAddress1 for
  // sfAdd1 and sfEntLocRef for sfLocRef, so a new field has to be added to both lists under its
  // own name in each.
  const int32_t result = ToInt32(CallByName(address, u"AmmendLocation", CallKind::kMethod, args));
  // On -1 only `messages` is set and link_ref keeps the caller's value, so the form can be shown
  // again for the same address. On any other result link_ref is read back from the arguments and
  // `messages` is left alone.
  if (result == -1) {
    messages = SplitMessages(ToText(GetProperty(address, u"LastError")));
  } else {
    link_ref = ToInt32(args[u"sfEntLocRef"]);
  }
  return result;
}

std::string MessageList(const std::vector<std::u16string>& messages) {
  if (messages.empty()) return {};
  std::string out = "<ul class=\"messages\" id=\"messages\">\r\n";
  for (const std::u16string& message : messages) {
    // Messages are plain text and are escaped here, so callers must not escape them first.
    out += "<li>" + Escape(message) + "</li>\r\n";
  }
  return out + "</ul>\r\n";
}

// The action, the headings, the noun, both sets of rows and the duplicates go into the page as
// they stand, so the caller has to pass finished markup with its values already escaped.
void ShowNewRecordForm(PageRequest& page, const std::string& title, const std::string& action,
                       const std::string& form_id, const std::string& details_heading, const std::string& detail_rows,
                       const std::string& address_rows, const std::string& noun,
                       const std::vector<std::u16string>& messages, const std::string& duplicates) {
  std::string body = FailedFormSummary(page, FieldErrorsOf(messages, SiteFormFields())) + duplicates + MandatoryNote();
  body += "<form method=\"post\" action=\"" + action + "\" id=\"" + form_id + "\" name=\"" + form_id + "\">\r\n" +
          TokenField(page.session().token) + "\r\n" + SubmissionField(page) + "\r\n<h2>" + details_heading +
          "</h2>\r\n<table>\r\n" + detail_rows + "</table>\r\n<h2>Address</h2>\r\n<table>\r\n" + address_rows +
          "</table>\r\n";
  // The hidden confirm field exists only on a page that showed duplicates. A first post therefore
  // arrives without it, and the handler can tell a user who has seen the duplicates from one who
  // has not.
  if (!duplicates.empty()) {
    body += "<input type=\"hidden\" name=\"confirm\" value=\"1\">\r\n";
    body += "<p><button type=\"submit\" id=\"save\">Save as a new " + noun + " anyway</button></p>\r\n</form>\r\n";
  } else {
    body += "<p><button type=\"submit\" id=\"save\">Save the new " + noun + "</button></p>\r\n</form>\r\n";
  }
  body += "<script src=\"../common/paf.js\"></script>\r\n";
  page.Html(title, body);
}

}  // namespace tarnbeck::site
