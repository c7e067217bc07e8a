// A new organisation: its details (the library's BuildCompany rows) and address in one form; the name
// and e-mail checked with the address, then the organisations already on record under the same name
// shown before saving, then AddOrganisation, AmmendLocation and the telephone, fax and e-mail inserts.
#include <string>
#include <vector>

#include "frame/general_sql.h"
#include "frame/general_text.h"
#include "frame/web_text.h"
#include "platform/trim_spaces.h"
#include "site/address_form.h"
#include "site/field_changes.h"
#include "site/form_checks.h"
#include "site/form_errors.h"
#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "site/staff_accounts.h"
#include "site/submission.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// The organisation form's fields as posted or preset, used both to store the record and to fill
// the form again. PostedOrganisation sets all fourteen members by position, nine texts and then
// five numbers. Swapping two of the same type would still compile and put values into the wrong
// fields.
struct OrganisationValues {
  std::u16string name, trading_as, email, tel_std, tel_no, tel_ext, fax_std, fax_no, fax_ext;
  int32_t email_type = 0;
  int32_t telephone_type = 0;
  int32_t fax_type = 0;
  int32_t org_type = 0;
  int32_t org_status = 0;
};

// The types are read without a fallback value, unlike the e-mail and telephone types on the new
// member page.
OrganisationValues PostedOrganisation(const PageRequest& page) {
  return OrganisationValues{
      page.Text("CompanyName"), page.Text("TradingAs"),    page.Text("Email"),           page.Text("TelephoneStd"),
      page.Text("Telephone"),   page.Text("TelephoneExt"), page.Text("FaxStd"),          page.Text("Fax"),
      page.Text("FaxExt"),      page.Number("EmailType"),  page.Number("TelephoneType"), page.Number("FaxType"),
      page.Number("OrgType"),   page.Number("OrgStatus")};
}

// The reference of lookup `code` of `type_code`, 0 when there is none.
int32_t LookupRef(std::u16string_view type_code, std::u16string_view code) {
  std::vector<Row> rows = QueryRows(
      u"SELECT l.lookup_ref FROM lookup l JOIN lookup_type t ON t.lookup_type_ref = l.lookup_type_ref WHERE "
      u"t.lookup_type_code = ? AND l.lookup_code = ?",
      {type_code, code});
  // The 0 is also the starting value of the numbers in OrganisationValues, so a code that is not
  // on file leaves the field as if it had not been preset.
  return rows.empty() ? 0 : rows[0].Number(u"lookup_ref");
}

// The library's rows of a new organisation (name, e-mail, telephone and fax with their types, the
// organisation type and status; the name mandatory), then the trading name.
std::string OrganisationRows(const std::shared_ptr<Object>& address, const OrganisationValues& org) {
  // Bits joined into one int16 (together 2354). Here the mandatory bit 128 is not among the detail
  // bits, so the two masks cannot be derived from each other.
  constexpr int16_t kDetails = 2 | 16 | 32 | 256 | 2048;
  constexpr int16_t kMandatory = 128;
  // BuildCompany is called by name with 32 values matched by position, so a wrong order shows only
  // in the finished form. For e-mail, telephone and fax the chosen type comes before its list; for
  // organisation type and status the list comes first. Telephone and fax share the TELT lookup and
  // are told apart by the last argument, 0 or 1.
  std::vector<Variant> args{Variant(kDetails),
                            Variant(kMandatory),
                            Variant(false),
                            Variant(std::u16string()),
                            Variant(org.name),
                            Variant(org.email),
                            Variant(org.tel_std),
                            Variant(org.tel_no),
                            Variant(org.tel_ext),
                            Variant(org.fax_std),
                            Variant(org.fax_no),
                            Variant(org.fax_ext),
                            Variant(int16_t{0}),
                            Variant(true),
                            Variant(org.email_type),
                            Variant(LookupList(u"EMLT", true)),
                            Variant(org.telephone_type),
                            Variant(LookupList(u"TELT", true, 0)),
                            Variant(org.fax_type),
                            Variant(LookupList(u"TELT", true, 1)),
                            Variant(false),
                            Variant(std::u16string()),
                            Variant(int32_t{0}),
                            Variant(std::u16string()),
                            Variant(LookupList(u"ORGT", true)),
                            Variant(org.org_type),
                            Variant(std::u16string()),
                            Variant(LookupList(u"ORGS", true)),
                            Variant(org.org_status),
                            Variant(std::u16string()),
                            Variant(int32_t{0}),
                            Variant(int32_t{0})};
  std::string out = ToUtf8(ToText(Call(address, u"BuildCompany", args)));
  // The trading name is not among the values passed to BuildCompany, so its row is written here.
  // The name "TradingAs" is what PostedOrganisation reads back, and the value is escaped because
  // it stands inside a quoted attribute.
  out +=
      "<tr><td class=\"Text\">&nbsp;</td><td class=\"Text\"><label for=\"TradingAs\">Trading as:</label></td>"
      "<td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"TradingAs\" name=\"TradingAs\" "
      "maxlength=200 size=40 value=\"" +
      Escape(org.trading_as) + "\"></td></tr>\r\n";
  return out;
}

// Used for the empty form, a form with messages and a form with a list of duplicates. Whichever it
// is, the fields are filled from the values passed in.
void ShowForm(PageRequest& page, const OrganisationValues& org, const AddressValues& address,
              const std::vector<std::u16string>& messages, const std::string& duplicates) {
  // Kept alive until the function ends, so that OrganisationRows and AddressRows below run while
  // the field errors are in force.
  const forms::FieldErrorScope marked(BuilderErrors(FieldErrorsOf(messages, SiteFormFields())));
  ShowNewRecordForm(page, "New organisation", "/organisations/new", "NewOrganisation", "Details",
                    OrganisationRows(page.address(), org), AddressRows(page.address(), address, u"ORGANISATION", 0, 0),
                    "organisation", messages, duplicates);
}

// The organisations already on record under the name: the same company or trading name (case and
// surrounding spaces ignored).
std::string DuplicateList(const OrganisationValues& org) {
  // The typed name is trimmed here and the stored names in the SQL, and both sides are put in
  // upper case, so " village hall " finds "Village Hall". The name is bound twice, once for each
  // column. The typed trading name takes no part in the search.
  const std::u16string name = platform::TrimSpaces(org.name);
  std::vector<Row> rows = QueryRows(
      u"SELECT organisation_ref, company_name FROM organisation WHERE upper(ltrim(rtrim(company_name))) = upper(?) "
      u"OR upper(ltrim(rtrim(trading_as))) = upper(?) ORDER BY organisation_ref",
      {name, name});
  // An empty text tells SaveNewOrganisation that nothing was found and that it can go on to store
  // the record.
  if (rows.empty()) return {};
  std::string out =
      "<div id=\"duplicates\"><p>These organisations have the same name. Open one of them, or save the new "
      "organisation anyway.</p>\r\n<ul>\r\n";
  // The link shows the company name even when the trading name matched, so a listed name can
  // differ from the one typed.
  for (const Row& row : rows) {
    out += "<li><a href=\"/organisations/view?id=" + std::to_string(row.Number(u"organisation_ref")) + "\">" +
           Escape(row.Text(u"company_name")) + "</a></li>\r\n";
  }
  return out + "</ul></div>\r\n";
}

// The new organisation as the change log records it: the name, then each detail given.
std::string NewRecordText(const OrganisationValues& org, const AddressValues& address) {
  FieldChanges fields;
  std::u16string where;
  // The comma goes in only after an earlier part, so address lines left empty leave no stray
  // separators in the log.
  for (const std::u16string* part : {&address.add1, &address.add2, &address.add3, &address.town, &address.county,
                                     &address.postcode}) {
    if (!part->empty()) where += (where.empty() ? u"" : u", ") + *part;
  }
  // Without a number the entry is empty even if a code was typed. With both, "01234" and "567"
  // give "01234 567"; without a code the number stands alone. Extensions are not recorded.
  auto number = [](const std::u16string& std_code, const std::u16string& no) {
    return no.empty() ? no : std_code.empty() ? no : std_code + u" " + no;
  };
  fields.Add("Name", u"", org.name);
  fields.Add("Trading as", u"", org.trading_as);
  fields.Add("Address", u"", where);
  fields.Add("Telephone", u"", number(org.tel_std, org.tel_no));
  fields.Add("Fax", u"", number(org.fax_std, org.fax_no));
  fields.Add("E-mail", u"", org.email);
  return fields.After();
}

// Shows the form with the usual choices preset. Each is found by its code, so no reference numbers
// are fixed here; a code missing from the lookup tables gives 0 and the form still opens.
void NewOrganisation(PageRequest& page) {
  AddressValues address;
  address.type = LookupRef(u"LOCT", u"WORK");
  address.main = std::u16string(1, u'Y');
  address.country_ref = LookupRef(u"CTRY", u"UK");
  OrganisationValues org;
  org.email_type = LookupRef(u"EMLT", u"EMW");
  org.telephone_type = LookupRef(u"TELT", u"TELW");
  // Telephone and fax types are codes of the same lookup type TELT, so the fax needs its own code
  // here and its own list in OrganisationRows.
  org.fax_type = LookupRef(u"TELT", u"FAXW");
  org.org_type = LookupRef(u"ORGT", u"LTD");
  org.org_status = LookupRef(u"ORGS", u"ACT");
  ShowForm(page, org, address, {}, {});
}

// A telephone or fax number of the new organisation, its owner's main one of its kind.
void InsertNumber(PageRequest& page, int32_t organisation, int32_t type, const std::u16string& std_code,
                  const std::u16string& number, const std::u16string& extension) {
  // Lets the caller pass telephone and fax without testing them first: an empty number stores no
  // row, whatever its code or extension holds.
  if (number.empty()) return;
  // The owner is given in two places, individual second and organisation third; the individual is
  // 0 here. The "Y" is passed for telephone and fax alike, as each is the first of its kind.
  std::u16string stored = ToText(
      Call(page.address(), u"InsertTelephoneNumber",
           {Variant(type), Variant(int32_t{0}), Variant(organisation), Variant(std_code), Variant(number),
            Variant(extension), Variant(std::u16string(u"Y")), Variant(std::u16string()), Variant(std::u16string()),
            Variant(std::u16string()), Variant(std::u16string()), Variant(int32_t{0})}));
  // Failure comes back as the text "False". Throwing carries it out of the SaveOnce block, which
  // undoes the organisation and address stored before it.
  if (stored == u"False") {
    throw std::runtime_error("a number of the new organisation " + std::to_string(organisation) + " was not stored");
  }
}

// Nothing is written before SaveOnce: the checks, the search for an earlier post and the search
// for the same name each return first if they have something to show.
void SaveNewOrganisation(PageRequest& page) {
  OrganisationValues org = PostedOrganisation(page);
  AddressValues address = PostedAddress(page);
  address.main = std::u16string(1, u'Y');  // a new organisation's first address is its main one
  std::vector<std::u16string> messages;
  // A name of spaces alone counts as missing. It would otherwise be stored as a blank name and be
  // trimmed to nothing in the duplicate search.
  if (platform::TrimSpaces(org.name).empty()) {
    messages.push_back(ToText(frame::GetWebText(u"Update", u"CompanyNameLabel", u"Company/Organisation Name:")) +
                       u" is a mandatory field.");
  }
  if (!org.email.empty() && !frame::IsValidEmail(org.email)) {
    messages.push_back(u"The e-mail address is not a valid one.");
  }
  // Both numbers go through the same check, and the first argument tells the user which one a
  // message is about. Telephone messages come before fax messages.
  for (auto checked : {TelephoneMessages(u"telephone number", org.tel_std, org.tel_no, org.tel_ext),
                       TelephoneMessages(u"fax number", org.fax_std, org.fax_no, org.fax_ext)}) {
    messages.insert(messages.end(), checked.begin(), checked.end());
  }
  std::vector<std::u16string> address_messages;
  int32_t link_ref = 0;
  // Called with owner 0 and true to have the address checked before there is an organisation; -1
  // means refused. The later call with the new reference and false does the storing.
  if (SaveAddress(page.address(), u"ORGANISATION", 0, link_ref, address, true, address_messages) == -1) {
    messages.insert(messages.end(), address_messages.begin(), address_messages.end());
  }
  // All messages are shown together with status 422, and the duplicate search is left until the
  // form is in order.
  if (!messages.empty()) {
    ShowForm(page, org, address, messages, {});
    page.response().status = 422;
    return;
  }
  // The same form sent again (a second click): where the first post's record is, before the
  // duplicate check would list that record as a likely duplicate of itself.
  const std::string submission = PostedSubmission(page);
  // The result is the reference stored by the first post, so the second click ends on the same
  // page as the first. The kind "organisation" has to match the one given to SaveOnce.
  if (const int32_t spent = SpentSubmission(submission, u"organisation"); spent > 0) {
    page.Redirect("/organisations/view?id=" + std::to_string(spent) + "&saved=organisation");
    return;
  }
  // Posting confirm=1 skips the search, which lets the user store a second organisation with the
  // same name on purpose. Otherwise a hit shows the form again with the list and stores nothing.
  if (page.Param("confirm") != "1") {
    std::string duplicates = DuplicateList(org);
    if (!duplicates.empty()) {
      ShowForm(page, org, address, {}, duplicates);
      return;
    }
  }
  // The organisation, its address, numbers and e-mail are one transaction with the submission id.
  const int32_t organisation = SaveOnce(submission, u"organisation", [&] {
    // Ten values matched by position. The name is stored as typed, spaces included; a later search
    // still finds it because DuplicateList trims the stored column.
    std::vector<Variant> args{Variant(org.name),         Variant(org.trading_as),   Variant(std::u16string()),
                              Variant(org.org_type),     Variant(org.org_status),   Variant(std::u16string()),
                              Variant(std::u16string()), Variant(std::u16string()), Variant(std::u16string()),
                              Variant(std::u16string())};
    const int32_t organisation = ToInt32(Call(page.address(), u"AddOrganisation", args));
    // The later inserts need a real owner reference, so the work stops here if there is none. The
    // library's last SQL goes into the error text to show what was tried.
    if (organisation <= 0) {
      throw std::runtime_error("AddOrganisation stored no row: " +
                               ToUtf8(ToText(GetProperty(page.address(), u"LastSql"))));
    }
    int32_t link_ref = 0;
    // Any result of 0 or less ends the transaction, so an organisation is never kept without its
    // address.
    if (SaveAddress(page.address(), u"ORGANISATION", organisation, link_ref, address, false, messages) <= 0) {
      throw std::runtime_error("AmmendLocation stored no address for the new organisation " +
                               std::to_string(organisation));
    }
    // Both calls come after AddOrganisation because each row needs the new reference as its owner.
    InsertNumber(page, organisation, org.telephone_type, org.tel_std, org.tel_no, org.tel_ext);
    InsertNumber(page, organisation, org.fax_type, org.fax_std, org.fax_no, org.fax_ext);
    // The e-mail row is optional. The values fill the question marks in the order owner, type,
    // address, and the owner column is organisation_ref, where a member's row uses individual_ref.
    if (!org.email.empty()) {
      frame::ExecuteSql(
          SqlWithValues(u"INSERT INTO email (organisation_ref, type, email_address, main_email) VALUES (?, ?, ?, 'Y')",
                        {organisation, org.email_type, org.email}),
          std::u16string());
    }
    // Recorded before the block ends, so that the log entry is undone with the rest if storing
    // fails. The "before" text is empty because the organisation is new.
    RecordChange(ChangeAuthor(page), u"ORGANISATION", organisation, "organisation added", "",
                 NewRecordText(org, address));
    return organisation;
  });
  // A redirect after the post means that reloading the resulting page fetches the record and does
  // not send the form again.
  page.Redirect("/organisations/view?id=" + std::to_string(organisation) + "&saved=organisation");
}

}  // namespace

// The form is shown and posted under the same path, which ShowForm also names as the form's
// target; the three must agree.
void AddNewOrganisationPages(Routes& routes) {
  routes.Get("/organisations/new", NewOrganisation);
  routes.Post("/organisations/new", SaveNewOrganisation);
}

}  // namespace tarnbeck::site
