// A member's page (details, addresses with their history, telephones, e-mails, organisations, the
// member account and the change log) and an organisation's page with its contacts and change log;
// each links to the pages that edit what it shows.
#include <string>
#include <vector>

#include "site/address_form.h"
#include "site/detail_lists.h"
#include "site/detail_owner.h"
#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "site/staff_accounts.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// The owner kinds whose addresses, telephones and e-mails a page lists.
struct OwnerTables {
  std::u16string_view entity;      // as AmmendLocation takes it
  std::u16string_view link_table;  // individual_loc, ...
  std::u16string_view link_ref;    // ind_loc_ref, ...
  std::u16string_view owner_ref;   // individual_ref, ...
};
// AddressTable joins these names into the text of its SQL, so they must stay constants of the
// program; only the owner's number is bound as a parameter. MemberOwner tells the two kinds apart
// by comparing the entity with that of kIndividual.
constexpr OwnerTables kIndividual{u"INDIVIDUAL", u"individual_loc", u"ind_loc_ref", u"individual_ref"};
constexpr OwnerTables kOrganisation{u"ORGANISATION", u"organisation_loc", u"org_loc_ref", u"organisation_ref"};

// Takes plain text, not markup, so the cells that hold a link are written out by the callers
// instead. Empty text still gives a cell, which keeps the later cells of the row under their own
// headings.
std::string Cell(std::string_view text) {
  std::string out = "<td>";
  out += Escape(text);
  out += "</td>";
  return out;
}

// An empty value drops the term along with it, so the pages can pass every column without testing
// it first, and the list shows no term without a value.
std::string Definition(std::string_view term, std::string_view value) {
  if (value.empty()) return {};
  std::string out = "<dt>";
  out += Escape(term);
  out += "</dt><dd>";
  out += Escape(value);
  out += "</dd>\r\n";
  return out;
}

// Any other flag, an N or an empty one, gives an empty string: the cell stays blank instead of
// saying no.
std::string YesNo(const std::string& flag) { return flag == "Y" || flag == "y" ? "yes" : ""; }

// The address lines of a location row, each encoded, joined by <br>.
std::string AddressLines(const Row& row) {
  std::vector<std::string> lines;
  std::string first = row.Text(u"building_number");
  // A building's name takes a line of its own above the street, while its number goes in front of
  // the street. Number 12, name Rose House and address1 High Street give "Rose House" and then "12
  // High Street".
  if (!row.Text(u"building_name").empty()) lines.push_back(row.Text(u"building_name"));
  std::string street = row.Text(u"address1");
  lines.push_back(first.empty() ? street : first + " " + street);
  for (std::u16string_view column : {u"address2", u"address3", u"town", u"county", u"postcode", u"country"}) {
    std::string text = row.Text(column);
    if (!text.empty()) lines.push_back(text);
  }
  std::string out;
  for (const std::string& line : lines) {
    // Escaping comes before joining, since escaping the joined text would turn the line breaks
    // into visible text. The result is therefore markup, and AddressTable adds it without Escape.
    out += (out.empty() ? "" : "<br>") + Escape(line);
  }
  return out;
}

// The owner's addresses, current ones first, closed ones after them (the history).
std::string AddressTable(PageRequest& page, const OwnerTables& owner, int32_t owner_ref) {
  // The database's own clock decides what is closed: an address whose valid_to lies in the future
  // still counts as current, sorts with the current ones and can be edited. The left join keeps an
  // address whose type has no lookup row. Where two links start on the same day, the one with the
  // higher reference comes first.
  std::vector<Row> rows = QueryRows(
      u"SELECT k." + std::u16string(owner.link_ref) +
          u" AS link_ref, k.differentiator, k.valid_from, k.valid_to, k.main_location, k.edit_link, k.comments, "
          u"l.location_ref, l.building_number, l.building_name, l.address1, l.address2, l.address3, l.town, l.county, "
          u"l.postcode, l.country, t.lookup_full_desc AS type_desc, "
          u"CASE WHEN k.valid_to IS NULL OR k.valid_to > getdate() THEN 0 ELSE 1 END AS closed "
          u"FROM " +
          std::u16string(owner.link_table) +
          u" k JOIN location l ON l.location_ref = k.location_ref LEFT JOIN lookup t ON t.lookup_ref = k.type "
          u"WHERE k." +
          std::u16string(owner.owner_ref) + u" = ? ORDER BY closed, k.valid_from DESC, k." +
          std::u16string(owner.link_ref) + u" DESC",
      {owner_ref});
  std::string out = "<h2>Addresses</h2>\r\n";
  // This goes straight into an href, so its ampersands are already written as entities, and a
  // further Escape would encode them twice. A link of 0 stands for an address that does not exist
  // yet; an existing one is edited with its own link number.
  std::string add =
      "/address/edit?entity=" + ToUtf8(owner.entity) + "&amp;sys=" + std::to_string(owner_ref) + "&amp;link=0";
  if (rows.empty()) {
    return out + "<p>No address is on record.</p>\r\n<p><a href=\"" + add + "\">Add an address</a></p>\r\n";
  }
  // The eight headings match the eight cells built for each row below, the last one holding the
  // edit link. A column added to one must be added to the other.
  out +=
      "<table class=\"list\" id=\"addresses\">\r\n<tr><th>Type</th><th>Differentiator</th><th>Address</th>"
      "<th>Main</th><th>From</th><th>To</th><th>Comments</th><th></th></tr>\r\n";
  for (const Row& row : rows) {
    const bool closed = row.Number(u"closed") != 0;
    // The library's one-line name of the address heads its lines.
    std::vector<Variant> args{row[u"address1"], row[u"town"], row[u"county"]};
    // DisplayAddressName is given empty strings in place of nulls. The arguments are copies, so
    // the row itself keeps its nulls for the code that reads it afterwards.
    for (Variant& arg : args) {
      if (arg.IsNull()) arg = Variant(std::u16string());
    }
    std::string name = ToUtf8(ToText(Call(page.address(), u"DisplayAddressName", args)));
    // The row carries two numbers because they name different things: data-link is the owner's
    // link to the address, which the edit page is called with, and data-location is the address
    // row it points to.
    out += std::string(closed ? "<tr class=\"closed\"" : "<tr class=\"current\"") + " data-link=\"" +
           std::to_string(row.Number(u"link_ref")) + "\" data-location=\"" +
           std::to_string(row.Number(u"location_ref")) + "\">";
    out += Cell(row.Text(u"type_desc")) + Cell(row.Text(u"differentiator"));
    out += "<td><b>" + Escape(name) + "</b><br>" + AddressLines(row) + "</td>";
    out += Cell(YesNo(row.Text(u"main_location"))) + Cell(DayText(row[u"valid_from"])) +
           Cell(DayText(row[u"valid_to"])) + Cell(row.Text(u"comments"));
    // A closed address gets a word in place of the link, so the history can be read here but not
    // opened for editing. The flag is the one the query sorted by, so the order and the links
    // cannot disagree.
    if (closed) {
      out += "<td>closed</td>";
    } else {
      out += "<td><a href=\"/address/edit?entity=" + ToUtf8(owner.entity) + "&amp;sys=" + std::to_string(owner_ref) +
             "&amp;link=" + std::to_string(row.Number(u"link_ref")) + "\">Edit</a></td>";
    }
    out += "</tr>\r\n";
  }
  return out + "</table>\r\n<p><a href=\"" + add + "\">Add an address</a></p>\r\n";
}

// The member's or organisation's own telephones and e-mails, as the lists of a detail owner.
DetailOwner MemberOwner(const OwnerTables& owner, int32_t owner_ref) {
  DetailOwner detail;
  detail.entity = std::u16string(owner.entity);
  // The reference is stored twice: here as the owner's own, and below in whichever of
  // individual_ref and organisation_ref fits the entity. The other of the two keeps its default.
  detail.ref = owner_ref;
  (owner.entity == kIndividual.entity ? detail.individual_ref : detail.organisation_ref) = owner_ref;
  return detail;
}

// The cell that ends a current contact link (with its date, on a form of its own); empty once ended.
std::string EndCell(const Row& row, std::string_view from) {
  // An ended link still gets an empty cell, so that the row keeps its last column. The text in
  // from is appended as markup, so the caller must pass it with its ampersand already written as
  // an entity.
  if (row.Number(u"ended") != 0) return "<td></td>";
  return "<td><a href=\"/contacts/end?contact=" + std::to_string(row.Number(u"contact_ref")) + std::string(from) +
         "\">End</a></td>";
}

// The cell that links to a contact link's own page: its own telephones and e-mails.
std::string ContactDetailsCell(const Row& row) {
  // Unlike the End link, this one is given for ended contacts too, so their telephones and e-mails
  // can still be reached.
  return "<td><a href=\"/contacts/view?contact=" + std::to_string(row.Number(u"contact_ref")) +
         "\">Telephones and e-mails</a></td>";
}

// The value of saved only chooses between fixed sentences and is never written into the page
// itself. A missing or unknown value gives no notice, so a form that returns here with a new value
// needs its own line below.
std::string Notice(PageRequest& page) {
  std::string saved = page.Param("saved");
  if (saved == "address") return "<p class=\"note\" id=\"notice\">The address was saved.</p>\r\n";
  if (saved == "member") return "<p class=\"note\" id=\"notice\">The new member was saved.</p>\r\n";
  if (saved == "organisation") return "<p class=\"note\" id=\"notice\">The new organisation was saved.</p>\r\n";
  if (saved == "contact") return "<p class=\"note\" id=\"notice\">The contact was added.</p>\r\n";
  if (saved == "contact-ended") return "<p class=\"note\" id=\"notice\">The contact link was ended.</p>\r\n";
  if (saved == "details") return "<p class=\"note\" id=\"notice\">The details were saved.</p>\r\n";
  if (saved == "telephone") return "<p class=\"note\" id=\"notice\">The telephone number was saved.</p>\r\n";
  if (saved == "telephone-removed") {
    return "<p class=\"note\" id=\"notice\">The telephone number was removed.</p>\r\n";
  }
  if (saved == "email") return "<p class=\"note\" id=\"notice\">The e-mail address was saved.</p>\r\n";
  if (saved == "email-removed") return "<p class=\"note\" id=\"notice\">The e-mail address was removed.</p>\r\n";
  if (saved == "unchanged") return "<p class=\"note\" id=\"notice\">Nothing was changed.</p>\r\n";
  return {};
}

// The sections are appended in the order they appear on the page. The person is read first, so an
// unknown number ends in a 404 before any other query runs.
void MemberPage(PageRequest& page) {
  const int32_t id = page.Number("id");
  // The person once for each member account, in the order of their numbers (once with nulls for none):
  // one read for both.
  std::vector<Row> found = QueryRows(
      u"SELECT i.*, s.lookup_full_desc AS status_desc, m.member_ref, m.account_name, l.display_name AS invoice_name "
      u"FROM individual i LEFT JOIN lookup s ON s.lookup_ref = i.individual_status LEFT JOIN member m ON "
      u"m.individual_ref = i.individual_ref LEFT JOIN location l ON l.location_ref = m.invoice_location WHERE "
      u"i.individual_ref = ? ORDER BY m.member_ref",
      {id});
  if (found.empty()) {
    throw PageError(404, "There is no member " + std::to_string(id) + ".");
  }
  // The rows in found differ only in their account columns, so the first serves for everything
  // about the person; the Membership section goes over all of them. The reference stays good
  // because found is not changed after this.
  const Row& person = found.front();
  std::string name;
  for (std::u16string_view column : {u"title", u"forenames", u"surname", u"honours"}) {
    std::string part = person.Text(column);
    // Empty parts are skipped together with their space: title Dr, no forenames and surname Lee
    // give "Dr Lee". The name is still plain text here, and Definition escapes it.
    if (!part.empty()) name += (name.empty() ? "" : " ") + part;
  }
  std::string body = Notice(page);
  body += "<h2>Details</h2>\r\n<dl class=\"details\" id=\"details\">\r\n";
  body += Definition("Reference", std::to_string(id));
  body += Definition("Name", name);
  body += Definition("Known as", person.Text(u"known_as"));
  body += Definition("Salutation", person.Text(u"salutation"));
  body += Definition("Label name", person.Text(u"label_name"));
  body += Definition("Date of birth", DayText(person[u"date_of_birth"]));
  body += Definition("Gender", person.Text(u"gender"));
  body += Definition("Status", person.Text(u"status_desc"));
  body += Definition("Previous surname", person.Text(u"previous_surname"));
  body += Definition("Comments", person.Text(u"comments"));
  body += "</dl>\r\n<p><a href=\"/members/edit?id=" + std::to_string(id) +
          "\" id=\"edit-details\">Edit the details</a></p>\r\n";
  body += AddressTable(page, kIndividual, id);
  body += TelephoneList(page, MemberOwner(kIndividual, id), true);
  body += EmailList(page, MemberOwner(kIndividual, id), true);

  // Ended links are listed as well. A link with an end date still to come has ended = 0 and so
  // keeps its End link until that date has passed. The newest link comes first, and one without a
  // contact type stays in the list with that cell empty.
  std::vector<Row> contacts = QueryRows(
      u"SELECT c.contact_ref, c.organisation_ref, o.company_name, c.job_title, c.valid_from, c.valid_to, "
      u"c.main_contact, y.lookup_full_desc AS type_desc, CASE WHEN c.valid_to IS NULL OR c.valid_to > getdate() THEN "
      u"0 ELSE 1 END AS ended FROM contact c JOIN organisation o ON o.organisation_ref = "
      u"c.organisation_ref LEFT JOIN lookup y ON y.lookup_ref = c.type WHERE c.individual_ref = ? ORDER BY "
      u"c.valid_from DESC",
      {id});
  body += "<h2>Organisations</h2>\r\n";
  if (contacts.empty()) {
    body += "<p>Not a contact of any organisation.</p>\r\n";
  } else {
    // Eight headings for eight cells: the two blank ones stand over the cells from
    // ContactDetailsCell and EndCell.
    body +=
        "<table class=\"list\" id=\"organisations\">\r\n<tr><th>Organisation</th><th>Job title</th><th>Contact "
        "type</th><th>From</th><th>To</th><th>Main contact</th><th></th><th></th></tr>\r\n";
    for (const Row& row : contacts) {
      body += "<tr><td><a href=\"/organisations/view?id=" + std::to_string(row.Number(u"organisation_ref")) + "\">" +
              Escape(row.Text(u"company_name")) + "</a></td>" + Cell(row.Text(u"job_title")) +
              Cell(row.Text(u"type_desc")) + Cell(DayText(row[u"valid_from"])) + Cell(DayText(row[u"valid_to"])) +
              Cell(YesNo(row.Text(u"main_contact"))) + ContactDetailsCell(row) + EndCell(row, "&amp;from=member") +
              "</tr>\r\n";
    }
    body += "</table>\r\n";
  }
  // An organisation is found by name, never by a reference typed in.
  body +=
      "<form method=\"get\" action=\"/contacts/find-organisation\" id=\"FindOrganisation\" role=\"search\">"
      "<input type=\"hidden\" name=\"ind\" value=\"" +
      std::to_string(id) +
      "\"><p><label for=\"q\">Add to an organisation: its name</label> <input id=\"q\" name=\"q\"> <button "
      "type=\"submit\" id=\"find-organisation\">Find</button></p></form>\r\n";
  body += "<h2>Membership</h2>\r\n";
  // The left join gives a null member_ref only when the person has no account, and found then
  // holds a single row. Otherwise each row is one account.
  if (person[u"member_ref"].IsNull()) {
    body += "<p>No member account.</p>\r\n";
  } else {
    body += "<dl class=\"details\" id=\"account\">\r\n";
    // All accounts share one list, so a person with accounts 7 and 9 gets two Member number terms,
    // each followed by the details of its own account. The query's order by member_ref puts 7
    // first.
    for (const Row& row : found) {
      body += Definition("Member number", std::to_string(row.Number(u"member_ref")));
      body += Definition("Account name", row.Text(u"account_name"));
      body += Definition("Invoice address", row.Text(u"invoice_name"));
    }
    body += "</dl>\r\n";
  }
  std::vector<Row> programmes = QueryRows(
      u"SELECT p.ind_prog_ref, c.description, p.start_date, p.end_date FROM ind_programme p JOIN cpd_programme c ON "
      u"c.programme_ref = p.programme_ref WHERE p.individual_ref = ? ORDER BY p.start_date, p.ind_prog_ref",
      {id});
  // Without programmes the whole section is left out, heading included, whereas the sections for
  // organisations and membership say that there is nothing.
  if (!programmes.empty()) {
    body += "<h2>CPD</h2>\r\n<ul id=\"cpd\">\r\n";
    for (const Row& row : programmes) {
      body += "<li>" + Escape(row.Text(u"description")) + " (" + DayText(row[u"start_date"]) + " to " +
              DayText(row[u"end_date"]) +
              "): <a href=\"/cpd/statement?programme=" + std::to_string(row.Number(u"ind_prog_ref")) +
              "\">download the statement</a></li>\r\n";
    }
    body += "</ul>\r\n";
  }
  body += ChangeList(ChangesOf(u"INDIVIDUAL", id));
  // A person with no title, forenames, surname or honours is headed by number instead, as "Member
  // 42", so the page never goes out with an empty title.
  page.Html(name.empty() ? "Member " + std::to_string(id) : name, body);
}

// Follows the same course as MemberPage, with kOrganisation as the owner of the lists. The
// company's name appears only as the page's title, not among the details.
void OrganisationPage(PageRequest& page) {
  const int32_t id = page.Number("id");
  std::vector<Row> found = QueryRows(
      u"SELECT o.*, t.lookup_full_desc AS type_desc, s.lookup_full_desc AS status_desc FROM organisation o "
      u"LEFT JOIN lookup t ON t.lookup_ref = o.type LEFT JOIN lookup s ON s.lookup_ref = o.status "
      u"WHERE o.organisation_ref = ?",
      {id});
  if (found.empty()) {
    throw PageError(404, "There is no organisation " + std::to_string(id) + ".");
  }
  const Row& org = found.front();
  std::string body = Notice(page);
  body += "<h2>Details</h2>\r\n<dl class=\"details\" id=\"details\">\r\n";
  body += Definition("Reference", std::to_string(id));
  body += Definition("Trading as", org.Text(u"trading_as"));
  body += Definition("Type", org.Text(u"type_desc"));
  body += Definition("Status", org.Text(u"status_desc"));
  // Null is tested here so that an unknown head count hands Definition an empty value and the term
  // is left out.
  body += Definition("Head count", org[u"head_count"].IsNull() ? "" : org.Text(u"head_count"));
  body += Definition("Comments", org.Text(u"comments"));
  body += "</dl>\r\n<p><a href=\"/organisations/edit?id=" + std::to_string(id) +
          "\" id=\"edit-details\">Edit the details</a></p>\r\n";
  body += AddressTable(page, kOrganisation, id);
  body += TelephoneList(page, MemberOwner(kOrganisation, id), true);
  body += EmailList(page, MemberOwner(kOrganisation, id), true);
  // A contact can have several current main addresses. The subquery takes the one with the highest
  // cont_loc_ref, so of 12 and 15 it joins 15 and the contact is listed once instead of twice. The
  // left joins keep a contact that has no such address. Contacts follow their rank here, not their
  // dates as on a member's page.
  std::vector<Row> contacts = QueryRows(
      u"SELECT c.contact_ref, c.individual_ref, c.display_name, c.job_title, c.valid_from, c.valid_to, "
      u"c.main_contact, k.cont_loc_ref, l.display_name AS address_name, CASE WHEN c.valid_to IS NULL OR c.valid_to > "
      u"getdate() THEN 0 ELSE 1 END AS ended FROM contact c "
      u"LEFT JOIN contact_loc k ON k.cont_loc_ref = (SELECT MAX(m.cont_loc_ref) FROM contact_loc m WHERE "
      u"m.contact_ref = c.contact_ref AND m.main_location = 'Y' AND (m.valid_to IS NULL OR m.valid_to > getdate())) "
      u"LEFT JOIN location l ON l.location_ref = k.location_ref WHERE c.organisation_ref = ? ORDER BY c.rank, "
      u"c.contact_ref",
      {id});
  body += "<h2>Contacts</h2>\r\n";
  if (contacts.empty()) {
    body += "<p>No contact is on record.</p>\r\n";
  } else {
    // Nine headings for nine cells: the last three, left blank, stand over the address link, the
    // contact's details and the End link.
    body +=
        "<table class=\"list\" id=\"contacts\">\r\n<tr><th>Name</th><th>Job title</th><th>From</th><th>To</th>"
        "<th>Main contact</th><th>Address</th><th></th><th></th><th></th></tr>\r\n";
    for (const Row& row : contacts) {
      body += "<tr><td><a href=\"/members/view?id=" + std::to_string(row.Number(u"individual_ref")) + "\">" +
              Escape(row.Text(u"display_name")) + "</a></td>" + Cell(row.Text(u"job_title")) +
              Cell(DayText(row[u"valid_from"])) + Cell(DayText(row[u"valid_to"])) +
              Cell(YesNo(row.Text(u"main_contact"))) + Cell(row.Text(u"address_name"));
      // The contact's current main address is edited in place; without one, a new one is added.
      const int32_t link = row.Number(u"cont_loc_ref");
      // The address belongs to the contact, not to the organisation, so the link passes entity
      // CONTACT and the contact's number. A cont_loc_ref of 15 gives link=15 and "Edit the
      // address"; 0 means that the query found none and gives "Add an address".
      body += "<td><a href=\"/address/edit?entity=CONTACT&amp;sys=" + std::to_string(row.Number(u"contact_ref")) +
              "&amp;link=" + std::to_string(link) + "\">" + (link == 0 ? "Add an address" : "Edit the address") +
              "</a></td>" + ContactDetailsCell(row) + EndCell(row, "") + "</tr>\r\n";
    }
    body += "</table>\r\n";
  }
  // A person is found by name, never by a reference typed in.
  body +=
      "<h3>Add a contact</h3>\r\n<form method=\"get\" action=\"/contacts/find\" id=\"FindContact\" "
      "role=\"search\"><input type=\"hidden\" name=\"org\" value=\"" +
      std::to_string(id) +
      "\"><p><label for=\"q\">Surname of the person to add</label> <input id=\"q\" name=\"q\"> <button "
      "type=\"submit\" id=\"find-contact\">Find</button></p></form>\r\n";
  body += ChangeList(ChangesOfOrganisation(id));
  page.Html(org.Text(u"company_name"), body);
}

}  // namespace

// The tables above link to these two paths with an id, a member's page to its organisations and an
// organisation's page to its people, so a path changed here must be changed there too.
void AddMemberPages(Routes& routes) {
  routes.Get("/members/view", MemberPage);
  routes.Get("/organisations/view", OrganisationPage);
}

}  // namespace tarnbeck::site
