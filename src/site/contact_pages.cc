// Contacts, the people linked to an organisation: a person found by name (no reference to type), or
// from the person's page the organisation, and added with AddContact, the start date filled with today's; a contact
// link ended with its date, kept as history. Each post is one transaction with its one-time submission id and
// change-log lines on both the organisation and the person. A contact link's own page lists its own
// telephone numbers and e-mail addresses (edited on the telephone and e-mail pages) and its change log.
#include <cmath>
#include <string>
#include <vector>

#include "frame/general_sql.h"
#include "site/address_form.h"
#include "site/detail_lists.h"
#include "site/detail_owner.h"
#include "site/edit_pages.h"
#include "site/field_changes.h"
#include "site/form_dates.h"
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

// How many matches either search lists. The queries themselves are not limited, so the note under
// a longer list can give the full number.
constexpr int kFound = 25;

// Doubles as the check that the organisation exists, which is why the pages call it before they
// build or store anything. The name comes back unescaped: the change log takes it as it is, and
// HTML has to escape it.
std::string OrganisationName(int32_t org) {
  std::vector<Row> rows = QueryRows(u"SELECT company_name FROM organisation WHERE organisation_ref = " + Decimal(org));
  if (rows.empty()) throw PageError(404, "There is no organisation " + std::to_string(org) + ".");
  return rows[0].Text(u"company_name");
}

// The person's name as the lists show it. PageError `status` when there is no such member.
std::string PersonName(int32_t individual, int status) {
  // In SQL a NULL joined to text gives NULL, so isNull(title + ' ', '') drops a missing title
  // together with its space. No title, forenames "Ann" and surname "Lee" give "Ann Lee", with no
  // blank in front. The searches and the contact queries below build the name the same way, so a
  // change here belongs there too.
  std::vector<Row> rows = QueryRows(
      u"SELECT isNull(title + ' ', '') + isNull(forenames + ' ', '') + isNull(surname, '') AS name FROM individual "
      u"WHERE individual_ref = " +
      Decimal(individual));
  if (rows.empty()) throw PageError(status, "There is no member " + std::to_string(individual) + ".");
  return rows[0].Text(u"name");
}

// Escapes the name itself, so callers pass it raw; a name escaped beforehand would show its
// entities on the page.
std::string OrganisationLink(int32_t org, const std::string& name) {
  return "<a href=\"/organisations/view?id=" + std::to_string(org) + "\">" + Escape(name) + "</a>";
}

// The search for a person to add: surname prefix, then the people found, each a link to the form.
void FindPerson(PageRequest& page) {
  const int32_t org = page.Number("org");
  // An unknown organisation ends the request with 404 here, before any search is run.
  const std::string org_name = OrganisationName(org);
  std::u16string query = page.Text("q");
  while (!query.empty() && query.back() == u' ') query.pop_back();
  while (!query.empty() && query.front() == u' ') query.erase(0, 1);
  std::string body = "<p>Adding a contact to " + OrganisationLink(org, org_name) + ".</p>\r\n";
  body +=
      "<form method=\"get\" action=\"/contacts/find\" id=\"FindPerson\" role=\"search\"><input type=\"hidden\" "
      "name=\"org\" value=\"" +
      std::to_string(org) +
      "\"><p><label for=\"q\">Surname, or its first letters:</label> <input id=\"q\" name=\"q\" value=\"" +
      Escape(query) + "\" autofocus> <button type=\"submit\" id=\"find\">Find</button></p></form>\r\n";
  // On a first visit, or when only spaces were typed, the query is empty after trimming and the
  // page is just the form.
  if (!query.empty()) {
    // A link is current while valid_to is NULL or later than the database's present moment; this
    // same test is used wherever this code asks whether a contact still stands. MAX keeps the town
    // to a single value: a person with two current main locations would otherwise make the
    // subquery return two rows, which SQL refuses. The pattern is joined on without quotes, so
    // PrefixPattern has to deliver the complete literal.
    std::vector<Row> rows = QueryRows(
        u"SELECT i.individual_ref, isNull(i.title + ' ', '') + isNull(i.forenames + ' ', '') + isNull(i.surname, '') "
        u"AS name, (SELECT COUNT(*) FROM contact c WHERE c.individual_ref = i.individual_ref AND c.organisation_ref "
        u"= " +
        Decimal(org) +
        u" AND (c.valid_to IS NULL OR c.valid_to > getdate())) AS current_contact, (SELECT MAX(l.town) FROM "
        u"individual_loc k JOIN location l ON l.location_ref = k.location_ref WHERE k.individual_ref = "
        u"i.individual_ref AND k.main_location = 'Y' AND (k.valid_to IS NULL OR k.valid_to > getdate())) AS town "
        u"FROM individual i WHERE i.surname "
        u"LIKE " +
        PrefixPattern(query) + u" ORDER BY i.surname, i.forenames, i.individual_ref");
    if (rows.empty()) {
      body += "<p id=\"found\">No member's surname begins with " + Escape(query) + ".</p>\r\n";
    } else {
      body += "<ul id=\"found\">\r\n";
      int shown = 0;
      for (const Row& row : rows) {
        // With 26 matches the loop stops at the 26th after listing 25, and the note below says
        // that 26 match. With exactly 25 all are listed and there is no note.
        if (++shown > kFound) break;
        // The town of the person's main address tells apart people of the same name.
        const std::string name = Escape(row.Text(u"name"));
        const std::string town = row.Text(u"town").empty() ? "" : ", " + Escape(row.Text(u"town"));
        // Someone who is a current contact is listed without a link, so the user sees why the
        // person cannot be picked. A person whose link has ended counts 0 here and can be chosen
        // again.
        body += row.Number(u"current_contact") > 0 ? "<li>" + name + town + " (already a contact)</li>\r\n"
                                                   : "<li><a href=\"/contacts/new?org=" + std::to_string(org) +
                                                         "&amp;ind=" + std::to_string(row.Number(u"individual_ref")) +
                                                         "\">" + name + "</a>" + town + "</li>\r\n";
      }
      body += "</ul>\r\n";
      if (rows.size() > kFound) {
        body += "<p>" + std::to_string(rows.size()) + " members match; the first " + std::to_string(kFound) +
                " are shown. Type more of the surname.</p>\r\n";
      }
    }
  }
  page.Html("Add a contact", body);
}

// The other way round: the organisation to make a person a contact of, found by name or trading
// name prefix.
void FindOrganisation(PageRequest& page) {
  const int32_t individual = page.Number("ind");
  // The person comes from the address of the page, so an unknown one is a 404; AddContact asks for
  // 400 because there the number comes from a posted form.
  const std::string person = PersonName(individual, 404);
  std::u16string query = page.Text("q");
  while (!query.empty() && query.back() == u' ') query.pop_back();
  while (!query.empty() && query.front() == u' ') query.erase(0, 1);
  std::string body = "<p>Making <a href=\"/members/view?id=" + std::to_string(individual) + "\">" + Escape(person) +
                     "</a> a contact of an organisation.</p>\r\n";
  body +=
      "<form method=\"get\" action=\"/contacts/find-organisation\" id=\"FindOrganisation\" role=\"search\"><input "
      "type=\"hidden\" name=\"ind\" value=\"" +
      std::to_string(individual) +
      "\"><p><label for=\"q\">Organisation name, or its first letters:</label> <input id=\"q\" name=\"q\" value=\"" +
      Escape(query) + "\" autofocus> <button type=\"submit\" id=\"find\">Find</button></p></form>\r\n";
  if (!query.empty()) {
    const std::u16string pattern = PrefixPattern(query);
    // Both names are columns of the one table, so an organisation matching by each of them still
    // appears once. One found by its trading name is listed under its company name. A NULL trading
    // name matches nothing and does no harm to the other half of the OR.
    std::vector<Row> rows = QueryRows(
        u"SELECT o.organisation_ref, o.company_name, (SELECT COUNT(*) FROM contact c WHERE c.organisation_ref = "
        u"o.organisation_ref AND c.individual_ref = " +
        Decimal(individual) +
        u" AND (c.valid_to IS NULL OR c.valid_to > getdate())) AS current_contact FROM organisation o WHERE "
        u"o.company_name LIKE " +
        pattern + u" OR o.trading_as LIKE " + pattern + u" ORDER BY o.company_name, o.organisation_ref");
    if (rows.empty()) {
      body += "<p id=\"found\">No organisation's name begins with " + Escape(query) + ".</p>\r\n";
    } else {
      body += "<ul id=\"found\">\r\n";
      int shown = 0;
      for (const Row& row : rows) {
        if (++shown > kFound) break;
        const std::string name = Escape(row.Text(u"company_name"));
        // The test looks at this one person's current links with each organisation found, so the
        // link to the form appears only where there is none yet.
        body += row.Number(u"current_contact") > 0
                    ? "<li>" + name + " (a contact already)</li>\r\n"
                    : "<li><a href=\"/contacts/new?org=" + std::to_string(row.Number(u"organisation_ref")) +
                          "&amp;ind=" + std::to_string(individual) + "\">" + name + "</a></li>\r\n";
      }
      body += "</ul>\r\n";
      if (rows.size() > kFound) {
        body += "<p>" + std::to_string(rows.size()) + " organisations match; the first " + std::to_string(kFound) +
                " are shown. Type more of the name.</p>\r\n";
      }
    }
  }
  page.Html("Add to an organisation", body);
}

// The form's fields as the user left them, so that a failed post can show them again. The start
// date stays text because it may not be a date at all. NewContact and AddContact fill the struct
// by position, and the first two members have the same type: swapping them would still compile and
// would put the date in the job title.
struct ContactValues {
  std::u16string job_title, start;
  int32_t type = 0;
  bool main = false;
};

// Serves both the first showing, with no errors and status 200, and the return after a failed
// post, with the typed values, the messages and status 422.
void ShowNewForm(PageRequest& page, int32_t org, int32_t individual, const ContactValues& values,
                 const std::vector<FieldError>& errors) {
  // The library\'s rows mark the failed fields with their messages.
  const forms::FieldErrorScope marked(BuilderErrors(errors));
  std::string body = FailedFormSummary(page, errors);
  body += "<p>" + Escape(PersonName(individual, 404)) + " as a contact of " +
          OrganisationLink(org, OrganisationName(org)) + ". <a href=\"/contacts/find?org=" + std::to_string(org) +
          "\">Choose someone else</a></p>\r\n";
  // The two hidden fields carry the chosen organisation and person to the post, and the submission
  // field carries the id that lets the post be stored once. An unticked check box sends nothing at
  // all, so AddContact reads a missing "main" as no.
  body += "<form method=\"post\" action=\"/organisations/contact\" id=\"ContactForm\">\r\n" +
          TokenField(page.session().token) + SubmissionField(page) + "<input type=\"hidden\" name=\"org\" value=\"" +
          std::to_string(org) + "\"><input type=\"hidden\" name=\"ind\" value=\"" + std::to_string(individual) +
          "\">\r\n<table>\r\n" + TextRow("job", "Job title:", values.job_title, 100, false, ErrorOf(errors, "job")) +
          SelectRow("type", "Contact type:", LookupOptions(u"CONT", values.type, false)) +
          TextRow("start", "Start date (dd-mmm-yyyy):", values.start, 11, true, ErrorOf(errors, "start")) +
          "<tr><td class=\"Text\">&nbsp;</td><td class=\"Text\"><label for=\"main\">Main contact:</label></td><td "
          "class=\"Text\"><input type=\"checkbox\" id=\"main\" name=\"main\" value=\"Y\"" +
          (values.main ? " checked" : "") +
          "></td></tr>\r\n</table>\r\n<p><button type=\"submit\" id=\"add-contact\">Add the contact</button></p>\r\n"
          "</form>\r\n";
  page.Html("Add a contact", body, errors.empty() ? 200 : 422);
}

// Stores nothing. Both numbers are checked while the form is built, where the two names are looked
// up and an unknown one gives 404.
void NewContact(PageRequest& page) {
  ShowNewForm(page, page.Number("org"), page.Number("ind"), ContactValues{{}, TodayText(), 0, false}, {});
}

// A person becomes a contact of the organisation (AddContact), from the start date typed, as its main
// contact when ticked (or when it has no current one).
void AddContact(PageRequest& page) {
  const int32_t org = page.Number("org");
  const int32_t individual = page.Number("ind");
  // Both lookups run before the date is read and before anything is saved, so a post naming an
  // unknown person or organisation stops here. The names are then reused in the change-log text.
  const std::string person = PersonName(individual, 400);
  const std::string org_name = OrganisationName(org);
  ContactValues values{page.Text("job"), page.Text("start"), page.Number("type"), page.Param("main") == "Y"};
  Date start{};
  // A start date that cannot be read brings the form back before SaveOnce is reached, so no
  // contact is stored for that attempt.
  if (!ParseFormDate(values.start, start)) {
    ShowNewForm(page, org, individual, values, {{"start", "Enter the start date as a date such as 14-Jul-2024."}});
    return;
  }
  // The new link and its two change-log lines are written inside one save, so an exception from
  // any step of it must be left to escape. The number returned at the end is what the save records
  // for this submission.
  const int32_t contact = SaveOnce(PostedSubmission(page), u"contact", [&] {
    // The arguments are matched by name, so their order is free but the spelling has to agree with
    // the called method. The last two are fixed at "N" because the form does not ask about them.
    NamedArgs args{{u"organisationRef", Variant(org)},
                   {u"individualRef", Variant(individual)},
                   {u"JobTitle", Variant(values.job_title)},
                   {u"ContactType", Variant(values.type)},
                   {u"ValidFrom", Variant(StoredDate(start))},
                   {u"MainContact", Variant(std::u16string(values.main ? u"Y" : u"N"))},
                   {u"MainOrganisation", Variant(std::u16string(u"N"))},
                   {u"ExcludeDirectM", Variant(std::u16string(u"N"))}};
    const int32_t contact = ToInt32(CallByName(page.address(), u"AddContact", CallKind::kMethod, args));
    // A result of 0 or less means that no row was made. Throwing here keeps the change log from
    // recording a contact that does not exist, and the message carries the last SQL statement for
    // whoever looks into it.
    if (contact <= 0) {
      throw std::runtime_error("AddContact stored no row: " + ToUtf8(ToText(GetProperty(page.address(), u"LastSql"))));
    }
    std::vector<Row> type =
        QueryRows(u"SELECT lookup_full_desc FROM lookup WHERE lookup_ref = " + Decimal(values.type));
    // Optional parts are added only when there is something to say. With a job title but no type
    // found and no main contact, the text reads: the person at the organisation; Job title: Buyer;
    // From: the start date.
    std::string after = person + " at " + org_name;
    if (!values.job_title.empty()) after += "; Job title: " + ToUtf8(values.job_title);
    if (!type.empty()) after += "; Type: " + type[0].Text(u"lookup_full_desc");
    after += "; From: " + ToUtf8(FormDateText(Variant(StoredDate(start))));
    // Read back from the arguments and not from the tick box, because the call can make the person
    // main contact without a tick when the organisation has no current one. The log then states
    // what was stored.
    if (ToText(args[u"MainContact"]) == u"Y") after += "; Main contact";
    // The same text goes to both records, so the history of either side tells the whole story. The
    // old value is empty because the link is new.
    RecordChange(ChangeAuthor(page), u"ORGANISATION", org, "contact added", "", after);
    RecordChange(ChangeAuthor(page), u"INDIVIDUAL", individual, "contact added", "", after);
    return contact;
  });
  (void)contact;
  // Answers the post with a redirect, so reloading the page that follows does not send the form
  // again.
  page.Redirect("/organisations/view?id=" + std::to_string(org) + "&saved=contact");
}

// A contact link as read from the database, with its names unescaped. EndContact also builds one
// holding just the two numbers, which is all that Back needs.
struct StoredContact {
  int32_t org = 0;
  int32_t individual = 0;
  std::string org_name, person, job_title;
  Variant valid_from;
};

// The contact link `ref` while it is current. PageError 404 for none, 403 for one already ended.
StoredContact CurrentContact(int32_t ref) {
  // The inner joins mean that a link is found only together with its organisation and its person.
  // Whether it has ended is worked out by the database, so its clock decides and not the web
  // server's.
  std::vector<Row> rows = QueryRows(
      u"SELECT c.organisation_ref, c.individual_ref, isNull(i.title + ' ', '') + isNull(i.forenames + ' ', '') + "
      u"isNull(i.surname, '') AS person, c.job_title, c.valid_from, o.company_name, CASE WHEN c.valid_to IS NULL OR "
      u"c.valid_to > getdate() THEN 0 ELSE 1 END AS ended FROM contact c JOIN organisation o ON o.organisation_ref = "
      u"c.organisation_ref JOIN individual i ON i.individual_ref = c.individual_ref WHERE c.contact_ref = " +
      Decimal(ref));
  if (rows.empty()) throw PageError(404, "There is no contact " + std::to_string(ref) + ".");
  const Row& row = rows[0];
  // The form, the post and the save itself all come through here, so this one test keeps an ended
  // link from being given another end date.
  if (row.Number(u"ended") != 0) throw PageError(403, "That contact link has ended already; it is kept as history.");
  // Filled by position, with three strings in a row: name of the organisation, person, job title.
  // A changed order would compile and mix them up.
  return StoredContact{row.Number(u"organisation_ref"), row.Number(u"individual_ref"),
                       row.Text(u"company_name"),       row.Text(u"person"),
                       row.Text(u"job_title"),          row[u"valid_from"]};
}

// Where the end form returns: the person's page when it was opened from there.
std::string Back(const PageRequest& page, const StoredContact& contact) {
  // Any value other than "member" leads to the organisation, and only numbers from the contact go
  // into the address, never text from the request. The result already has its "?id=", so callers
  // add further parameters with "&".
  return page.Param("from") == "member" ? "/members/view?id=" + std::to_string(contact.individual)
                                        : "/organisations/view?id=" + std::to_string(contact.org);
}

void ShowEndForm(PageRequest& page, int32_t ref, const StoredContact& contact, const std::u16string& end,
                 const std::vector<FieldError>& errors) {
  // The library\'s rows mark the failed fields with their messages.
  const forms::FieldErrorScope marked(BuilderErrors(errors));
  std::string body = FailedFormSummary(page, errors);
  body += "<p>" + Escape(contact.person) + (contact.job_title.empty() ? "" : ", " + Escape(contact.job_title)) +
          ", at " + OrganisationLink(contact.org, contact.org_name) + ", since " +
          Escape(FormDateText(contact.valid_from)) + ".</p>\r\n";
  // The "from" field is reduced to one of two fixed words before it is written out. It travels
  // through the post, and through a failed one, so that the user still returns to the page they
  // started from.
  body += "<form method=\"post\" action=\"/contacts/end\" id=\"EndContact\">\r\n" + TokenField(page.session().token) +
          SubmissionField(page) + "<input type=\"hidden\" name=\"contact\" value=\"" + std::to_string(ref) +
          "\"><input type=\"hidden\" name=\"from\" value=\"" + (page.Param("from") == "member" ? "member" : "org") +
          "\">\r\n<table>\r\n" + TextRow("end", "End date (dd-mmm-yyyy):", end, 11, true, ErrorOf(errors, "end")) +
          "</table>\r\n<p><button type=\"submit\" id=\"end-contact\">End the contact link</button></p>\r\n</form>\r\n";
  page.Html("End a contact link", body, errors.empty() ? 200 : 422);
}

void EndContactForm(PageRequest& page) {
  const int32_t ref = page.Number("contact");
  // CurrentContact throws for an unknown or ended link, so the form is offered only for one that
  // can still be ended.
  ShowEndForm(page, ref, CurrentContact(ref), TodayText(), {});
}

void EndContact(PageRequest& page) {
  const int32_t ref = page.Number("contact");
  const std::string submission = PostedSubmission(page);
  // Must come before CurrentContact. When the same form is sent twice, the link may have been
  // ended by the first post, and the second would get a 403 for something that worked. A spent
  // submission yields the contact's number, and the user is sent on as if this post had done it.
  if (const int32_t spent = SpentSubmission(submission, u"contact-end"); spent > 0) {
    // Reads the link without asking whether it has ended, since after the first post it normally
    // has.
    std::vector<Row> rows =
        QueryRows(u"SELECT organisation_ref, individual_ref FROM contact WHERE contact_ref = " + Decimal(spent));
    StoredContact ended;
    if (!rows.empty()) ended = {rows[0].Number(u"organisation_ref"), rows[0].Number(u"individual_ref"), {}, {}, {}, {}};
    page.Redirect(Back(page, ended) + "&saved=contact-ended");
    return;
  }
  const StoredContact contact = CurrentContact(ref);
  const std::u16string typed = page.Text("end");
  Date end{};
  if (!ParseFormDate(typed, end)) {
    ShowEndForm(page, ref, contact, typed, {{"end", "Enter the end date as a date such as 14-Jul-2024."}});
    return;
  }
  // A link without a start date accepts any end date. Floor removes the time of day from the
  // start: with a start of 45000.6 and an end of 45000, both on one day, the plain comparison
  // would refuse the end date, while 45000 against 45000 lets it pass.
  if (!contact.valid_from.IsNull() && !contact.valid_from.IsEmpty() &&
      end.serial < std::floor(ToDate(contact.valid_from).serial)) {
    ShowEndForm(
        page, ref, contact, typed,
        {{"end", "The end date cannot be before the start date, " + ToUtf8(FormDateText(contact.valid_from)) + "."}});
    return;
  }
  SaveOnce(submission, u"contact-end", [&] {
    // Read again inside the save, because another user may have ended the link since the check
    // above. In that case this throws before the update, and the first end date stays as it was.
    const StoredContact now = CurrentContact(ref);
    // Ended from the start of its end date, as the stored links are.
    const std::u16string until = StoredDate(end);
    // The statement itself does not ask whether the link is current; the read just before it does.
    // An end date of today takes effect at once, since the start of the day has passed. A later
    // date leaves the link current until then, and it can still be given another end date.
    frame::ExecuteSql(u"UPDATE contact SET valid_to = " + TextOrNull(until) + u" WHERE contact_ref = " + Decimal(ref),
                      std::u16string());
    const std::string what = now.person + " at " + now.org_name;
    const std::string after = what + "; To: " + ToUtf8(FormDateText(Variant(until)));
    RecordChange(ChangeAuthor(page), u"ORGANISATION", now.org, "contact ended", what, after);
    RecordChange(ChangeAuthor(page), u"INDIVIDUAL", now.individual, "contact ended", what, after);
    // This number is what SpentSubmission hands back for a repeated post, where it is used to find
    // the contact again.
    return ref;
  });
  page.Redirect(Back(page, contact) + "&saved=contact-ended");
}

// Turns the code in the address into one of a few fixed sentences. An unknown or missing code
// gives no notice, so nothing typed into the address reaches the page. The codes for adding and
// ending a contact are absent because those posts redirect to the organisation's or the person's
// page.
std::string ContactNotice(const PageRequest& page) {
  const std::string saved = page.Param("saved");
  const char* text = saved == "telephone"           ? "The telephone number was saved."
                     : saved == "telephone-removed" ? "The telephone number was removed."
                     : saved == "email"             ? "The e-mail address was saved."
                     : saved == "email-removed"     ? "The e-mail address was removed."
                     : saved == "unchanged"         ? "Nothing was changed."
                                                    : nullptr;
  if (text == nullptr) return {};
  std::string notice = "<p class=\"note\" id=\"notice\">";
  notice.append(text).append("</p>\r\n");
  return notice;
}

// The contact link `contact`: who at which organisation, since when, its own numbers and addresses
// (edited while the link is current, listed without links once it has ended) and its change log.
void ContactPage(PageRequest& page) {
  const int32_t ref = page.Number("contact");
  // A query of its own instead of CurrentContact, because an ended link must still be shown. The
  // lookup is a LEFT JOIN so that a link without a known type keeps its row; an inner join would
  // turn it into a 404.
  std::vector<Row> rows = QueryRows(
      u"SELECT c.organisation_ref, c.individual_ref, isNull(i.title + ' ', '') + isNull(i.forenames + ' ', '') + "
      u"isNull(i.surname, '') AS person, c.job_title, c.valid_from, c.valid_to, o.company_name, y.lookup_full_desc "
      u"AS type_desc, CASE WHEN c.valid_to IS NULL OR c.valid_to > getdate() THEN 0 ELSE 1 END AS ended FROM "
      u"contact c JOIN organisation o ON o.organisation_ref = c.organisation_ref JOIN individual i ON "
      u"i.individual_ref = c.individual_ref LEFT JOIN lookup y ON y.lookup_ref = c.type WHERE c.contact_ref = " +
      Decimal(ref));
  if (rows.empty()) throw PageError(404, "There is no contact " + std::to_string(ref) + ".");
  const Row& row = rows[0];
  const bool current = row.Number(u"ended") == 0;
  // Tells the telephone and e-mail lists whose entries to show: those of the link itself, with the
  // person and the organisation given alongside.
  DetailOwner owner;
  owner.entity = u"CONTACT";
  owner.ref = ref;
  owner.individual_ref = row.Number(u"individual_ref");
  owner.organisation_ref = row.Number(u"organisation_ref");
  // Puts the value in as it stands, so callers must pass HTML that is already escaped. An empty
  // value leaves out the whole entry, so a contact without a job title shows no bare heading.
  auto definition = [](std::string_view term, const std::string& value) {
    if (value.empty()) return std::string();
    std::string item = "<dt>";
    item.append(term).append("</dt><dd>").append(value).append("</dd>\r\n");
    return item;
  };
  std::string body = ContactNotice(page);
  body += "<h2>Details</h2>\r\n<dl class=\"details\" id=\"details\">\r\n";
  body += definition("Person", "<a href=\"/members/view?id=" + std::to_string(owner.individual_ref) + "\">" +
                                   Escape(row.Text(u"person")) + "</a>");
  body += definition("Organisation", OrganisationLink(owner.organisation_ref, row.Text(u"company_name")));
  body += definition("Job title", Escape(row.Text(u"job_title")));
  body += definition("Contact type", Escape(row.Text(u"type_desc")));
  body += definition("From", Escape(DayText(row[u"valid_from"])));
  body += definition("To", Escape(DayText(row[u"valid_to"])));
  body += "</dl>\r\n";
  if (!current) body += "<p>This contact link has ended; its numbers and addresses are kept as history.</p>\r\n";
  body += TelephoneList(page, owner, current);
  body += EmailList(page, owner, current);
  // Shows the changes recorded under the link itself. Adding and ending the link are recorded
  // under the organisation and the person by the posts above.
  body += ChangeList(ChangesOf(u"CONTACT", ref));
  page.Html(row.Text(u"person") + " at " + row.Text(u"company_name"), body);
}

}  // namespace

// The paths here are also written out in the forms' actions, the search links and the redirects,
// so a changed path has to be changed there as well. Changes to the data are reached by POST
// alone; "/contacts/end" shows its form on GET and ends the link on POST.
void AddContactPages(Routes& routes) {
  routes.Get("/contacts/view", ContactPage);
  routes.Get("/contacts/find", FindPerson);
  routes.Get("/contacts/find-organisation", FindOrganisation);
  routes.Get("/contacts/new", NewContact);
  routes.Post("/organisations/contact", AddContact);
  routes.Get("/contacts/end", EndContactForm);
  routes.Post("/contacts/end", EndContact);
}

}  // namespace tarnbeck::site
