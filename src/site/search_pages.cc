// Finding members and organisations: a surname or name prefix, a member number, a town or postcode
// prefix (current addresses), an e-mail address; a count of matches, pages of 25 sorted by name (or
// number), each result with its town and membership; the same results as CSV.
//
// Every typed value goes into the SQL as a quoted literal; LIKE patterns escape their wildcards, so
// "%" or "_" typed match themselves.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "site/sql_values.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// With 60 matches there are (60 + 24) / 25 = 3 pages, the last holding 10 rows.
constexpr int32_t kPageSize = 25;

// Strips spaces and tabs at both ends, leaving other white space in place. A text of nothing but
// blanks becomes "", which ReadCriteria's callers take as a field left empty, so it adds no
// condition to the search.
std::u16string Trimmed(std::u16string text) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

std::u16string WithoutSpaces(std::u16string text) {
  std::erase(text, u' ');
  return text;
}

// A positive whole number, or nullopt ("" is not one).
std::optional<int32_t> PositiveNumber(const std::string& text) {
  // from_chars stops at the first character that does not fit, so the whole text counts as a
  // number only when `end` reaches its last character: "12a" stops after "12" and is refused. A
  // value beyond 32 bits comes back as an error, and "0" and "-3" parse but fail the test for a
  // positive value.
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

// What a search form asked for; `messages` lists what cannot be searched for as typed.
struct Criteria {
  std::u16string name;  // surname prefix, or an organisation's name (or trading name) prefix
  // Kept as text, not as a number, so that the form can show a refused entry again just as it was
  // typed.
  std::string number;   // member number as typed
  std::u16string town;
  std::u16string postcode;
  std::u16string email;
  std::string sort;  // "name" or "number"
  int32_t page = 1;
  std::vector<std::string> messages;
  // Sort and page do not count: a link carrying nothing but those still gets the empty form.
  // Where() on criteria without any of these fields would select the whole table, so callers test
  // this first.
  bool Any() const { return !name.empty() || !number.empty() || !town.empty() || !postcode.empty() || !email.empty(); }
};

Criteria ReadCriteria(PageRequest& page, std::string_view name_field) {
  Criteria c;
  c.name = Trimmed(page.Text(name_field));
  c.number = ToUtf8(Trimmed(page.Text("number")));
  c.town = Trimmed(page.Text("town"));
  c.postcode = Trimmed(page.Text("postcode"));
  c.email = Trimmed(page.Text("email"));
  // Anything but "number" becomes "name", so the code below has two cases to tell apart and the
  // parameter's own text does not reach the SQL.
  c.sort = page.Param("sort") == "number" ? "number" : "name";
  // An empty number means the field was not used and is no error.
  if (!c.number.empty() && !PositiveNumber(c.number)) c.messages.push_back("Member number: enter digits only.");
  // A missing or malformed page number falls back to page 1 without a message. The upper end is
  // not known until the matches are counted, so Search lowers it there.
  std::optional<int32_t> number = PositiveNumber(page.Param("page"));
  c.page = number ? *number : 1;
  return c;
}

// The query string of `c` (without the page), for the paging, sorting and CSV links.
std::string QueryOf(const Criteria& c, std::string_view name_field) {
  std::string out;
  // Fields left empty are dropped from the query string. A surname "Lee" with the town "Ely" gives
  // "surname=Lee&town=Ely".
  const auto add = [&](std::string_view key, const std::string& value) {
    if (value.empty()) return;
    out += (out.empty() ? "" : "&") + std::string(key) + "=" + UrlEncode(value);
  };
  add(name_field, ToUtf8(c.name));
  add("number", c.number);
  add("town", ToUtf8(c.town));
  add("postcode", ToUtf8(c.postcode));
  add("email", ToUtf8(c.email));
  return out;
}

// The owner kinds searched: members (individuals) and organisations.
struct Kind {
  std::u16string_view table;       // individual, organisation
  std::u16string_view ref;         // individual_ref, organisation_ref
  std::u16string_view link_table;  // individual_loc, organisation_loc
  std::u16string_view link_ref;    // ind_loc_ref, org_loc_ref
  std::u16string_view name_match;  // the name prefix condition, {} the pattern
  std::u16string_view name_order;  // ORDER BY for sorting by name
  std::u16string_view columns;     // the kind's own columns of a result
  std::u16string_view status;      // the status column
};
// The name order ends with the reference so that people with equal names keep a fixed order. Each
// page of results is a new query, and without that last key such rows could be repeated on one
// page and missed on another.
constexpr Kind kMembers{u"individual",
                        u"individual_ref",
                        u"individual_loc",
                        u"ind_loc_ref",
                        u"x.surname LIKE {}",
                        u"x.surname, x.forenames, x.individual_ref",
                        u"x.title, x.forenames, x.surname, x.honours",
                        u"individual_status"};
// The name condition holds {} twice, and Replace fills both with the same pattern, so an
// organisation is found by either of its names.
constexpr Kind kOrganisations{u"organisation",
                              u"organisation_ref",
                              u"organisation_loc",
                              u"org_loc_ref",
                              u"(x.company_name LIKE {} OR x.trading_as LIKE {})",
                              u"x.company_name, x.organisation_ref",
                              u"x.company_name, x.trading_as",
                              u"status"};

// Puts `with` in the place of each {} in one pass. The inserted text is not scanned again, so a
// typed name that itself holds "{}" stays as it is.
std::u16string Replace(std::u16string_view text, std::u16string_view with) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == u"{}") {
      out += with;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The WHERE conditions of `c` over the kind's table aliased x.
std::u16string Where(const Kind& kind, const Criteria& c) {
  // The conditions refer to the searched table as x, so every query that appends this text must
  // give the table that alias.
  const std::u16string ref = u"x." + std::u16string(kind.ref);
  std::vector<std::u16string> conditions;
  if (!c.name.empty()) conditions.push_back(Replace(kind.name_match, PrefixPattern(c.name)));
  // An empty number yields nullopt and adds no condition. So would a malformed one, which would
  // widen the search instead of narrowing it; Search and SearchCsv therefore stop on `messages`
  // before they come here.
  if (std::optional<int32_t> number = PositiveNumber(c.number)) {
    // EXISTS rather than a join keeps one result per owner, even when several member rows point to
    // it, and so keeps the count and the pages right.
    conditions.push_back(u"EXISTS (SELECT 1 FROM member m WHERE m." + std::u16string(kind.ref) + u" = " + ref +
                         u" AND m.member_ref = " + Decimal(*number) + u")");
  }
  // An unfinished condition: its EXISTS bracket stays open, and each use below adds its own test
  // and the closing bracket. Town and postcode get separate EXISTS tests, so two different current
  // addresses of one owner can satisfy them. The address that matched need not be the one
  // AddressColumn shows.
  const std::u16string current_address = u"EXISTS (SELECT 1 FROM " + std::u16string(kind.link_table) +
                                         u" k JOIN location l ON l.location_ref = k.location_ref WHERE k." +
                                         std::u16string(kind.ref) + u" = " + ref +
                                         u" AND (k.valid_to IS NULL OR k.valid_to > getdate()) AND ";
  if (!c.town.empty()) conditions.push_back(current_address + u"l.town LIKE " + PrefixPattern(c.town) + u")");
  // Spaces are taken out on both sides, so "AB1 2" is searched as "AB12" and finds a stored "AB1
  // 2CD" or "AB12CD". The criteria keep the typed form for the page's field and links.
  if (!c.postcode.empty()) {
    conditions.push_back(current_address + u"replace(l.postcode, ' ', '') LIKE " +
                         PrefixPattern(WithoutSpaces(c.postcode)) + u")");
  }
  if (!c.email.empty()) {
    // SqlWithValues fills the single ? here, before the pieces are joined. The finished statement
    // goes to QueryRows without values, which works because a ? inside a quoted literal is not
    // counted as a place.
    conditions.push_back(SqlWithValues(u"EXISTS (SELECT 1 FROM email e WHERE e." + std::u16string(kind.ref) + u" = " +
                                           ref +
                                           u" AND e.contact_ref IS NULL AND (e.valid_to IS NULL OR e.valid_to > "
                                           u"getdate()) AND e.email_address = ?)",
                                       {c.email}));
  }
  std::u16string out;
  for (const std::u16string& condition : conditions) out += (out.empty() ? u" WHERE " : u" AND ") + condition;
  return out;
}

// A result's current address column: the main one first, then the oldest current link.
std::u16string AddressColumn(const Kind& kind, std::u16string_view column) {
  // Town and postcode are fetched by two subqueries with the same conditions and order, so that
  // both come from the same address link. Changing the order for one column alone could pair a
  // town with another address's postcode. An owner with no current address gets null, shown as an
  // empty cell.
  return u"(SELECT TOP 1 l." + std::u16string(column) + u" FROM " + std::u16string(kind.link_table) +
         u" k JOIN location l ON l.location_ref = k.location_ref WHERE k." + std::u16string(kind.ref) + u" = x." +
         std::u16string(kind.ref) +
         u" AND (k.valid_to IS NULL OR k.valid_to > getdate()) ORDER BY CASE WHEN k.main_location = 'Y' THEN 0 "
         u"ELSE 1 END, k." +
         std::u16string(kind.link_ref) + u") AS " + std::u16string(column);
}

// The results' rows: all of them with `top` 0, else the first `top` in the chosen order.
std::vector<Row> Results(const Kind& kind, const Criteria& c, int32_t top) {
  // The same column name links x to the member table, where it is the owner's reference.
  const std::u16string ref = std::u16string(kind.ref);
  // Ordered by the expression, not its alias: PostgreSQL takes an alias in ORDER BY only on its own.
  const std::u16string member_ref = u"(SELECT MIN(m.member_ref) FROM member m WHERE m." + ref + u" = x." + ref + u")";
  // `top` counts from the first result, not from the start of a page: page 3 asks for the first 75
  // rows, and Search skips 50 of them. The LEFT JOIN keeps owners whose status has no lookup row,
  // which CountOf counts too. Sorted by number, owners without a member row come last through the
  // CASE, and the reference settles ties.
  return QueryRows(u"SELECT " + (top > 0 ? u"TOP " + Decimal(top) + u" " : std::u16string()) + u"x." + ref +
                   u" AS ref, " + std::u16string(kind.columns) + u", s.lookup_full_desc AS status_desc, " +
                   member_ref + u" AS member_ref, " +
                   AddressColumn(kind, u"town") + u", " + AddressColumn(kind, u"postcode") + u" FROM " +
                   std::u16string(kind.table) + u" x LEFT JOIN lookup s ON s.lookup_ref = x." +
                   std::u16string(kind.status) + Where(kind, c) + u" ORDER BY " +
                   (c.sort == "number" ? u"CASE WHEN " + member_ref + u" IS NULL THEN 1 ELSE 0 END, " + member_ref + u", x." + ref
                                       : std::u16string(kind.name_order)));
}

int32_t CountOf(const Kind& kind, const Criteria& c) {
  // Uses the same Where() as Results, so the count and the listed rows follow the same conditions.
  std::vector<Row> rows =
      QueryRows(u"SELECT COUNT(*) AS n FROM " + std::u16string(kind.table) + u" x" + Where(kind, c));
  return rows.empty() ? 0 : rows[0].Number(u"n");
}

// The kind is recognised by its address, so callers must pass kMembers or kOrganisations itself
// and not a copy. Empty parts of a person's name add no space: "Mr", "", "Smith", "" becomes "Mr
// Smith".
std::string NameOf(const Kind& kind, const Row& row) {
  if (&kind == &kOrganisations) return row.Text(u"company_name");
  std::string name;
  for (std::u16string_view column : {u"title", u"forenames", u"surname", u"honours"}) {
    std::string part = row.Text(column);
    if (!part.empty()) name += (name.empty() ? "" : " ") + part;
  }
  return name;
}

// MIN over no member rows is null, which Row::Number turns into 0; 0 therefore stands for no
// membership here and in the results table.
std::string Membership(const Row& row) {
  return row.Number(u"member_ref") == 0 ? "No membership" : std::to_string(row.Number(u"member_ref"));
}

std::string Cell(std::string_view text) { return "<td>" + Escape(text) + "</td>"; }

// `id` is also the name the form submits, so it must equal the parameter ReadCriteria reads. The
// value alone is escaped; id, label and extra enter the markup as given.
std::string Field(std::string_view id, std::string_view label, std::u16string_view value, std::string_view extra = {}) {
  return "<tr><td><label for=\"" + std::string(id) + "\">" + std::string(label) + "</label></td><td><input id=\"" +
         std::string(id) + "\" name=\"" + std::string(id) + "\" value=\"" + Escape(value) + "\"" + std::string(extra) +
         "></td></tr>\r\n";
}

struct SearchPageText {
  // Holds no query string, since Search appends "?" or ".csv?" to it. Both the path and the path
  // with ".csv" must be registered in AddSearchPages.
  std::string path;        // /members/search
  std::string name_field;  // surname
  std::string name_label;  // Surname begins with:
  // Ends at "id=", because the result's reference is appended directly.
  std::string view;        // /members/view?id=
  std::string noun;        // member, organisation
  // Must not be empty: the heading capitalises its first character. It also names the downloaded
  // CSV file.
  std::string plural;
};

void Search(PageRequest& page, const Kind& kind, const SearchPageText& text, std::string_view title) {
  Criteria c = ReadCriteria(page, text.name_field);
  std::string body;
  if (!c.messages.empty()) {
    body += "<ul class=\"messages\" id=\"messages\">\r\n";
    for (const std::string& message : c.messages) body += "<li>" + Escape(message) + "</li>\r\n";
    body += "</ul>\r\n";
  }
  body += "<form method=\"get\" action=\"" + text.path + "\" id=\"search\">\r\n<table>\r\n" +
          Field(text.name_field, text.name_label, c.name) + Field("number", "Member number:", FromUtf8(c.number)) +
          Field("town", "Town begins with:", c.town) + Field("postcode", "Postcode begins with:", c.postcode) +
          Field("email", "E-mail:", c.email) +
          "</table>\r\n<p><button type=\"submit\">Search</button></p>\r\n</form>\r\n";
  if (&kind == &kMembers) {
    body +=
        "<p><a href=\"/members/new\" id=\"new-member\">New member</a> "
        "<a href=\"/organisations/new\" id=\"new-organisation\">New organisation</a></p>\r\n";
  } else {
    body += "<p><a href=\"/organisations/new\" id=\"new-organisation\">New organisation</a></p>\r\n";
  }
  // The form without a search is a normal page, while an entry that cannot be searched for gives
  // status 400 with the form still filled in. No query has run at this point.
  if (!c.Any() || !c.messages.empty()) {
    page.Html(title, body, c.messages.empty() ? 200 : 400);
    return;
  }
  const int32_t count = CountOf(kind, c);
  // No matches still makes one page, so the page number below cannot fall to 0.
  const int32_t pages = std::max<int32_t>(1, (count + kPageSize - 1) / kPageSize);
  // A page beyond the end shows the last one: page 9 of 60 matches becomes page 3, with `first` 50
  // and the text "51 to 60 shown". Lowering it before the multiplication also keeps a huge typed
  // page number from overflowing.
  c.page = std::min(c.page, pages);
  const int32_t first = (c.page - 1) * kPageSize;
  body += "<h2>" + std::string(1, static_cast<char>(std::toupper(text.plural[0]))) + text.plural.substr(1) +
          " found</h2>\r\n";
  if (count == 0) {
    body += "<p id=\"count\">No " + text.noun + " matches.</p>\r\n";
    page.Html(title, body);
    return;
  }
  std::vector<Row> rows = Results(kind, c, first + kPageSize);
  // The count and the rows come from two queries, and the data may change in between. Taking the
  // smaller number keeps the loop below inside `rows`; if fewer than `first` rows came back, it
  // does not run.
  const int32_t last = std::min<int32_t>(count, static_cast<int32_t>(rows.size()));
  body += "<p id=\"count\">" + std::to_string(count) + " " + (count == 1 ? text.noun : text.plural) +
          (count == 1 ? " matches" : " match") +
          (count > kPageSize ? "; " + std::to_string(first + 1) + " to " + std::to_string(last) + " shown" : "") +
          ".</p>\r\n";
  // Not empty here, as Any() held above, so "&sort=number" and "&page=" can be appended directly.
  // The page is left out, so changing the sort order starts again at page 1.
  const std::string query = QueryOf(c, text.name_field);
  // Kept unescaped; each link is escaped as a whole once its last parameter has been added.
  const std::string base = text.path + "?" + query;
  const std::string sorted = c.sort == "number" ? "&sort=number" : "";
  body +=
      "<p>Sort by: " +
      (c.sort == "name" ? std::string("<b>name</b>") : "<a href=\"" + Escape(base) + "\" id=\"sort-name\">name</a>") +
      " | " +
      (c.sort == "number" ? std::string("<b>member number</b>")
                          : "<a href=\"" + Escape(base + "&sort=number") + "\" id=\"sort-number\">member number</a>") +
      " | <a href=\"" + Escape(text.path + ".csv?" + query + sorted) + "\" id=\"csv\">Download as CSV</a></p>\r\n";
  body +=
      "<table class=\"list\" id=\"results\">\r\n<tr><th>Name</th><th>Member number</th><th>Status</th><th>Town</th>"
      "<th>Postcode</th></tr>\r\n";
  for (int32_t i = first; i < last; ++i) {
    const Row& row = rows[static_cast<size_t>(i)];
    body += std::string(row.Number(u"member_ref") == 0 ? "<tr class=\"no-membership\">" : "<tr>") + "<td><a href=\"" +
            text.view + std::to_string(row.Number(u"ref")) + "\">" + Escape(NameOf(kind, row)) + "</a></td>" +
            Cell(Membership(row)) + Cell(row.Text(u"status_desc")) + Cell(row.Text(u"town")) +
            Cell(row.Text(u"postcode")) + "</tr>\r\n";
  }
  body += "</table>\r\n";
  if (pages > 1) {
    body += "<nav class=\"pages\" aria-label=\"Result pages\" id=\"pages\">";
    if (c.page > 1) {
      body += "<a href=\"" + Escape(base + sorted + "&page=" + std::to_string(c.page - 1)) +
              "\" rel=\"prev\">Previous</a> ";
    }
    body += "Page " + std::to_string(c.page) + " of " + std::to_string(pages);
    if (c.page < pages) {
      body +=
          " <a href=\"" + Escape(base + sorted + "&page=" + std::to_string(c.page + 1)) + "\" rel=\"next\">Next</a>";
    }
    body += "</nav>\r\n";
  }
  page.Html(title, body);
}

// A CSV field: quoted when it holds a comma, quote or line break; a leading = + - @ (or tab, CR) gets a
// ' before it so that a spreadsheet shows it as text rather than running it as a formula.
std::string CsvField(std::string text) {
  // The ' goes in before the test for quoting, so that it ends up inside the quotes: =A,B becomes
  // "'=A,B".
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) text.insert(0, "'");
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    // A quote inside a quoted field is doubled: say "hi" becomes "say ""hi""".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Takes the same parameters as Search but has no form to show messages in, so a bad or empty
// search ends in a PageError with status 400. The page parameter has no effect, while the sort
// order is kept.
void SearchCsv(PageRequest& page, const Kind& kind, const SearchPageText& text) {
  Criteria c = ReadCriteria(page, text.name_field);
  if (!c.messages.empty()) throw PageError(400, c.messages.front());
  if (!c.Any()) throw PageError(400, "Give at least one thing to search for.");
  std::string out = "Reference,Name,Member number,Status,Town,Postcode\r\n";
  // With 0 for `top` the statement has no TOP, so the file holds all matches, and the whole text
  // is built in memory before it is sent.
  for (const Row& row : Results(kind, c, 0)) {
    out += std::to_string(row.Number(u"ref")) + "," + CsvField(NameOf(kind, row)) + "," + CsvField(Membership(row)) +
           "," + CsvField(row.Text(u"status_desc")) + "," + CsvField(row.Text(u"town")) + "," +
           CsvField(row.Text(u"postcode")) + "\r\n";
  }
  page.response().status = 200;
  page.response().set_header("Content-Disposition", "attachment; filename=\"" + text.plural + ".csv\"");
  page.response().set_content(out, "text/csv; charset=utf-8");
}

// name_field is the parameter in the search links as well as the form field: members are searched
// by "surname", organisations by "name".
const SearchPageText kMemberText{"/members/search",   "surname", "Surname begins with:",
                                 "/members/view?id=", "member",  "members"};
const SearchPageText kOrganisationText{"/organisations/search",   "name",         "Name begins with:",
                                       "/organisations/view?id=", "organisation", "organisations"};

}  // namespace

// Each handler must pair a kind with its own text, since the kind decides what is queried and the
// text decides the links, the labels and the file name. The ".csv" routes are the targets of the
// download link Search builds from the text's path.
void AddSearchPages(Routes& routes) {
  routes.Get("/members/search", [](PageRequest& page) { Search(page, kMembers, kMemberText, "Find a member"); });
  routes.Get("/members/search.csv", [](PageRequest& page) { SearchCsv(page, kMembers, kMemberText); });
  routes.Get("/organisations/search",
             [](PageRequest& page) { Search(page, kOrganisations, kOrganisationText, "Find an organisation"); });
  routes.Get("/organisations/search.csv",
             [](PageRequest& page) { SearchCsv(page, kOrganisations, kOrganisationText); });
}

}  // namespace tarnbeck::site
