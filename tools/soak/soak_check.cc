// The checks after a run, read straight from the file through SQLite (with the provider's NOCASE
// collation and functions, so that the indexes read as the library wrote them), or on a server
// through the library's own connection.
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "data/connection.h"
#include "data/database_check.h"
#include "data/recordset.h"
#include "data/sqlite_functions.h"
#include "frame/general_sql.h"
#include "soak/soak.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::soak {

namespace {

using Row = std::vector<std::string>;

// The check's reads: straight from the file through SQLite, or through the library's own connection
// on a server. The queries are written for the file; on a server each ifnull( is written as the
// library's isnull(, which the translator gives the server, and the few other differences are chosen
// by server().
class Reader {
 public:
  // Leaves server_ null, which is what makes Rows() read the file. The reader keeps only a pointer
  // and a reference, so the handle and the result must outlive it.
  Reader(sqlite3* db, CheckResult& result) : db_(db), result_(result) {}
  Reader(data::Connection* server, CheckResult& result) : server_(server), result_(result) {}

  bool server() const { return server_ != nullptr; }

  // Every row of `sql`, values as text ("" for null).
  std::vector<Row> Rows(const std::string& sql) {
    // Both paths give the same form, text with "" for null, so the checks can compare rows without
    // knowing which database they came from.
    std::vector<Row> rows = server_ ? ServerRows(sql) : FileRows(sql);
    result_.rows_checked += static_cast<int64_t>(rows.size());
    return rows;
  }

  // Reads the first column of the first row, or 0 when there is no row. The query must not give
  // null: that arrives as "", on which std::stoll throws, so callers ask for count(*) or wrap
  // max() in ifnull.
  long long Number(const std::string& sql) {
    auto rows = Rows(sql);
    return rows.empty() || rows[0].empty() ? 0 : std::stoll(rows[0][0]);
  }

  // Notes a finding and lets the checks go on, so that one run lists every problem it meets. Only
  // a query that cannot be run ends the checks, by an exception.
  void Problem(std::string text) { result_.problems.push_back(std::move(text)); }

 private:
  // Runs one statement to its end and copies its rows. A failure to prepare or to step becomes
  // std::runtime_error with the engine's message and the query.
  std::vector<Row> FileRows(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in " + sql);
    }
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      Row row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        // The pointer is null for an SQL null and holds only until the next step, so the text is
        // copied at once. Null and the empty string become the same value here.
        const unsigned char* text = sqlite3_column_text(stmt, i);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
      rows.push_back(std::move(row));
    }
    // Finalized before rc is judged, so the statement is released whether the loop ended with
    // SQLITE_DONE or with an error.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in " + sql);
    return rows;
  }

  std::vector<Row> ServerRows(std::string sql) {
    // Both names are seven characters long, so the replacement keeps the length and a step of 7
    // lands just behind it. The string is the function's own copy; an error below quotes the
    // rewritten query.
    for (size_t at = 0; (at = sql.find("ifnull(", at)) != std::string::npos; at += 7) sql.replace(at, 7, "isnull(");
    std::vector<Row> rows;
    // The library's Error is turned into std::runtime_error, the type FileRows throws, so callers
    // handle one kind of failure for both databases.
    try {
      data::Recordset recordset;
      recordset.Open(FromUtf8(sql), *server_);
      while (recordset.IsOpen() && !recordset.Eof()) {
        Row row;
        for (int32_t i = 0; i < recordset.fields().Count(); ++i) {
          // Null becomes "" as in FileRows; without that, the expected rows built by the checks
          // would not match on a server.
          row.push_back(ToUtf8(ToTextNullAsEmpty(recordset.Value(i))));
        }
        rows.push_back(std::move(row));
        recordset.MoveNext();
      }
    } catch (const Error& error) {
      throw std::runtime_error("error " + std::to_string(error.number()) + ": " + ToUtf8(error.description()) +
                               " in " + sql);
    }
    return rows;
  }

  // Each constructor sets one of these two pointers and leaves the other null; server_ alone
  // decides which path is taken.
  sqlite3* db_ = nullptr;
  data::Connection* server_ = nullptr;
  CheckResult& result_;
};

// A text literal for the stock reader: the library's one quoting, in UTF-8.
std::string Quoted(const std::u16string& text) {
  // The enclosing quotes are added here, around what SqlQuoted makes of the text. The soak's
  // surnames carry an apostrophe, which would end the literal early if the text were put in as it
  // is.
  std::u16string literal(1, u'\'');
  literal += frame::SqlQuoted(text);
  literal += u'\'';
  return ToUtf8(literal);
}

// Each value is followed by a bar, the last one too, so empty columns stay visible: {"7", "", "Y"}
// gives "7||Y|". The baseline comparison and the problem texts both use this form.
std::string Join(const Row& row) {
  std::string out;
  for (const std::string& value : row) out += value + "|";
  return out;
}

// The rows no flow writes: what the organisations and contacts own, the site's texts, settings and
// lookups, and the demo people with their telephones and e-mails (their addresses and invoice
// addresses are the flows' to change).
const std::vector<std::pair<std::string, std::string>>& UntouchedQueries() {
  // The name is the key by which the later checks find the query again; a baseline name that is
  // not in this list is taken for a "demo" table. ORDER BY 1 fixes the row order, without which
  // equal contents could give different texts.
  static const std::vector<std::pair<std::string, std::string>> queries = {
      {"organisation", "SELECT * FROM organisation ORDER BY 1"},
      {"organisation_loc", "SELECT * FROM organisation_loc ORDER BY 1"},
      {"contact", "SELECT * FROM contact ORDER BY 1"},
      {"contact_loc", "SELECT * FROM contact_loc ORDER BY 1"},
      {"locations of organisations and contacts",
       "SELECT * FROM location WHERE location_ref IN (SELECT location_ref FROM organisation_loc UNION SELECT "
       "location_ref FROM contact_loc) ORDER BY 1"},
      {"organisation members", "SELECT * FROM member WHERE individual_ref IS NULL ORDER BY 1"},
      {"web_text", "SELECT * FROM web_text ORDER BY 1"},
      {"web_config", "SELECT * FROM web_config ORDER BY 1"},
      {"lookup", "SELECT * FROM lookup ORDER BY 1"},
  };
  return queries;
}

// Row counts of orphans: each query must give none.
const std::vector<std::pair<std::string, std::string>>& OrphanQueries() {
  // The first column of each query is a reference, shown as the "first" one in the problem text. A
  // NOT IN over a list that holds a null is never true, so the subquery on member, whose
  // individual_ref can be null, filters nulls out; without that the query would find nothing.
  static const std::vector<std::pair<std::string, std::string>> queries = {
      {"individual_loc rows of no individual",
       "SELECT ind_loc_ref FROM individual_loc WHERE individual_ref NOT IN (SELECT individual_ref FROM individual)"},
      {"individual_loc rows of no location",
       "SELECT ind_loc_ref FROM individual_loc WHERE location_ref NOT IN (SELECT location_ref FROM location)"},
      {"organisation_loc rows of no organisation or location",
       "SELECT org_loc_ref FROM organisation_loc WHERE organisation_ref NOT IN (SELECT organisation_ref FROM "
       "organisation) OR location_ref NOT IN (SELECT location_ref FROM location)"},
      {"contact_loc rows of no contact or location",
       "SELECT cont_loc_ref FROM contact_loc WHERE contact_ref NOT IN (SELECT contact_ref FROM contact) OR "
       "location_ref NOT IN (SELECT location_ref FROM location)"},
      {"locations no link refers to",
       "SELECT location_ref FROM location WHERE location_ref NOT IN (SELECT location_ref FROM individual_loc UNION "
       "SELECT location_ref FROM organisation_loc UNION SELECT location_ref FROM contact_loc)"},
      {"member rows of no individual or organisation",
       "SELECT member_ref FROM member WHERE (individual_ref IS NOT NULL AND individual_ref NOT IN (SELECT "
       "individual_ref FROM individual)) OR (organisation_ref IS NOT NULL AND organisation_ref NOT IN (SELECT "
       "organisation_ref FROM organisation)) OR (individual_ref IS NULL AND organisation_ref IS NULL)"},
      {"invoice or receipt addresses of no location",
       "SELECT member_ref FROM member WHERE (invoice_location IS NOT NULL AND invoice_location NOT IN (SELECT "
       "location_ref FROM location)) OR (receipt_location IS NOT NULL AND receipt_location NOT IN (SELECT "
       "location_ref FROM location))"},
      {"individuals without a member row",
       "SELECT individual_ref FROM individual WHERE individual_ref NOT IN (SELECT individual_ref FROM member WHERE "
       "individual_ref IS NOT NULL)"},
      {"individuals with more than one member row",
       "SELECT individual_ref FROM member WHERE individual_ref IS NOT NULL GROUP BY individual_ref HAVING count(*) > "
       "1"},
      {"telephone rows of no owner",
       "SELECT telephone_ref FROM telephone WHERE (individual_ref IS NOT NULL AND individual_ref NOT IN (SELECT "
       "individual_ref FROM individual)) OR (organisation_ref IS NOT NULL AND organisation_ref NOT IN (SELECT "
       "organisation_ref FROM organisation)) OR (individual_ref IS NULL AND organisation_ref IS NULL)"},
      {"email rows of no owner",
       "SELECT email_ref FROM email WHERE (individual_ref IS NOT NULL AND individual_ref NOT IN (SELECT "
       "individual_ref FROM individual)) OR (organisation_ref IS NOT NULL AND organisation_ref NOT IN (SELECT "
       "organisation_ref FROM organisation)) OR (individual_ref IS NULL AND organisation_ref IS NULL)"},
  };
  return queries;
}

// Owners whose main marks are wrong: more than one, or none while they have an open link, or one on a
// closed link.
const std::vector<std::tuple<std::string, std::string, std::string>>& MainTables() {
  // Each entry is the link table, its owner column and the word for the owner in a problem text.
  // CheckRows compares the table name with "individual_loc" to know when the owner is an
  // individual.
  static const std::vector<std::tuple<std::string, std::string, std::string>> tables = {
      {"individual_loc", "individual_ref", "individual"},
      {"organisation_loc", "organisation_ref", "organisation"},
      {"contact_loc", "contact_ref", "contact"},
  };
  return tables;
}

// Compares one ledger owner with the stored rows. Name, member row, telephone and e-mail are
// checked only for owners the soak created; open links and the number of closed ones are checked
// for demo owners too.
void CheckOwner(Reader& reader, const OwnerModel& owner) {
  const std::string ref = std::to_string(owner.individual_ref);
  const std::string who = "individual " + ref;
  if (owner.created) {
    // Searched by surname and not by reference, so an individual stored twice under different keys
    // shows as two rows.
    auto people =
        reader.Rows("SELECT individual_ref, forenames FROM individual WHERE surname = " + Quoted(owner.surname));
    if (people.size() != 1 || people[0][0] != ref || people[0][1] != ToUtf8(owner.forenames)) {
      reader.Problem(who + ": " + std::to_string(people.size()) + " individual rows of surname " +
                     ToUtf8(owner.surname) + " (one with its reference and forenames expected)");
    }
    // SQLite gives a comparison as 1 or 0, while the server needs a CASE for the same value. A
    // null name gives "" in the one and 0 in the other, and neither equals the "1" asked for
    // below.
    auto members = reader.Rows(
        std::string("SELECT m.member_ref, ") +
        (reader.server() ? "CASE WHEN m.account_name = i.label_name THEN 1 ELSE 0 END" : "m.account_name = i.label_name") +
        ", m.invoice_location, m.receipt_location FROM member m JOIN individual i ON i.individual_ref = "
        "m.individual_ref WHERE m.individual_ref = " +
        ref);
    const std::string first = std::to_string(owner.first_location);
    // The size is tested first, so members[0] is read only when there is exactly one row. Both the
    // invoice and the receipt address must be the owner's first location.
    if (members.size() != 1 || members[0][0] != std::to_string(owner.member_ref) || members[0][1] != "1" ||
        members[0][2] != first || members[0][3] != first) {
      reader.Problem(who + ": member row is not the one stored (member " + std::to_string(owner.member_ref) +
                     ", account name = label name, invoice and receipt address " + first + ")");
    }
    auto phones =
        reader.Rows("SELECT number, main_number, type, std_code FROM telephone WHERE individual_ref = " + ref);
    // The whole row is compared at once, after the count: a lost row gives 0, a doubled one 2, and
    // either is a problem whatever the values are.
    if (phones.size() != 1 || phones[0] != Row{ToUtf8(owner.telephone), "Y", "11", "01632"}) {
      reader.Problem(who + ": " + std::to_string(phones.size()) + " telephone rows (one main 01632 " +
                     ToUtf8(owner.telephone) + " expected)");
    }
    auto emails = reader.Rows("SELECT email_address, main_email, type FROM email WHERE individual_ref = " + ref);
    if (emails.size() != 1 || emails[0] != Row{ToUtf8(owner.email), "Y", "21"}) {
      reader.Problem(who + ": " + std::to_string(emails.size()) + " e-mail rows (one " + ToUtf8(owner.email) +
                     " expected)");
    }
  }
  // The open links, exactly as the model holds them.
  auto links = reader.Rows(
      "SELECT ll.ind_loc_ref, ll.location_ref, ifnull(ll.differentiator, ''), ifnull(l.display_name, ''), "
      "ifnull(l.address1, ''), ifnull(l.address2, ''), ifnull(l.town, ''), ifnull(l.county, ''), "
      "ifnull(l.postcode, ''), ifnull(l.country, ''), ifnull(l.country_ref, 0), ifnull(ll.comments, ''), ll.type, "
      "ll.edit_link, ifnull(ll.main_location, '') FROM individual_loc ll JOIN location l ON l.location_ref = "
      "ll.location_ref WHERE ll.valid_to IS NULL AND ll.individual_ref = " +
      ref + " ORDER BY ll.ind_loc_ref");
  std::vector<LinkModel> expected = owner.open;
  // Sorted by key as a number to match the query's ORDER BY. Sorting the text rows instead would
  // put link 10 before link 9 and report a difference where there is none. The copy leaves the
  // ledger as it was.
  std::sort(expected.begin(), expected.end(),
            [](const LinkModel& a, const LinkModel& b) { return a.link_ref < b.link_ref; });
  std::vector<Row> want;
  for (const LinkModel& l : expected) {
    // The values must stand in the order of the select list above, with country_ref before
    // comments. A link that is not the main one is expected as "", which is how the query gives a
    // null main_location.
    want.push_back({std::to_string(l.link_ref), std::to_string(l.location_ref), ToUtf8(l.differentiator),
                    ToUtf8(l.display_name), ToUtf8(l.address1), ToUtf8(l.address2), ToUtf8(l.town), ToUtf8(l.county),
                    ToUtf8(l.postcode), ToUtf8(l.country), std::to_string(l.country_ref), ToUtf8(l.comments),
                    std::to_string(l.type), std::to_string(l.edit_link), l.main ? "Y" : ""});
  }
  // One comparison finds a missing link, an extra one and a changed field alike, so the problem
  // text lists both sides in full.
  if (links != want) {
    std::string detail;
    for (const Row& r : links) detail += "\n    stored   " + Join(r);
    for (const Row& r : want) detail += "\n    expected " + Join(r);
    reader.Problem(who + ": open addresses differ from what the flows committed" + detail);
  }
  // Counts all closed links of the individual, whenever they were closed. For a demo owner the
  // model must therefore start with those closed before the run, as ReadServerDemoOwners counts
  // them.
  const long long closed = reader.Number(
      "SELECT count(*) FROM individual_loc WHERE valid_to IS NOT NULL AND "
      "individual_ref = " +
      ref);
  if (closed != owner.closed) {
    reader.Problem(who + ": " + std::to_string(closed) + " closed links, " + std::to_string(owner.closed) +
                   " expected");
  }
  if (owner.created) {
    // Every location of a created owner is its own: one link refers to it.
    auto shared = reader.Rows(
        "SELECT location_ref, (SELECT count(*) FROM individual_loc a WHERE a.location_ref = ll.location_ref) + "
        "(SELECT count(*) FROM organisation_loc o WHERE o.location_ref = ll.location_ref) + (SELECT count(*) FROM "
        "contact_loc c WHERE c.location_ref = ll.location_ref) FROM individual_loc ll WHERE ll.individual_ref = " +
        ref);
    // The count runs over all three link tables and includes closed links. A location that an
    // organisation also uses gives "2", and so does one the owner links to twice.
    for (const Row& r : shared) {
      if (r[1] != "1") reader.Problem(who + ": location " + r[0] + " has " + r[1] + " links, one expected");
    }
  }
}

}  // namespace

namespace {

// Has to run before the first flow: the highest keys divide the rows that were there from those
// made by the run, and the texts are what the later reads are compared with. An empty table gives
// 0 as its highest key.
Baseline ReadBaseline(Reader& reader) {
  Baseline baseline;
  baseline.max_individual = reader.Number("SELECT ifnull(max(individual_ref), 0) FROM individual");
  baseline.max_location = reader.Number("SELECT ifnull(max(location_ref), 0) FROM location");
  baseline.max_link = reader.Number("SELECT ifnull(max(ind_loc_ref), 0) FROM individual_loc");
  baseline.max_telephone = reader.Number("SELECT ifnull(max(telephone_ref), 0) FROM telephone");
  baseline.max_email = reader.Number("SELECT ifnull(max(email_ref), 0) FROM email");
  for (const auto& [name, sql] : UntouchedQueries()) {
    std::string text;
    for (const Row& row : reader.Rows(sql)) text += Join(row) + "\n";
    baseline.untouched.emplace_back(name, text);
  }
  // Limits the read to individuals already present. With a highest key of 40, the telephone of new
  // member 41 is left out, so adding members does not change the text.
  const std::string demo = " WHERE individual_ref <= " + std::to_string(baseline.max_individual) + " ORDER BY 1";
  for (const char* table : {"individual", "telephone", "email"}) {
    std::string text;
    for (const Row& row : reader.Rows(std::string("SELECT * FROM ") + table + demo)) text += Join(row) + "\n";
    // The prefix "demo " is five characters long; CheckRows and CheckSnapshot cut it off with
    // substr(5) to get the table name back, so "demo email" leads to the table email. Changing the
    // prefix means changing both.
    baseline.untouched.emplace_back(std::string("demo ") + table, text);
  }
  return baseline;
}

}  // namespace

// The reader needs a result to count rows in; here the count is thrown away.
Baseline ReadBaseline(sqlite3* db) {
  CheckResult scratch;
  Reader reader(db, scratch);
  return ReadBaseline(reader);
}

// The caller owns the handle and closes it with sqlite3_close.
sqlite3* OpenForCheck(const std::string& database) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a wrong path is an error and not a new, empty database. A failed
  // open usually still gives a handle, which holds the message and has to be closed; it is null
  // only when memory ran out.
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + database + ": " + message);
  }
  // Static, so the address given to the registration stays valid for as long as a connection may
  // use it. The connections opened here share this one scope.
  static data::SqliteScope scope;
  data::RegisterSqliteFunctions(db, &scope);
  // A step waits up to ten seconds for another connection's lock before it fails as busy.
  sqlite3_busy_timeout(db, 10000);
  return db;
}

namespace {

// The checks of CheckDatabase after the file's integrity check (or the server's catalogue check).
void CheckRows(Reader& reader, const Baseline& baseline, const std::vector<Ledger>& ledgers) {

  // Collected from all ledgers before any check, and kept as text because the rows are read as
  // text.
  std::set<std::string> uncertain;
  for (const Ledger& ledger : ledgers) {
    for (int32_t ref : ledger.uncertain) uncertain.insert(std::to_string(ref));
  }

  // These queries cover the whole database, and owners listed as uncertain are not excused from
  // them.
  for (const auto& [name, sql] : OrphanQueries()) {
    auto rows = reader.Rows(sql);
    if (!rows.empty()) {
      reader.Problem(name + ": " + std::to_string(rows.size()) + " (first " + rows[0][0] + ")");
    }
  }
  for (const auto& [table, owner, label] : MainTables()) {
    // A CASE without ELSE gives null, which count() skips. The columns are the owner, its main
    // marks, and those of them on closed links; a sound owner reads 1 and 0, while a closed link
    // that kept its mark beside the open one reads 2 and 1. HAVING leaves out owners with no open
    // link.
    auto rows = reader.Rows("SELECT " + owner +
                            ", count(CASE WHEN main_location = 'Y' THEN 1 END), count(CASE WHEN "
                            "main_location = 'Y' AND valid_to IS NOT NULL THEN 1 END) FROM " +
                            table + " GROUP BY " + owner + " HAVING count(CASE WHEN valid_to IS NULL THEN 1 END) > 0");
    for (const Row& r : rows) {
      // The table is tested first because the uncertain references are individuals: the same
      // number in contact_loc or organisation_loc is someone else.
      if (table == "individual_loc" && uncertain.count(r[0])) continue;
      if (r[1] != "1" || r[2] != "0") {
        reader.Problem(label + " " + r[0] + ": " + r[1] + " main addresses (" + r[2] +
                       " on closed links), one open main address expected");
      }
    }
  }

  for (const auto& [name, before] : baseline.untouched) {
    std::string now;
    std::string sql;
    for (const auto& [n, q] : UntouchedQueries()) {
      if (n == name) sql = q;
    }
    // The name was not found among the fixed queries, so it is one of the "demo" texts. The query
    // must match the one in ReadBaseline, with the same key limit and order, or unchanged rows
    // would be reported as changed.
    if (sql.empty()) {
      sql = "SELECT * FROM " + name.substr(5) + " WHERE individual_ref <= " + std::to_string(baseline.max_individual) +
            " ORDER BY 1";
    }
    for (const Row& row : reader.Rows(sql)) now += Join(row) + "\n";
    if (now != before) reader.Problem("rows no flow writes were changed: " + name);
  }

  // Every row made after the baseline belongs to a flow: a committed one, or one that failed.
  std::set<std::string> created, given;
  int64_t committed_members = 0;
  for (const Ledger& ledger : ledgers) {
    for (const OwnerModel& owner : ledger.owners) {
      const std::string ref = std::to_string(owner.individual_ref);
      // An uncertain owner goes into neither set and is not counted, which agrees with the later
      // queries that leave its rows out.
      if (uncertain.count(ref)) continue;
      (owner.created ? created : given).insert(ref);
      // A completed new-member flow leaves one telephone and one e-mail row, so this is the number
      // of new rows expected in each of those tables.
      if (owner.created) ++committed_members;
      CheckOwner(reader, owner);
    }
  }
  // Relies on new rows getting keys above the highest one of the baseline.
  const std::string after_individual = " > " + std::to_string(baseline.max_individual);
  for (const Row& r : reader.Rows("SELECT individual_ref FROM individual WHERE individual_ref" + after_individual)) {
    if (!created.count(r[0]) && !uncertain.count(r[0])) {
      reader.Problem("individual " + r[0] + " was stored by no flow");
    }
  }
  for (const auto& [table, key] :
       {std::pair<std::string, std::string>{"telephone", "telephone_ref"}, {"email", "email_ref"}}) {
    const long long made =
        reader.Number("SELECT count(*) FROM " + table + " WHERE " + key + " > " +
                      std::to_string(table == "telephone" ? baseline.max_telephone : baseline.max_email) +
                      " AND individual_ref NOT IN (" +
                      [&] {
                        // Starts with "0" so that the list is never empty, since NOT IN () is not
                        // standard SQL. With 12 and 15 uncertain it reads "0,12,15".
                        std::string list = "0";
                        for (const std::string& u : uncertain) list += "," + u;
                        return list;
                      }() +
                      ")");
    // Fewer rows than members means some were lost, more means some were doubled or made by no
    // flow. CheckOwner then tells which owner is affected.
    if (made != committed_members) {
      reader.Problem(table + ": " + std::to_string(made) + " new rows of committed members, " +
                     std::to_string(committed_members) + " expected");
    }
  }
  for (const Row& r : reader.Rows("SELECT ind_loc_ref, individual_ref FROM individual_loc WHERE ind_loc_ref > " +
                                  std::to_string(baseline.max_link))) {
    // A new link may belong to a member the soak created, to a demo owner in some ledger, or to an
    // owner a failed flow touched. An individual outside these sets had no worker.
    if (!created.count(r[1]) && !given.count(r[1]) && !uncertain.count(r[1])) {
      reader.Problem("link " + r[0] + " belongs to individual " + r[1] + ", whom no flow amended");
    }
  }
}

}  // namespace

// Works on the caller's handle and leaves it open. Problems are returned in the result; only a
// failing query throws.
CheckResult CheckDatabase(sqlite3* db, const Baseline& baseline, const std::vector<Ledger>& ledgers) {
  CheckResult result;
  Reader reader(db, result);

  auto integrity = reader.Rows("PRAGMA integrity_check");
  // SQLite answers a sound file with the single row "ok", and otherwise with one row for each
  // thing it found.
  if (integrity.size() != 1 || integrity[0][0] != "ok") {
    std::string text;
    for (const Row& r : integrity) text += " " + r[0];
    reader.Problem("integrity check:" + text);
  }
  CheckRows(reader, baseline, ledgers);
  return result;
}

// Differs from CheckRows in having no ledgers: the copy was taken while flows ran, so it may hold
// newer members than `committed`, and these are not reported as unexpected.
CheckResult CheckSnapshot(const std::string& copy, const Baseline& baseline,
                          const std::vector<CommittedMember>& committed) {
  CheckResult result;
  const std::vector<std::string> findings = data::CheckSqliteDatabase(copy);
  // A sound copy gives the single finding "ok". For a damaged one the first five findings are
  // kept, which bounds the length of the problem text.
  if (findings.size() != 1 || findings.front() != "ok") {
    std::string text;
    for (size_t i = 0; i < findings.size() && i < 5; ++i) text += " " + findings[i];
    result.problems.push_back("db check:" + text);
  }
  sqlite3* db = OpenForCheck(copy);
  try {
    Reader reader(db, result);
    for (const auto& [name, sql] : OrphanQueries()) {
      auto rows = reader.Rows(sql);
      if (!rows.empty()) reader.Problem(name + ": " + std::to_string(rows.size()) + " (first " + rows[0][0] + ")");
    }
    for (const auto& [table, owner, label] : MainTables()) {
      // Reports only owners with more than one open main address. CheckRows also wants at least
      // one, but a flow that was midway may not have set its mark yet.
      auto rows = reader.Rows("SELECT " + owner + ", count(CASE WHEN main_location = 'Y' AND valid_to IS NULL THEN 1 END) "
                              "FROM " + table + " GROUP BY " + owner + " HAVING count(CASE WHEN main_location = 'Y' "
                              "AND valid_to IS NULL THEN 1 END) > 1");
      for (const Row& r : rows) reader.Problem(label + " " + r[0] + ": " + r[1] + " open main addresses");
    }
    for (const auto& [name, before] : baseline.untouched) {
      std::string sql;
      for (const auto& [n, q] : UntouchedQueries()) {
        if (n == name) sql = q;
      }
      if (sql.empty()) {
        sql = "SELECT * FROM " + name.substr(5) + " WHERE individual_ref <= " +
              std::to_string(baseline.max_individual) + " ORDER BY 1";
      }
      std::string now;
      for (const Row& row : reader.Rows(sql)) now += Join(row) + "\n";
      if (now != before) reader.Problem("rows no flow writes were changed: " + name);
    }
    for (const CommittedMember& member : committed) {
      const std::string ref = std::to_string(member.individual_ref);
      // Counts and joined values together show a doubled row: two copies of telephone 960001 would
      // read "2" and "960001,960001" where "1" and "960001" are wanted.
      const Row want{ref, ToUtf8(member.surname), "1", ToUtf8(member.telephone), "1", ToUtf8(member.email)};
      auto rows = reader.Rows(
          "SELECT i.individual_ref, i.surname, (SELECT count(*) FROM telephone t WHERE t.individual_ref = "
          "i.individual_ref), (SELECT group_concat(number) FROM telephone t WHERE t.individual_ref = i.individual_ref), "
          "(SELECT count(*) FROM email e WHERE e.individual_ref = i.individual_ref), (SELECT group_concat(email_address) "
          "FROM email e WHERE e.individual_ref = i.individual_ref) FROM individual i WHERE i.individual_ref = " + ref);
      if (rows.size() != 1 || rows[0] != want) {
        reader.Problem("individual " + ref + ", committed before the backup began: " +
                       (rows.empty() ? std::string("missing") : "stored as " + Join(rows[0])) + ", expected " +
                       Join(want));
      }
    }
  } catch (...) {
    // The handle is a plain pointer, so a query that throws has to close it here before the error
    // goes on to the caller.
    sqlite3_close(db);
    throw;
  }
  sqlite3_close(db);
  return result;
}

// Opens the file, runs the checks on that handle and closes it on both ways out.
CheckResult CheckDatabase(const std::string& database, const Baseline& baseline, const std::vector<Ledger>& ledgers) {
  sqlite3* db = OpenForCheck(database);
  try {
    CheckResult result = CheckDatabase(db, baseline, ledgers);
    sqlite3_close(db);
    return result;
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
}

namespace {

// The library's connection to `server`, given back to the pool at the end.
std::unique_ptr<data::Connection> OpenServer(const std::u16string& server) {
  auto connection = std::make_unique<data::Connection>();
  // A failed open leaves as std::runtime_error with the library's number and text, like the
  // failures of the queries that follow.
  try {
    connection->Open(server);
  } catch (const Error& error) {
    throw std::runtime_error("cannot open the server database: error " + std::to_string(error.number()) + ": " +
                             ToUtf8(error.description()));
  }
  return connection;
}

}  // namespace

Baseline ReadServerBaseline(const std::u16string& server) {
  std::unique_ptr<data::Connection> connection = OpenServer(server);
  CheckResult scratch;
  // The reader borrows the connection; the unique_ptr, declared before it, is destroyed after it.
  Reader reader(connection.get(), scratch);
  return ReadBaseline(reader);
}

int64_t SoakMembersOnServer(const std::u16string& server) {
  std::unique_ptr<data::Connection> connection = OpenServer(server);
  CheckResult scratch;
  Reader reader(connection.get(), scratch);
  // Quoted takes care of the apostrophe and turns the accented letter into UTF-8. The % then
  // matches whatever follows the common beginning of the soak's surnames.
  return reader.Number("SELECT count(*) FROM individual WHERE surname LIKE " + Quoted(u"O'S\u00F3ak-%"));
}

CheckResult CheckServerDatabase(const std::u16string& server, const Baseline& baseline,
                                const std::vector<Ledger>& ledgers) {
  CheckResult result;
  try {
    // Here an empty list means sound, unlike the file's check, which answers "ok"; each entry
    // becomes a problem of its own.
    for (const std::string& missing : data::CheckServerDatabase(server)) result.problems.push_back("db check: " + missing);
  } catch (const Error& error) {
    throw std::runtime_error("db check: error " + std::to_string(error.number()) + ": " + ToUtf8(error.description()));
  }
  std::unique_ptr<data::Connection> connection = OpenServer(server);
  Reader reader(connection.get(), result);
  CheckRows(reader, baseline, ledgers);
  return result;
}

// Builds the owners from one query over all links, open and closed. The join means that an
// individual without a link does not appear. It filters on no key, so it has to run before the
// soak adds members of its own.
std::vector<OwnerModel> ReadServerDemoOwners(const std::u16string& server) {
  std::unique_ptr<data::Connection> connection = OpenServer(server);
  CheckResult scratch;
  Reader reader(connection.get(), scratch);
  std::map<int32_t, OwnerModel> owners;
  for (const Row& r : reader.Rows(
           "SELECT ll.individual_ref, ll.ind_loc_ref, ll.location_ref, ifnull(ll.differentiator, ''), "
           "ifnull(l.display_name, ''), ifnull(l.address1, ''), ifnull(l.address2, ''), ifnull(l.town, ''), "
           "ifnull(l.county, ''), ifnull(l.postcode, ''), ifnull(l.country, ''), ifnull(l.country_ref, 0), "
           "ifnull(ll.comments, ''), ll.type, ll.edit_link, ifnull(ll.main_location, ''), CASE WHEN ll.valid_to IS "
           "NULL THEN 0 ELSE 1 END FROM individual_loc ll JOIN location l ON l.location_ref = ll.location_ref ORDER "
           "BY ll.ind_loc_ref")) {
    // The first row of an individual makes its entry and later rows add to it, so two rows for
    // individual 3 give one owner with two links.
    OwnerModel& owner = owners[std::stoi(r[0])];
    owner.individual_ref = std::stoi(r[0]);
    // Column 16 is 1 for a closed link. Such a link is only counted, to match the total CheckOwner
    // compares; an owner whose links are all closed stays in the list with none open.
    if (r[16] != "0") {
      ++owner.closed;
      continue;
    }
    LinkModel link;
    // The indexes follow the select list above, so a column added in its middle shifts all that
    // come after it.
    link.link_ref = std::stoi(r[1]);
    link.location_ref = std::stoi(r[2]);
    link.differentiator = FromUtf8(r[3]);
    link.display_name = FromUtf8(r[4]);
    link.address1 = FromUtf8(r[5]);
    link.address2 = FromUtf8(r[6]);
    link.town = FromUtf8(r[7]);
    link.county = FromUtf8(r[8]);
    link.postcode = FromUtf8(r[9]);
    link.country = FromUtf8(r[10]);
    // The query gives 0 for a null country_ref, because std::stoi throws on empty text.
    link.country_ref = std::stoi(r[11]);
    link.comments = FromUtf8(r[12]);
    link.type = std::stoi(r[13]);
    link.edit_link = std::stoi(r[14]);
    link.main = r[15] == "Y";
    owner.open.push_back(std::move(link));
  }
  std::vector<OwnerModel> out;
  // The map hands the owners out in ascending order of individual_ref, so the same data gives the
  // same list. `created` keeps its default of false, which makes CheckOwner skip the name, member,
  // telephone and e-mail checks for them.
  for (auto& [ref, owner] : owners) out.push_back(std::move(owner));
  return out;
}

}  // namespace tarnbeck::soak
