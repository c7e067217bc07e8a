// The library on PostgreSQL through the ODBC provider beside the same statements sent raw through
// libpq (prepared once, kept connection), over loopback TCP. Run inside a throw-away cluster:
//   scripts/pg-cluster start && scripts/pg-cluster run build-rel/bench/pg_bench
// (its environment: PGHOST, PGPORT, PGUSER, PGPASSWORD, PGDATABASE, TARNBECK_PG_CONNECTION and
// TARNBECK_PG_SOCKET, the cluster's folder). The database PGDATABASE is emptied and given the
// library's schema and demo rows.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "data/connection.h"
#include "data/pool.h"
#include "data/recordset.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "tarnbeck/address.h"
#include "tarnbeck/dedupe.h"
#include "tarnbeck/mail_merge.h"
#include "tarnbeck/report.h"
#include "tarnbeck/text.h"

namespace {

std::u16string ConnectionString() {
  const char* cs = std::getenv("TARNBECK_PG_CONNECTION");
  if (cs == nullptr) {
    std::fprintf(stderr, "TARNBECK_PG_CONNECTION is not set: run through scripts/pg-cluster run\n");
    std::exit(2);
  }
  return tarnbeck::FromUtf8(cs);
}

// The library's schema, procedures and demo rows in a database emptied first.
void LoadDatabase() {
  const std::string dir = TARNBECK_SOURCE_DIR "/db/postgresql/";
  std::string command =
      "psql -q -X -v ON_ERROR_STOP=1 -c 'DROP SCHEMA public CASCADE' -c 'CREATE SCHEMA public' "
      "-c 'DROP COLLATION IF EXISTS tb_nocase' -c 'DROP COLLATION IF EXISTS tb_fold' >/dev/null && "
      "psql -q -X -v ON_ERROR_STOP=1 -f " + dir + "schema.sql -f " + dir + "procedures.sql -f " + dir +
      "demo.sql >/dev/null";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "could not load db/postgresql into $PGDATABASE\n");
    std::exit(2);
  }
}

PGconn* Raw() {
  static PGconn* conn = [] {
    PGconn* c = PQconnectdb("");
    if (PQstatus(c) != CONNECTION_OK) {
      std::fprintf(stderr, "libpq: %s", PQerrorMessage(c));
      std::exit(2);
    }
    return c;
  }();
  return conn;
}

void Prepare(const char* name, const char* sql, int params) {
  PGresult* r = PQprepare(Raw(), name, sql, params, nullptr);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    std::fprintf(stderr, "prepare %s: %s", name, PQerrorMessage(Raw()));
    std::exit(2);
  }
  PQclear(r);
}

constexpr char16_t kLookup[] = u"SELECT setting FROM web_config WHERE global_config = 'globalShowLabel'";

void BM_LookupValue(benchmark::State& state) {
  const std::u16string cs = ConnectionString();
  for (auto _ : state) benchmark::DoNotOptimize(tarnbeck::frame::LookupValue(kLookup, cs));
}
BENCHMARK(BM_LookupValue)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RawLookup(benchmark::State& state) {
  static bool prepared = (Prepare("lookup", "SELECT setting FROM web_config WHERE global_config = $1", 1), true);
  (void)prepared;
  const char* key = "globalShowLabel";
  for (auto _ : state) {
    PGresult* r = PQexecPrepared(Raw(), "lookup", 1, &key, nullptr, nullptr, 0);
    benchmark::DoNotOptimize(PQntuples(r) > 0 ? std::string(PQgetvalue(r, 0, 0)) : std::string());
    PQclear(r);
  }
}
BENCHMARK(BM_RawLookup)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_InsertAndGetIdentity(benchmark::State& state) {
  const std::u16string cs = ConnectionString();
  static long n = 0;  // keys unique across the runs (global_config is unique)
  for (auto _ : state) {
    std::u16string sql = u"INSERT INTO web_config (global_config, setting) VALUES ('lib" +
                         tarnbeck::FromUtf8(std::to_string(++n)) + u"', 'v')";
    benchmark::DoNotOptimize(tarnbeck::frame::InsertAndGetIdentity(sql, cs));
  }
}
BENCHMARK(BM_InsertAndGetIdentity)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RawInsertReturning(benchmark::State& state) {
  static bool prepared =
      (Prepare("insert", "INSERT INTO web_config (global_config, setting) VALUES ($1, 'v') RETURNING web_config_ref",
               1),
       true);
  (void)prepared;
  static long n = 0;
  for (auto _ : state) {
    std::string key = "raw" + std::to_string(++n);
    const char* value = key.c_str();
    PGresult* r = PQexecPrepared(Raw(), "insert", 1, &value, nullptr, nullptr, 0);
    benchmark::DoNotOptimize(PQntuples(r) > 0 ? std::atoi(PQgetvalue(r, 0, 0)) : 0);
    PQclear(r);
  }
}
BENCHMARK(BM_RawInsertReturning)->Repetitions(5)->ReportAggregatesOnly(true);

// The members' operations beside the very statements they send, replayed raw. The statements of one
// call (the second on a new connection) are read from the server's log (log_statement = all for the
// database while the calls run, set by the superuser over the socket): the library's own statements
// with their parameters, in order, less the driver's savepoints and catalogue look-ups. The replay
// prepares each statement the driver executed prepared once on the kept libpq connection and then
// only executes them; what the driver sent as a simple query goes as one again. A call that wrote in
// one transaction is replayed inside one (BEGIN ... COMMIT as the driver sent them).
struct Logged {
  std::string sql;
  std::vector<std::string> parameters;
  // Sent as a simple query ("statement:" in the log: the driver's BEGIN and COMMIT, and a statement
  // that went straight to the server, which the driver may send with the BEGIN in front of it, as
  // "BEGIN;SELECT ..."); replayed so, as one query. Else prepared ("execute").
  bool simple = false;
};

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void AsSuperuser(const std::string& sql) {
  PGconn* c = PQconnectdb(("host=" + Env("TARNBECK_PG_SOCKET") + " port=" + Env("PGPORT") + " user=postgres dbname=" +
                           Env("PGDATABASE"))
                              .c_str());
  PGresult* r = PQexec(c, sql.c_str());
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    std::fprintf(stderr, "superuser: %s", PQerrorMessage(c));
    std::exit(2);
  }
  PQclear(r);
  PQfinish(c);
}

std::string ServerLog() {
  std::ifstream in(Env("TARNBECK_PG_SOCKET") + "/server.log", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "$1 = 'a', $2 = NULL" -> {"a", ...} (a null as an empty text: the calls measured bind none).
std::vector<std::string> ParseParameters(const std::string& detail) {
  std::vector<std::string> out;
  for (size_t at = detail.find('$'); at != std::string::npos; at = detail.find('$', at)) {
    size_t eq = detail.find(" = ", at);
    if (eq == std::string::npos) break;
    size_t p = eq + 3;
    std::string value;
    if (p < detail.size() && detail[p] == '\'') {
      for (++p; p < detail.size(); ++p) {
        if (detail[p] == '\'' && p + 1 < detail.size() && detail[p + 1] == '\'') {
          value += '\'';
          ++p;
        } else if (detail[p] == '\'') {
          ++p;
          break;
        } else {
          value += detail[p];
        }
      }
    } else {
      p += 4;  // NULL
    }
    out.push_back(value);
    at = p;
  }
  return out;
}

std::vector<Logged> Capture(const std::function<void()>& call) {
  AsSuperuser("ALTER DATABASE " + Env("PGDATABASE") + " SET log_statement = 'all'");
  tarnbeck::data::ClearSessionPool();  // new connections take the setting
  // The second call is the one read: the connection then runs prepared what it prepares from a
  // text's second run on, as in the measured loop.
  call();
  const size_t from = ServerLog().size();
  call();
  tarnbeck::data::ClearSessionPool();
  AsSuperuser("ALTER DATABASE " + Env("PGDATABASE") + " RESET log_statement");
  const std::string log = ServerLog().substr(from);
  std::vector<Logged> out;
  std::istringstream lines(log);
  std::string line;
  std::vector<std::string> entries;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] == '\t' && !entries.empty()) {
      entries.back() += "\n" + line.substr(1);
    } else {
      entries.push_back(line);
    }
  }
  for (const std::string& entry : entries) {
    size_t at;
    if ((at = entry.find("LOG:  statement: ")) != std::string::npos) {
      out.push_back({entry.substr(at + 17), {}, true});
    } else if ((at = entry.find("LOG:  execute ")) != std::string::npos) {
      size_t colon = entry.find(": ", at + 14);
      out.push_back({entry.substr(colon + 2), {}});
    } else if ((at = entry.find("DETAIL:  parameters: ")) != std::string::npos && !out.empty()) {
      out.back().parameters = ParseParameters(entry.substr(at + 21));
    }
  }
  std::vector<Logged> own;
  for (Logged& l : out) {
    const std::string& q = l.sql;
    if (q.rfind("SAVEPOINT", 0) == 0 || q.rfind("RELEASE", 0) == 0 || q.rfind("SET ", 0) == 0 ||
        q.rfind("DEALLOCATE", 0) == 0 || q.rfind("ALTER DATABASE", 0) == 0 ||
        q.find("pg_catalog.") != std::string::npos || q.find("pg_type") != std::string::npos ||
        q.find("pg_attribute") != std::string::npos || q.find("pg_proc") != std::string::npos ||
        q.rfind("show ", 0) == 0 || q == "SELECT 1") {
      continue;
    }
    own.push_back(std::move(l));
  }
  return own;
}

// Replays `statements` through the kept connection, each prepared once (names under `tag`).
void Replay(benchmark::State& state, const std::string& tag, const std::vector<Logged>& statements) {
  static std::set<std::string> prepared;  // on the kept connection, across the repetitions
  if (prepared.insert(tag).second) {
    for (size_t i = 0; i < statements.size(); ++i) {
      if (!statements[i].simple) Prepare((tag + std::to_string(i)).c_str(), statements[i].sql.c_str(), 0);
    }
  }
  for (auto _ : state) {
    for (size_t i = 0; i < statements.size(); ++i) {
      std::vector<const char*> values;
      for (const std::string& v : statements[i].parameters) values.push_back(v.c_str());
      PGresult* r = statements[i].simple
                        ? PQexec(Raw(), statements[i].sql.c_str())
                        : PQexecPrepared(Raw(), (tag + std::to_string(i)).c_str(), static_cast<int>(values.size()),
                                         values.data(), nullptr, nullptr, 0);
      ExecStatusType status = PQresultStatus(r);
      if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        state.SkipWithError((statements[i].sql + ": " + PQerrorMessage(Raw())).c_str());
      }
      PQclear(r);
    }
  }
  state.counters["statements"] = static_cast<double>(statements.size());
}

// The operations measured, each one call as the host makes it on the demo association.
void AmendOnce() {
  tarnbeck::address a;
  std::u16string entity = u"INDIVIDUAL", display, differentiator, address1 = u"Bench Road", address2, address3,
                 town = u"Leeds", county, postcode = u"LS1 1AA", country, main = u"N",
                 validator = u"Add1,Address:|Town,Town", comments, connection;
  int32_t sys_ref = 1, ent_loc_ref = 0, c_ref = 0, type = 1, none = 0;
  bool check_only = false, invoice = false;
  if (a.AmmendLocation(entity, sys_ref, ent_loc_ref, display, differentiator, address1, address2, address3, town,
                       county, postcode, country, c_ref, main, type, validator, check_only, invoice, none, none, none,
                       none, comments, connection) <= 0) {
    std::fprintf(stderr, "AmmendLocation failed: %s\n", tarnbeck::ToUtf8(a.GetLastError()).c_str());
    std::exit(2);
  }
}

void ReportOnce() {
  tarnbeck::Report report;
  report.LoadReport(1, u"bench");
  report.SaveReport();
}

void MergeOnce() {
  tarnbeck::MailMerge mm;
  std::u16string body = u"Dear [Salutation], membership number [MemberNo], known as [KnownAs].";
  if (mm.BuildEmailText(body, 1, 1, true, u"").empty()) {
    std::fprintf(stderr, "merge failed: %s\n", tarnbeck::ToUtf8(mm.GetLastError()).c_str());
    std::exit(2);
  }
}

void DedupeOnce() {
  tarnbeck::dedupe d;
  d.PutDNSConnectionString(ConnectionString());
  d.addColumns(u"individual.surname", u"Marrable");
  d.addColumns(u"location.postcode", u"ZZ1 4AB");
  if (d.search().empty()) std::exit(2);
}

void Library(benchmark::State& state, void (*call)()) {
  tarnbeck::frame::CurrentModuleState().ConnectionString = ConnectionString();
  for (auto _ : state) call();
}

void RawCall(benchmark::State& state, const char* tag, void (*call)()) {
  tarnbeck::frame::CurrentModuleState().ConnectionString = ConnectionString();
  static std::map<std::string, std::vector<Logged>> captured;
  auto it = captured.find(tag);
  if (it == captured.end()) it = captured.emplace(tag, Capture(call)).first;
  static std::set<std::string> shown;
  if (shown.insert(tag).second) {
    for (const Logged& l : it->second) std::fprintf(stderr, "%s: %s [%zu parameters]\n", tag, l.sql.c_str(), l.parameters.size());
  }
  Replay(state, tag, it->second);
}

void BM_AmmendLocation(benchmark::State& state) { Library(state, AmendOnce); }
void BM_RawAmmendLocation(benchmark::State& state) { RawCall(state, "amend", AmendOnce); }
void BM_ReportLoadSave(benchmark::State& state) { Library(state, ReportOnce); }
void BM_RawReportLoadSave(benchmark::State& state) { RawCall(state, "report", ReportOnce); }
void BM_MergeRecipient(benchmark::State& state) { Library(state, MergeOnce); }
void BM_RawMergeRecipient(benchmark::State& state) { RawCall(state, "merge", MergeOnce); }
void BM_Dedupe(benchmark::State& state) { Library(state, DedupeOnce); }
void BM_RawDedupe(benchmark::State& state) { RawCall(state, "dedupe", DedupeOnce); }
BENCHMARK(BM_AmmendLocation)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawAmmendLocation)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportLoadSave)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawReportLoadSave)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeRecipient)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawMergeRecipient)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dedupe)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawDedupe)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Searches and the member page at 100,000 and 1,000,000 generated members (keys from 10,000,001, past
// the demo's): each an individual with a member row, a main address with a postcode of its own and an
// e-mail. The rows are added once per size (the larger size adds to the smaller), then ANALYZEd.
constexpr int kKeyBase = 10000000;
std::string Surname(int i) { return "Gen" + std::to_string(i) + "son"; }
// Built by appends: g++ 12 at -O3 misreads a literal + temporary as an overlapping copy.
std::string Postcode(int i) {
  std::string code(1, 'G');
  code += std::to_string(i / 1000);
  code += ' ';
  code += std::to_string(i % 1000);
  return code;
}

void Exec(const std::string& sql) {
  PGresult* r = PQexec(Raw(), sql.c_str());
  if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
    std::fprintf(stderr, "%s: %s", sql.substr(0, 80).c_str(), PQerrorMessage(Raw()));
    std::exit(2);
  }
  PQclear(r);
}

void GrowTo(int members) {
  static int have = 0;
  if (have >= members) return;
  const std::string from = std::to_string(have + 1), to = std::to_string(members), base = std::to_string(kKeyBase);
  const std::string series = " FROM generate_series(" + from + ", " + to + ") g";
  Exec("BEGIN");
  Exec("INSERT INTO individual (individual_ref, surname, forenames, label_name) SELECT " + base +
       " + g, 'Gen' || g || 'son', 'Ann', 'Ms Gen' || g || 'son'" + series);
  Exec("INSERT INTO member (member_ref, individual_ref, account_name) SELECT " + base + " + g, " + base + " + g, 'acct'" +
       series);
  Exec("INSERT INTO location (location_ref, display_name, address1, town, postcode) SELECT " + base + " + g, g || ' Row', g || "
       "' Row', 'Leeds', 'G' || (g / 1000) || ' ' || (g % 1000)" + series);
  Exec("INSERT INTO individual_loc (ind_loc_ref, individual_ref, type, location_ref, main_location, edit_link) SELECT " +
       base + " + g, " + base + " + g, 1, " + base + " + g, 'Y', 1" + series);
  Exec("INSERT INTO email (email_ref, individual_ref, type, email_address, main_email) SELECT " + base + " + g, " + base +
       " + g, 21, 'gen' || g || '@example.org', 'Y'" + series);
  Exec("COMMIT");
  Exec("ANALYZE");
  have = members;
}

int Member(int64_t iteration, int members) { return 1 + static_cast<int>((iteration * 7919) % members); }

void BM_DedupeAtSize(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  GrowTo(members);
  tarnbeck::frame::CurrentModuleState().ConnectionString = ConnectionString();
  int64_t i = 0;
  for (auto _ : state) {
    const int m = Member(i++, members);
    tarnbeck::dedupe d;
    d.PutDNSConnectionString(ConnectionString());
    d.addColumns(u"individual.surname", tarnbeck::FromUtf8(Surname(m)));
    d.addColumns(u"location.postcode", tarnbeck::FromUtf8(Postcode(m)));
    if (d.search() != tarnbeck::FromUtf8(std::to_string(kKeyBase + m))) state.SkipWithError("not the one member");
  }
}
BENCHMARK(BM_DedupeAtSize)->Arg(100000)->Arg(1000000)->Repetitions(3)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The member page's reads of one member (its record, addresses, telephones, e-mails, organisations,
// account, CPD), as the site sends them.
std::vector<std::u16string> MemberPageQueries(int id) {
  const std::u16string n = tarnbeck::FromUtf8(std::to_string(id));
  return {
      u"SELECT i.*, s.lookup_full_desc AS status_desc FROM individual i LEFT JOIN lookup s ON s.lookup_ref = "
      u"i.individual_status WHERE i.individual_ref = " + n,
      u"SELECT k.ind_loc_ref AS link_ref, k.differentiator, k.valid_from, k.valid_to, k.main_location, k.edit_link, "
      u"k.comments, l.location_ref, l.building_number, l.building_name, l.address1, l.address2, l.address3, l.town, "
      u"l.county, l.postcode, l.country, t.lookup_full_desc AS type_desc, CASE WHEN k.valid_to IS NULL OR k.valid_to "
      u"> getdate() THEN 0 ELSE 1 END AS closed FROM individual_loc k JOIN location l ON l.location_ref = "
      u"k.location_ref LEFT JOIN lookup t ON t.lookup_ref = k.type WHERE k.individual_ref = " + n +
      u" ORDER BY closed, k.valid_from",
      u"SELECT t.telephone_ref, t.std_code, t.number, t.extension, t.main_number, t.comments, y.lookup_full_desc AS "
      u"type_desc FROM telephone t LEFT JOIN lookup y ON y.lookup_ref = t.type WHERE t.individual_ref = " + n +
      u" AND t.Contact_Ref IS NULL AND (t.valid_to IS NULL OR t.valid_to > getdate()) ORDER BY t.telephone_ref",
      u"SELECT e.email_ref, e.email_address, e.main_email, y.lookup_full_desc AS type_desc FROM email e LEFT JOIN "
      u"lookup y ON y.lookup_ref = e.type WHERE e.individual_ref = " + n +
      u" AND e.contact_ref IS NULL AND (e.valid_to IS NULL OR e.valid_to > getdate()) ORDER BY e.email_ref",
      u"SELECT c.contact_ref, c.organisation_ref, o.company_name, c.job_title, c.valid_from, c.valid_to, "
      u"c.main_contact, y.lookup_full_desc AS type_desc, CASE WHEN c.valid_to IS NULL OR c.valid_to > getdate() THEN "
      u"0 ELSE 1 END AS ended FROM contact c JOIN organisation o ON o.organisation_ref = c.organisation_ref LEFT JOIN "
      u"lookup y ON y.lookup_ref = c.type WHERE c.individual_ref = " + n + u" ORDER BY c.valid_from DESC",
      u"SELECT m.member_ref, m.account_name, l.display_name AS invoice_name FROM member m LEFT JOIN location l ON "
      u"l.location_ref = m.invoice_location WHERE m.individual_ref = " + n,
      u"SELECT p.ind_prog_ref, c.description, p.start_date, p.end_date FROM ind_programme p JOIN cpd_programme c ON "
      u"c.programme_ref = p.programme_ref WHERE p.individual_ref = " + n + u" ORDER BY p.start_date, p.ind_prog_ref",
  };
}

void BM_MemberPageAtSize(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  GrowTo(members);
  int64_t i = 0;
  for (auto _ : state) {
    tarnbeck::data::Connection connection;
    connection.Open(ConnectionString());
    for (const std::u16string& sql : MemberPageQueries(kKeyBase + Member(i++, members))) {
      tarnbeck::data::Recordset rows;
      rows.Open(sql, connection);
      while (rows.IsOpen() && !rows.Eof()) rows.MoveNext();
    }
    connection.Close();
  }
}
BENCHMARK(BM_MemberPageAtSize)->Arg(100000)->Arg(1000000)->Repetitions(3)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  LoadDatabase();
  int rc = tarnbeck::bench::RunWithRatios(
      argc, argv,
      {{"BM_LookupValue/repeats:5", "BM_RawLookup/repeats:5", 1.5},
       {"BM_InsertAndGetIdentity/repeats:5", "BM_RawInsertReturning/repeats:5", 1.5},
       {"BM_AmmendLocation/repeats:5", "BM_RawAmmendLocation/repeats:5", 1.5},
       {"BM_ReportLoadSave/repeats:5", "BM_RawReportLoadSave/repeats:5", 1.5},
       {"BM_MergeRecipient/repeats:5", "BM_RawMergeRecipient/repeats:5", 1.5},
       {"BM_Dedupe/repeats:5", "BM_RawDedupe/repeats:5", 1.5}});
  tarnbeck::data::ShutdownSessionPool();
  return rc;
}
