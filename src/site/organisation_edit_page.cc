// Editing an organisation's details: the library's BuildCompany rows (name, type, status, head count)
// with the site's rows for the trading name, the label name and the comments; saved as one
// transaction with the form's one-time submission id and a change-log line naming the fields that
// changed, before and after.
#include <charconv>
#include <string>
#include <vector>

#include "frame/general_sql.h"
#include "site/address_form.h"
#include "site/edit_pages.h"
#include "site/field_changes.h"
#include "site/form_errors.h"
#include "site/form_rows.h"
#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "site/sql_values.h"
#include "site/staff_accounts.h"
#include "site/submission.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// One organisation as text and lookup references, filled either from the database or from the
// posted form so that the two can be compared field by field. The head count stays text because
// empty means unknown, which is not the same as "0".
struct Organisation {
  std::u16string name, trading_as, label_name, head_count, comments;
  int32_t type = 0;
  int32_t status = 0;
};

// Reads NULL columns as empty strings, the same form an empty posted field takes, so an untouched
// NULL does not count as a change. An id absent from the request arrives here as 0.
Organisation StoredOrganisation(int32_t id) {
  std::vector<Row> rows = QueryRows(
      u"SELECT company_name, trading_as, label_name, head_count, comments, type, status FROM organisation WHERE "
      u"organisation_ref = " +
      Decimal(id));
  if (rows.empty()) throw PageError(404, "There is no organisation " + std::to_string(id) + ".");
  const Row& row = rows[0];
  auto text = [&](std::u16string_view column) { return ToTextNullAsEmpty(row[column]); };
  return Organisation{text(u"company_name"), text(u"trading_as"), text(u"label_name"),  text(u"head_count"),
                      text(u"comments"),     row.Number(u"type"), row.Number(u"status")};
}

// The values are listed in the order the struct declares its fields; two texts swapped here would
// still compile. Text and Number throw a 400 for malformed input, so such a request ends before
// Check runs.
Organisation PostedOrganisation(const PageRequest& page) {
  return Organisation{page.Text("CompanyName"), page.Text("TradingAs"), page.Text("LabelName"),
                      page.Text("oHeadCount"),  page.Text("Comments"),  page.Number("OrgType"),
                      page.Number("OrgStatus")};
}

// Gives the wording for the change log: empty when nothing is chosen (0 or less), and the bare
// number when the reference has no lookup row, so the log still shows something.
std::u16string LookupText(int32_t ref) {
  if (ref <= 0) return {};
  std::vector<Row> rows = QueryRows(u"SELECT lookup_full_desc FROM lookup WHERE lookup_ref = " + Decimal(ref));
  return rows.empty() ? Decimal(ref) : FromUtf8(rows[0].Text(u"lookup_full_desc"));
}

// Serves two purposes: stored against typed gives the change log, and a record against itself
// gives the version the form carries. A field left out here would be missed by the log and by the
// test for an unchanged form.
FieldChanges Changes(const Organisation& before, const Organisation& after) {
  FieldChanges changes;
  changes.Add("Name", before.name, after.name);
  changes.Add("Trading as", before.trading_as, after.trading_as);
  changes.Add("Label name", before.label_name, after.label_name);
  changes.Add("Type", LookupText(before.type), LookupText(after.type));
  changes.Add("Status", LookupText(before.status), LookupText(after.status));
  changes.Add("Head count", before.head_count, after.head_count);
  changes.Add("Comments", before.comments, after.comments);
  return changes;
}

// Reads the leading number and ignores what follows: "012" gives 12, and empty text or a number
// too large for 32 bits gives 0. Check must therefore have accepted the text before the result is
// stored.
int32_t HeadCountValue(const std::u16string& text) {
  const std::string digits = ToUtf8(text);
  int32_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// Only the site's own rows take their messages from the errors given here. The library's rows rely
// on the scope object ShowForm creates, so this must run while that object is alive.
std::string OrganisationRows(const std::shared_ptr<Object>& address, const Organisation& org,
                             const std::vector<FieldError>& errors) {
  // The name (always shown, marked mandatory), the type, the status and the head count; no e-mail or
  // telephone rows: those are edited on pages of their own.
  constexpr int16_t kDetails = 2 | 2048 | 4096;
  constexpr int16_t kMandatory = 128;
  NamedArgs args{{u"detailsbitwise", Variant(kDetails)},
                 {u"mandatorybitwise", Variant(kMandatory)},
                 {u"IsUpdate", Variant(true)},
                 {u"readOnly", Variant(std::u16string())},
                 {u"sfCompanyName", Variant(org.name)},
                 {u"sfCustom", Variant(true)},
                 {u"sfOrgTypeList", Variant(LookupList(u"ORGT", true))},
                 {u"sfOrgTypeRef", Variant(org.type)},
                 {u"sfOrgStsList", Variant(LookupList(u"ORGS", true))},
                 {u"sfOrgStsRef", Variant(org.status)},
                 {u"iHeadCount", Variant(HeadCountValue(org.head_count))}};
  std::string out = ToUtf8(ToText(CallByName(address, u"BuildCompany", CallKind::kMethod, args)));
  out += TextRow("TradingAs", "Trading as:", org.trading_as, 200, false, ErrorOf(errors, "TradingAs"));
  out += TextRow("LabelName", "Label name:", org.label_name, 200, false, ErrorOf(errors, "LabelName"));
  out += TextRow("Comments", "Comments:", org.comments, 2000, false, ErrorOf(errors, "Comments"));
  return out;
}

// Shows the stored record, a rejected form or a stale one. The name is the stored one, not what
// was typed, and the version comes from the caller because a rejected form must keep the version
// it was opened with.
void ShowForm(PageRequest& page, int32_t id, const Organisation& shown, const std::string& name,
              const std::string& version, const std::vector<FieldError>& errors) {
  // The library\'s rows mark the failed fields with their messages.
  const forms::FieldErrorScope marked(BuilderErrors(errors));
  std::string body = FailedFormSummary(page, errors);
  body += "<p>For <a href=\"/organisations/view?id=" + std::to_string(id) + "\">" + Escape(name) + "</a>.</p>\r\n";
  body += "<form method=\"post\" action=\"/organisations/edit\" id=\"OrganisationForm\">\r\n" +
          TokenField(page.session().token) + SubmissionField(page) + VersionField(version) +
          "<input type=\"hidden\" name=\"id\" value=\"" + std::to_string(id) + "\">\r\n<table>\r\n" +
          OrganisationRows(page.address(), shown, errors) + "</table>\r\n";
  body += "<p><button type=\"submit\" id=\"save\">Save the details</button></p>\r\n</form>\r\n";
  page.Html("Edit organisation details", body, errors.empty() ? 200 : 422);
}

void EditOrganisation(PageRequest& page) {
  const int32_t id = page.Number("id");
  const Organisation stored = StoredOrganisation(id);
  ShowForm(page, id, stored, ToUtf8(stored.name), Changes(stored, stored).Version(), {});
}

// An empty head count passes as unknown. Type and status are not looked at here.
std::vector<FieldError> Check(const Organisation& org) {
  std::vector<FieldError> errors;
  if (org.name.find_first_not_of(u' ') == std::u16string::npos) {
    errors.push_back({"CompanyName", "Enter the organisation's name."});
  }
  const std::string digits = ToUtf8(org.head_count);
  int32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Each condition catches a different input: the error code "abc" or 99999999999, the end
  // position "12a", and the sign "-3". A leading space fails too, since from_chars does not skip
  // it.
  if (!digits.empty() && (ec != std::errc() || end != digits.data() + digits.size() || value < 0)) {
    errors.push_back({"oHeadCount", "Enter the head count as a whole number, such as 12."});
  }
  return errors;
}

void SaveOrganisation(PageRequest& page) {
  const int32_t id = page.Number("id");
  Organisation typed = PostedOrganisation(page);
  const Organisation stored = StoredOrganisation(id);
  // The posted version goes back into the form unchanged; a fresh one would hide an edit somebody
  // else saved in the meantime.
  if (std::vector<FieldError> errors = Check(typed); !errors.empty()) {
    ShowForm(page, id, typed, ToUtf8(stored.name), PostedVersion(page), errors);
    return;
  }
  const std::string submission = PostedSubmission(page);
  bool changed = false;
  try {
    SaveOnce(submission, u"organisation-edit", [&] {
      // The row may have changed since it was read above, so the version test and the log's
      // earlier values use this second reading.
      const Organisation before = StoredOrganisation(id);
      if (Changes(before, before).Version() != PostedVersion(page)) throw StaleForm();
      // Adjustments are made to a copy, since the form shown after a stale save repeats what was
      // typed.
      Organisation after = typed;
      // The form shows no head count as 0: a 0 left as it was keeps it unknown.
      if (before.head_count.empty() && after.head_count == u"0") after.head_count.clear();
      // Writes the number in its plain form, so "012" over a stored 12 is no change. It also means
      // the text joined unquoted into the UPDATE below is only digits.
      if (!after.head_count.empty()) after.head_count = Decimal(HeadCountValue(after.head_count));
      const FieldChanges changes = Changes(before, after);
      changed = changes.any();
      // Leaves before the UPDATE and the change log, so an unchanged form writes neither.
      if (!changed) return id;
      std::u16string sql = u"UPDATE organisation SET type = ";
      sql += RefOrNull(after.type);
      sql += u", status = ";
      sql += RefOrNull(after.status);
      sql += u", head_count = ";
      sql += after.head_count.empty() ? std::u16string(u"NULL") : after.head_count;
      auto set = [&sql](std::u16string_view column, const std::u16string& value) {
        sql += u", ";
        sql += column;
        sql += u" = ";
        sql += TextOrNull(value);
      };
      set(u"company_name", after.name);
      set(u"trading_as", after.trading_as);
      set(u"label_name", after.label_name);
      set(u"comments", after.comments);
      sql += u" WHERE organisation_ref = ";
      sql += Decimal(id);
      frame::ExecuteSql(sql, std::u16string());
      FieldChanges logged = changes;
      // The member's account name was made from the label name, or the name without one
      // (AddOrganisation): while it still is that, it follows it.
      const std::u16string& account_before = before.label_name.empty() ? before.name : before.label_name;
      // With no label name, renaming "Oak Club" to "Elm Club" moves the account name along. With a
      // label name that stays the same, a new name alone leaves the account name as it is.
      const std::u16string& account_after = after.label_name.empty() ? after.name : after.label_name;
      if (account_before != account_after && !account_before.empty()) {
        std::u16string where = u" WHERE organisation_ref = ";
        where += Decimal(id);
        where += u" AND account_name = ";
        where += TextOrNull(account_before);
        // Counted first so that the log mentions the account name only when a member row really
        // carries the old one.
        if (QueryRows(u"SELECT COUNT(*) AS n FROM member" + where)[0].Number(u"n") > 0) {
          std::u16string update = u"UPDATE member SET account_name = ";
          update += TextOrNull(account_after);
          frame::ExecuteSql(update + where, std::u16string());
          logged.Add("Account name", account_before, account_after);
        }
      }
      RecordChange(ChangeAuthor(page), u"ORGANISATION", id, "details changed", logged.Before(), logged.After());
      return id;
    });
  } catch (const StaleForm&) {
    // The typed values are shown with the version of the record as it is now, so sending the form
    // again is accepted unless the record changes once more.
    const Organisation now = StoredOrganisation(id);
    ShowForm(page, id, typed, ToUtf8(now.name), Changes(now, now).Version(), {{"", std::string(kStaleMessage)}});
    // Set after ShowForm, which has already put 422 in the response.
    page.response().status = 409;
    return;
  }
  page.Redirect("/organisations/view?id=" + std::to_string(id) + (changed ? "&saved=details" : "&saved=unchanged"));
}

}  // namespace

void AddOrganisationEditPages(Routes& routes) {
  routes.Get("/organisations/edit", EditOrganisation);
  routes.Post("/organisations/edit", SaveOrganisation);
}

}  // namespace tarnbeck::site
