// A member's, an organisation's or a contact's e-mail addresses (and web addresses, the e-mail types
// whose code begins with WWW): the library's BuildEmail rows to add or change one, a button that makes
// one the owner's main address, and its removal, which ends the address's validity (kept as history, no
// longer listed). Each post is one transaction with its one-time submission id and a change-log line.
#include <string>
#include <vector>

#include "frame/general_sql.h"
#include "frame/general_text.h"
#include "site/address_form.h"
#include "site/detail_owner.h"
#include "site/edit_pages.h"
#include "site/field_changes.h"
#include "site/form_errors.h"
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

// The filter shared by the reads, HasMain and ClearMain, so that they agree on which rows are the
// owner's.
std::u16string OwnerCondition(const DetailOwner& owner) { return owner.Rows(u"contact_ref"); }

// A type of 0 means none chosen. main holds Y or N once it comes from the database or a form; a
// default Email leaves it empty, which Changes shows as "no", the same as N.
struct Email {
  int32_t type = 0;
  std::u16string address, main;
};

// The owner's current address `ref`. PageError 404 when it is not one (another owner's, a contact's
// for its person or organisation and the other way round, a removed one, or none).
Email StoredEmail(const DetailOwner& owner, int32_t ref) {
  // An end of validity still to come counts as current, so an address stays editable until that
  // moment. Having the owner's condition in the same query is what turns another owner's email_ref
  // into a 404.
  std::vector<Row> rows =
      QueryRows(u"SELECT type, email_address, main_email FROM email WHERE email_ref = " + Decimal(ref) + u" AND " +
                OwnerCondition(owner) + u" AND (valid_to IS NULL OR valid_to > getdate())");
  if (rows.empty()) throw PageError(404, "That e-mail address is not on record for " + owner.name + ".");
  const Row& row = rows[0];
  // A null mark, or anything but an exact Y, becomes N, so that later comparisons have two values
  // to deal with.
  return Email{row.Number(u"type"), ToTextNullAsEmpty(row[u"email_address"]),
               ToTextNullAsEmpty(row[u"main_email"]) == u"Y" ? u"Y" : u"N"};
}

// Spaces at both ends go before Check and the comparison with the stored row see the address;
// spaces inside it stay.
Email PostedEmail(const PageRequest& page) {
  std::u16string address = page.Text("Email");
  while (!address.empty() && address.back() == u' ') address.pop_back();
  while (!address.empty() && address.front() == u' ') address.erase(0, 1);
  // A post without main, as an unticked checkbox sends, gives N.
  return Email{page.Number("EmailType"), address, page.Param("main") == "Y" ? u"Y" : u"N"};
}

struct EmailType {
  std::u16string text;
  bool web = false;  // a web address kept among the e-mail addresses
};

// Queries the lookup table for a positive type. Type 0 or below gives an empty text. A ref with no
// lookup row shows as its number and counts as an e-mail type, so its address must still pass
// IsValidEmail.
EmailType TypeOf(int32_t type) {
  if (type <= 0) return {};
  std::vector<Row> rows =
      QueryRows(u"SELECT lookup_code, lookup_full_desc FROM lookup WHERE lookup_ref = " + Decimal(type));
  if (rows.empty()) return {Decimal(type), false};
  // The prefix is compared in exact case: codes WWW and WWW2 mean web addresses, www does not.
  const std::string code = rows[0].Text(u"lookup_code");
  return {FromUtf8(rows[0].Text(u"lookup_full_desc")), code.size() >= 3 && code.substr(0, 3) == "WWW"};
}

// Adds all three fields whether or not they differ, because Version digests each before value. Two
// uses recur: Changes(x, x) for the version of a stored row, and Changes(Email{}, x).After() for a
// log text describing x alone. In the latter Main appears just for a main address, since an empty
// mark and N both read "no".
FieldChanges Changes(const Email& before, const Email& after) {
  FieldChanges changes;
  changes.Add("Type", TypeOf(before.type).text, TypeOf(after.type).text);
  changes.Add("Address", before.address, after.address);
  changes.Add("Main", before.main == u"Y" ? u"yes" : u"no", after.main == u"Y" ? u"yes" : u"no");
  return changes;
}

// Collects the errors of both fields instead of stopping at the first. With no type chosen TypeOf
// reports no web type, so an address that IsValidEmail refuses then gives two errors.
std::vector<FieldError> Check(const Email& email) {
  std::vector<FieldError> errors;
  if (email.type <= 0) errors.push_back({"EmailType", "Choose the type of address."});
  if (email.address.empty()) {
    errors.push_back({"Email", "Enter the e-mail address."});
  } else if (!TypeOf(email.type).web && !frame::IsValidEmail(email.address)) {
    errors.push_back({"Email", "Enter the e-mail address in the form name@example.org."});
  }
  return errors;
}

// These names are what the posts read back: PostedOwner takes entity and sys, the handlers take
// email. A ref of 0 stands for an address not stored yet.
std::string OwnerFields(const DetailOwner& owner, int32_t ref) {
  return "<input type=\"hidden\" name=\"entity\" value=\"" + ToUtf8(owner.entity) +
         "\"><input type=\"hidden\" name=\"sys\" value=\"" + std::to_string(owner.ref) +
         "\"><input type=\"hidden\" name=\"email\" value=\"" + std::to_string(ref) + "\">\r\n";
}

void ShowForm(PageRequest& page, const DetailOwner& owner, int32_t ref, const Email& shown, const std::string& version,
              const std::vector<FieldError>& errors) {
  // The library\'s rows mark the failed fields with their messages.
  const forms::FieldErrorScope marked(BuilderErrors(errors));
  // The builder gets its arguments by name; the main mark goes in as -1 for true and 0 for false,
  // the Automation form of a Boolean.
  NamedArgs args{{u"sfEmail", Variant(shown.address)},
                 {u"Main", Variant(int16_t{shown.main == u"Y" ? int16_t{-1} : int16_t{0}})},
                 {u"readOnly", Variant(int16_t{0})},
                 {u"sfEmailType", Variant(shown.type)},
                 {u"sfEmailTypeList", Variant(LookupList(u"EMLT", true))},
                 {u"NoMain", Variant(int16_t{0})}};
  // Must run while the FieldErrorScope above is alive, or the rows would come back without their
  // messages. Errors of no field, such as the stale-form message, are dropped by BuilderErrors and
  // appear in the summary alone.
  const std::string rows = ToUtf8(ToText(CallByName(page.address(), u"BuildEmail", CallKind::kMethod, args)));
  std::string body = FailedFormSummary(page, errors);
  body += "<p>For <a href=\"" + owner.page + "\">" + Escape(owner.name) + "</a>.</p>\r\n";
  body += "<form method=\"post\" action=\"/emails/save\" id=\"EmailForm\">\r\n" + TokenField(page.session().token) +
          SubmissionField(page) + VersionField(version) + OwnerFields(owner, ref) + "<table>\r\n" + rows +
          "</table>\r\n<p><button type=\"submit\" id=\"save\">Save the address</button></p>\r\n</form>\r\n";
  // A separate form, since HTML forms cannot nest. It carries no version, so a removal goes
  // through even if the address was edited in the meantime.
  if (ref != 0) {
    body += "<form method=\"post\" action=\"/emails/remove\" id=\"RemoveEmail\">\r\n" +
            TokenField(page.session().token) + FreshSubmissionField() + OwnerFields(owner, ref) +
            "<p><button type=\"submit\" id=\"remove\">Remove this address</button></p>\r\n</form>\r\n";
  }
  page.Html(ref == 0 ? "New e-mail address" : "Edit an e-mail address", body, errors.empty() ? 200 : 422);
}

// The owner comes from the request, so the handlers confirm with StoredEmail that a posted email
// belongs to it before they update a row by email_ref alone.
DetailOwner PostedOwner(const PageRequest& page) { return DetailOwnerOf(page.Param("entity"), page.Number("sys")); }

// Looks at current addresses alone: when the main one has ended, the next new address is offered
// as main again.
bool HasMain(const DetailOwner& owner) {
  return !QueryRows(u"SELECT email_ref FROM email WHERE " + OwnerCondition(owner) +
                    u" AND main_email = 'Y' AND (valid_to IS NULL OR valid_to > getdate())")
              .empty();
}

// The owner's one main address: every other one's mark cleared first.
void ClearMain(const DetailOwner& owner) {
  // Clears the mark on ended rows too, and on the row about to become main if it has one. Callers
  // therefore run it before they write the new Y, and in the same transaction, so that a failure
  // in between does not leave the owner without a main address.
  frame::ExecuteSql(u"UPDATE email SET main_email = 'N' WHERE main_email = 'Y' AND " + OwnerCondition(owner),
                    std::u16string());
}

void EditEmail(PageRequest& page) {
  const DetailOwner owner = PostedOwner(page);
  const int32_t ref = page.Number("email");
  if (ref == 0) {
    // The type proposed is EML for an individual and EMW for any other owner, looked up by code
    // because the form posts the ref. If the code has no row the type is 0, which Check refuses
    // until one is chosen.
    std::vector<Row> types = QueryRows(
        u"SELECT l.lookup_ref FROM lookup l JOIN lookup_type t ON t.lookup_type_ref = l.lookup_type_ref WHERE "
        u"t.lookup_type_code = 'EMLT' AND l.lookup_code = " +
        std::u16string(owner.entity == u"INDIVIDUAL" ? u"'EML'" : u"'EMW'"));
    // The owner's first address becomes its main one.
    ShowForm(page, owner, 0,
             Email{types.empty() ? 0 : types[0].Number(u"lookup_ref"), {}, HasMain(owner) ? u"N" : u"Y"}, {}, {});
    return;
  }
  const Email stored = StoredEmail(owner, ref);
  // Version reads just the before side, so the stored row is passed as both. SaveEmail computes
  // the version the same way to compare it.
  ShowForm(page, owner, ref, stored, Changes(stored, stored).Version(), {});
}

// The order matters: ownership first, then the typed values, then the version inside SaveOnce. A
// typing error sends the posted version back unchanged, so correcting it cannot hide somebody
// else's change. A new address (ref 0) has no version to compare.
void SaveEmail(PageRequest& page) {
  const DetailOwner owner = PostedOwner(page);
  const int32_t ref = page.Number("email");
  const Email typed = PostedEmail(page);
  if (ref != 0) StoredEmail(owner, ref);  // refused before anything when it is not the owner's
  if (std::vector<FieldError> errors = Check(typed); !errors.empty()) {
    ShowForm(page, owner, ref, typed, PostedVersion(page), errors);
    return;
  }
  // Chooses the redirect's message; it stays true for an added address and when SaveOnce does not
  // run the lambda.
  bool changed = true;
  try {
    SaveOnce(PostedSubmission(page), u"email", [&] {
      if (ref == 0) {
        if (typed.main == u"Y") ClearMain(owner);
        // A contact's address carries the contact link, its person and its organisation, as the stored
        // ones do.
        std::u16string sql =
            u"INSERT INTO email (individual_ref, organisation_ref, contact_ref, type, email_address, main_email, "
            u"valid_from) VALUES (";
        sql += RefOrNull(owner.individual_ref);
        sql += u", ";
        sql += RefOrNull(owner.organisation_ref);
        sql += u", ";
        sql += RefOrNull(owner.contact() ? owner.ref : 0);
        sql += u", ";
        sql += RefOrNull(typed.type);
        sql += u", ";
        sql += TextOrNull(typed.address);
        sql += u", ";
        sql += TextOrNull(typed.main);
        sql += u", getdate())";
        frame::ExecuteSql(sql, std::u16string());
        RecordChange(ChangeAuthor(page), owner.entity, owner.ref, "e-mail added", "", Changes(Email{}, typed).After());
        return owner.ref;
      }
      // Read again inside the save, because the row may have changed since the check above. An
      // address removed in between raises the 404 here, not StaleForm.
      const Email before = StoredEmail(owner, ref);
      // A post without a version gives "", which equals no digest, so it counts as stale too.
      if (Changes(before, before).Version() != PostedVersion(page)) throw StaleForm();
      const FieldChanges changes = Changes(before, typed);
      changed = changes.any();
      // Saving an untouched form updates no address and adds no log line.
      if (!changed) return owner.ref;
      if (typed.main == u"Y" && before.main != u"Y") ClearMain(owner);
      std::u16string sql = u"UPDATE email SET type = ";
      sql += RefOrNull(typed.type);
      sql += u", email_address = ";
      sql += TextOrNull(typed.address);
      sql += u", main_email = ";
      sql += TextOrNull(typed.main);
      // The ref alone is enough here: StoredEmail has just confirmed that the row is the owner's.
      sql += u" WHERE email_ref = ";
      sql += Decimal(ref);
      frame::ExecuteSql(sql, std::u16string());
      RecordChange(ChangeAuthor(page), owner.entity, owner.ref, "e-mail changed", changes.Before(), changes.After());
      return owner.ref;
    });
  } catch (const StaleForm&) {
    // The form goes back with the typed values but the version of the row as it is now, so a
    // second save passes the comparison and replaces the other change.
    const Email now = StoredEmail(owner, ref);
    ShowForm(page, owner, ref, typed, Changes(now, now).Version(), {{"", std::string(kStaleMessage)}});
    // Comes after ShowForm, which answers 422 whenever it is given errors.
    page.response().status = 409;
    return;
  }
  page.Redirect(owner.page + (changed ? "&saved=email" : "&saved=unchanged"));
}

void MakeMain(PageRequest& page) {
  const DetailOwner owner = PostedOwner(page);
  const int32_t ref = page.Number("email");
  StoredEmail(owner, ref);
  // Making an address main twice is making it main once: the post needs no one-time id.
  try {
    WholeOrNothing([&] {
      const Email before = StoredEmail(owner, ref);
      // An address that is main already is left alone, without a log line; the page still
      // redirects as saved.
      if (before.main == u"Y") return;
      Email after = before;
      after.main = u"Y";
      ClearMain(owner);
      frame::ExecuteSql(u"UPDATE email SET main_email = 'Y' WHERE email_ref = " + Decimal(ref), std::u16string());
      // Both sides are described in full, the after side ending in "Main: yes". Changes(before,
      // after) would log the mark without saying which address it belongs to.
      RecordChange(ChangeAuthor(page), owner.entity, owner.ref, "e-mail made main", Changes(Email{}, before).After(),
                   Changes(Email{}, after).After());
      return;
    });
  } catch (const PageError&) {
    // A PageError, such as the 404 from the read inside, keeps its own status; other exceptions
    // become NothingStored.
    throw;
  } catch (const std::exception& error) {
    throw NothingStored(error.what());
  }
  page.Redirect(owner.page + "&saved=email");
}

void RemoveEmail(PageRequest& page) {
  const DetailOwner owner = PostedOwner(page);
  const int32_t ref = page.Number("email");
  const std::string submission = PostedSubmission(page);
  // A repeated post finds its address already ended, and StoredEmail would answer 404 for a
  // removal that worked. The check is skipped once the submission is spent, so the repeat can
  // reach the redirect like the first.
  if (SpentSubmission(submission, u"email-remove") == 0) StoredEmail(owner, ref);
  SaveOnce(submission, u"email-remove", [&] {
    // Read before the update so that the log keeps the last values. No other address is made main
    // in its place.
    const Email before = StoredEmail(owner, ref);
    // Its validity ends now: the row stays as the owner's history.
    frame::ExecuteSql(u"UPDATE email SET valid_to = getdate(), main_email = 'N' WHERE email_ref = " + Decimal(ref),
                      std::u16string());
    RecordChange(ChangeAuthor(page), owner.entity, owner.ref, "e-mail removed", Changes(Email{}, before).After(), "");
    return owner.ref;
  });
  page.Redirect(owner.page + "&saved=email-removed");
}

}  // namespace

void AddEmailPages(Routes& routes) {
  routes.Get("/emails/edit", EditEmail);
  routes.Post("/emails/save", SaveEmail);
  routes.Post("/emails/main", MakeMain);
  routes.Post("/emails/remove", RemoveEmail);
}

}  // namespace tarnbeck::site
