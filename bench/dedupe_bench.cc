// dedupe on a generated membership database of 100,000 members: the join page's two searches,
// surname + postcode and surname + e-mail address, each a new object with its two columns (two
// catalogue look-ups and the search itself, as the page does it). Surnames repeat (five members
// each) and postcodes are shared, so each condition alone matches several rows and only both
// together pick one member. Before the run, the engine's plan of each query is printed; a plan that
// scans a table fails the benchmark.
//
//   build/bench/dedupe_bench --benchmark_min_time=2 --benchmark_repetitions=5
//
// The database goes to a temporary directory under TARNBECK_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>

#include "bench_database.h"
#include "frame/module_state.h"
#include "tarnbeck/dedupe.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

using bench::Exec;


constexpr int kMembers = 100000;
constexpr int kSurnames = kMembers / 5;

std::string Surname(int i) { return "Surname" + std::to_string(i % kSurnames); }
// 1,000 postcodes, each shared by 100 members; the five members of a surname have five of them.
std::string Postcode(int i) {
  const int code = (i % 997 + 131 * (i / kSurnames)) % 1000;
  return "ZZ" + std::to_string(code / 100) + " " + std::to_string(code % 100) + "AB";
}
std::string Email(int i) { return "member" + std::to_string(i) + "@example.org"; }

const std::string& MembersDatabase() {
  static const std::string path = [] {
    std::string file = bench::NewDatabase("dedupe", "members.db", false);
    sqlite3* db = bench::OpenRaw(file);
    Exec(db,
         "BEGIN;"
         "INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code) VALUES (21, 4, 'EML'), (23, 4, 'WWW')");
    for (int i = 1; i <= kMembers; ++i) {
      const std::string n = std::to_string(i);
      Exec(db, "INSERT INTO individual (individual_ref, title, forenames, surname) VALUES (" + n + ", 'Mr', 'A', '" +
                   Surname(i) + "');"
               "INSERT INTO location (location_ref, address1, town, postcode) VALUES (" + n + ", '" + n +
                   " Long Road', 'Fellgate', '" + Postcode(i) + "');"
               "INSERT INTO individual_loc (ind_loc_ref, individual_ref, type, location_ref, main_location) VALUES (" +
                   n + ", " + n + ", 1, " + n + ", 'Y');"
               "INSERT INTO member (member_ref, individual_ref, account_name) VALUES (" + n + ", " + n + ", 'Mr A " +
                   Surname(i) + "');"
               "INSERT INTO email (email_ref, individual_ref, type, email_address, main_email) VALUES (" + n + ", " +
                   n + ", 21, '" + Email(i) + "', 'Y')");
    }
    Exec(db, "COMMIT");  // no ANALYZE: the plan of a database as the site has it
    sqlite3_close(db);
    return file;
  }();
  return path;
}

std::u16string ConnectionString() { return u"Provider=SQLite;Data Source=" + FromUtf8(MembersDatabase()); }

std::u16string SearchSql(const char16_t* second_key, const std::string& second_value, int i) {
  dedupe d;
  d.PutDNSConnectionString(ConnectionString());
  d.addColumns(u"individual.surname", FromUtf8(Surname(i)));
  d.addColumns(second_key, FromUtf8(second_value));
  return d.GetSearchSQL();
}

// The engine's plan of `sql`, one line per step; an empty text when it could not be read.
std::string PlanOf(const std::u16string& sql) {
  sqlite3* db = bench::OpenRaw(MembersDatabase());
  sqlite3_stmt* stmt = nullptr;
  std::string plan;
  if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + ToUtf8(sql)).c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)) + std::string("\n");
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return plan;
}

bool PlanUsesIndexes(benchmark::State& state, const std::u16string& sql) {
  static std::set<std::u16string> printed;
  const std::string plan = PlanOf(sql);
  if (printed.insert(sql).second) std::printf("%s\n%s", ToUtf8(sql).c_str(), plan.c_str());
  if (plan.empty() || plan.find("SCAN ") != std::string::npos) {
    state.SkipWithError("the query plan scans a table");
    return false;
  }
  return true;
}

void Search(benchmark::State& state, const char16_t* second_key, std::string (*second_value)(int)) {
  frame::CurrentModuleState().ConnectionString = ConnectionString();
  if (!PlanUsesIndexes(state, SearchSql(second_key, second_value(7), 7))) return;
  int i = 0;
  for (auto _ : state) {
    const int member = 1 + (i++ * 7919) % kMembers;
    dedupe d;
    d.PutDNSConnectionString(ConnectionString());
    d.addColumns(u"individual.surname", FromUtf8(Surname(member)));
    d.addColumns(second_key, FromUtf8(second_value(member)));
    if (d.search() != FromUtf8(std::to_string(member))) state.SkipWithError("not the one member");
  }
}

void BM_DedupeSurnamePostcode(benchmark::State& state) { Search(state, u"location.postcode", Postcode); }
void BM_DedupeSurnameEmail(benchmark::State& state) { Search(state, u"email.email_address", Email); }

BENCHMARK(BM_DedupeSurnamePostcode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DedupeSurnameEmail)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarnbeck

BENCHMARK_MAIN();
