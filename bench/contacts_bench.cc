// AmmendLocation on the embedded database: a new address for an individual, and an amendment that
// replaces the location (no action setting: the old link is closed, a new location and link made).
// Each runs beside the same statements sent straight through sqlite3 on one open connection
// (prepared, stepped and finalized each time), and on generated databases of 1,000 and 100,000
// members, so that both the library's own cost and the growth with the data can be read.
//
//   build-contacts-rel/bench/contacts_bench --benchmark_min_time=2 --benchmark_repetitions=5
//
// The databases go to a temporary directory under TARNBECK_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "bench_database.h"
#include "frame/module_state.h"
#include "tarnbeck/address.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

using bench::Exec;


// Takes the code of a prepare as well as of a step: a good prepare gives SQLITE_OK, a step gives
// SQLITE_ROW or SQLITE_DONE, and everything else throws with the connection's last message. The
// benchmarks don't catch it, so a failed statement ends the run instead of being timed as a fast
// one.
void Check(int rc, sqlite3* db, const std::string& sql) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
  }
}

// Runs one statement and gives the first column of its first row as an integer (0 for none).
long long Step(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db, sql);
  // One step is enough for both uses: an INSERT or UPDATE runs to its end in it, and a SELECT
  // gives its first row, any later rows being left unread.
  int rc = sqlite3_step(stmt);
  Check(rc, db, sql);
  // A NULL column also reads as 0, so a caller can't tell it from a missing row.
  long long value = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
  sqlite3_finalize(stmt);
  return value;
}

// A membership database of `members` individuals, each with a member row and one main address that
// is its invoice and receipt address. Made once per size for the run, in a temporary directory.
const std::string& GeneratedDatabase(int members) {
  // Keyed by size. References into a std::map stay valid when other sizes are added, so the
  // returned path can be kept. Benchmarks of one size share one file, including the rows that
  // earlier ones added to it.
  static std::map<int, std::string> paths;
  auto found = paths.find(members);
  if (found != paths.end()) return found->second;
  std::string path = bench::NewDatabase("contacts", "members.db", false);
  sqlite3* db = bench::OpenRaw(path);
  // One transaction around all the rows: without it each INSERT would commit, and sync, by itself.
  Exec(db, "BEGIN");
  for (int i = 1; i <= members; ++i) {
    const std::string n = std::to_string(i);
    // The individual, its location and its link all get the number i: member 7 has location 7 and
    // link 7. The replacing benchmarks rely on this when they use a member's number as its link's
    // number.
    Exec(db, "INSERT INTO individual (individual_ref, title, surname, label_name) VALUES (" + n + ", 'Mr', 'Member" +
                 n + "', 'Mr Member" + n + "');"
                 "INSERT INTO location (location_ref, display_name, address1, town, postcode) VALUES (" + n +
                 ", '" + n + " Long Road, Leeds', '" + n + " Long Road', 'Leeds', 'LS1 1AA');"
                 "INSERT INTO individual_loc (ind_loc_ref, individual_ref, differentiator, type, location_ref, "
                 "valid_from, main_location, edit_link) VALUES (" + n + ", " + n + ", '', 1, " + n +
                 ", '2020-01-01 00:00:00', 'Y', 1);"
                 "INSERT INTO member (individual_ref, account_name, invoice_location, receipt_location) VALUES (" +
                 n + ", 'Mr Member" + n + "', " + n + ", " + n + ")");
  }
  Exec(db, "COMMIT");
  sqlite3_close(db);
  return paths.emplace(members, path).first->second;
}

std::u16string ConnectionStringOf(const std::string& path) { return u"Provider=SQLite;Data Source=" + FromUtf8(path); }

// The posted form of one call.
struct Form {
  // The defaults describe an ordinary address in Leeds that is not the main one, so a benchmark
  // sets only the fields in which its call differs.
  std::u16string entity = u"INDIVIDUAL";
  int32_t sys_ref = 0, ent_loc_ref = 0;
  std::u16string display, differentiator, address1, address2, address3, town = u"Leeds", county,
      postcode = u"LS1 1AA", country;
  int32_t c_ref = 0;
  std::u16string main = u"N";
  int32_t type = 1;
  std::u16string validator = u"Add1,Address:|Town,Town";
  bool check_only = false, invoice = false;
  int32_t none = 0;
  std::u16string comments, connection;
};

// The arguments go by position and many neighbours share a type, so two swapped fields would still
// compile. `none` fills four integer parameters in a row.
int32_t Amend(address& a, Form& f) {
  return a.AmmendLocation(f.entity, f.sys_ref, f.ent_loc_ref, f.display, f.differentiator, f.address1, f.address2,
                          f.address3, f.town, f.county, f.postcode, f.country, f.c_ref, f.main, f.type, f.validator,
                          f.check_only, f.invoice, f.none, f.none, f.none, f.none, f.comments, f.connection);
}

// Making the database and the address object stays outside the timed loop. The connection string
// must be in the module state before the first call.
void BM_AmendNewAddress_Library(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  frame::CurrentModuleState().ConnectionString = ConnectionStringOf(GeneratedDatabase(members));
  address a;
  int i = 0;
  for (auto _ : state) {
    Form f;
    // Walks the members in turn and wraps round: with 1,000 members, i = 0 gives 1, i = 999 gives
    // 1000 and i = 1000 gives 1 again.
    f.sys_ref = 1 + (i++ % members);
    f.address1 = u"Bench Road";
    if (Amend(a, f) <= 0) state.SkipWithError("AmmendLocation failed");
  }
}

// The raw counterpart of the new address. No transaction is opened, so the two INSERTs commit
// separately, and with synchronous=FULL each commit syncs the write-ahead log. Preparing and
// finalizing each statement is part of the time.
void BM_AmendNewAddress_Sqlite(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  sqlite3* db = bench::OpenRaw(GeneratedDatabase(members));
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL");
  int i = 0;
  for (auto _ : state) {
    const std::string n = std::to_string(1 + (i++ % members));
    Step(db, "SELECT setting FROM web_config WHERE global_config = 'globalDisplayAsReadOnly'");
    Step(db, "SELECT count(*) FROM individual_loc WHERE main_location = 'Y' AND individual_ref = " + n);
    Step(db, "SELECT count(*) FROM individual WHERE individual_ref = " + n);
    Step(db, "INSERT INTO LOCATION (display_name, address1, address2, address3, town, county, postcode, country, "
             "country_ref, region1, region2) VALUES ('Bench Road, Leeds', 'Bench Road', null, null, 'Leeds', null, "
             "'LS1 1AA', null, null, null, null)");
    // Must run on this connection before the link is inserted, because the next INSERT replaces
    // the last rowid.
    const std::string loc = std::to_string(Step(db, "SELECT last_insert_rowid()"));
    Step(db, "SELECT count(*) FROM individual_loc WHERE main_location = 'Y' and  individual_ref = " + n);
    // The main flag is left NULL, so the member's generated link stays the main one.
    Step(db, "INSERT INTO individual_loc (individual_ref, differentiator, type, location_ref, valid_from, "
             "main_location, edit_link, comments) VALUES (" + n + ", '', 1, " + loc +
             ", datetime('now', 'localtime'), Null, 1, NULL)");
    Step(db, "SELECT count(*) FROM member WHERE individual_ref = " + n + " AND invoice_location IS NULL");
    // The location is new in this iteration, so the link just inserted is the only one that can
    // match; 0 would mean that it is missing.
    if (Step(db, "SELECT ind_loc_ref FROM individual_loc WHERE location_ref = " + loc) <= 0) {
      state.SkipWithError("no link");
    }
  }
  sqlite3_close(db);
}

void BM_AmendReplace_Library(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  frame::CurrentModuleState().ConnectionString = ConnectionStringOf(GeneratedDatabase(members));
  address a;
  int i = 0;
  for (auto _ : state) {
    Form f;
    f.sys_ref = 1 + (i % members);
    f.ent_loc_ref = f.sys_ref;  // the generated main link of that member
    f.main = u"Y";
    // `i` moves on only here, after the member was chosen from it: i = 0 amends member 1 to "Moved
    // 0". As `i` doesn't wrap, member 1 of 1,000 next gets "Moved 1000", a different address
    // again.
    f.address1 = u"Moved " + FromUtf8(std::to_string(i++));
    if (Amend(a, f) != f.sys_ref) state.SkipWithError("AmmendLocation failed");
  }
}

// The raw counterpart of the replacement, with four separate commits per iteration: close the old
// link, add the location, clear the main flag, add the new link.
void BM_AmendReplace_Sqlite(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  sqlite3* db = bench::OpenRaw(GeneratedDatabase(members));
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL");
  int i = 0;
  for (auto _ : state) {
    const std::string n = std::to_string(1 + (i % members));
    const std::string moved = "Moved " + std::to_string(i++);
    Step(db, "SELECT setting FROM web_config WHERE global_config = 'globalDisplayAsReadOnly'");
    Step(db, "SELECT count(*) FROM individual_loc WHERE main_location = 'Y' AND individual_ref = " + n);
    Step(db, "SELECT individual_ref FROM individual_loc WHERE ind_loc_ref = " + n);
    Step(db, "SELECT l.location_ref, ifnull(ll.Differentiator, '') AS differentiator, ifnull(l.display_name, '') AS "
             "display_name, ifnull(ll.main_location, '') AS main_location, ifnull(ll.type, '') AS type, "
             "ifnull(l.address1, '') AS address1, ifnull(l.address2, '') AS address2, ifnull(l.address3, '') AS "
             "address3, ifnull(l.town, '') AS town, ifnull(l.county, '') AS county, ifnull(l.postcode, '') AS "
             "postcode, ifnull(l.country, '') AS country, ifnull(l.country_ref, 0) AS country_ref, "
             "ifnull(ll.comments, '') AS comments FROM individual_loc ll JOIN location l ON l.location_ref = "
             "ll.location_ref  WHERE ll.ind_loc_ref = " + n);
    // Repeats the first query of the loop. Each statement counts towards the time, so dropping the
    // repeat would change the figure set beside the library's.
    Step(db, "SELECT setting FROM web_config WHERE global_config = 'globalDisplayAsReadOnly'");
    Step(db, "SELECT setting FROM web_config WHERE global_config = 'globalLocationUpdate_1'");
    Step(db, "SELECT count(*) FROM individual_loc WHERE ind_loc_ref = " + n + " AND edit_link = 0");
    Step(db, "SELECT setting FROM web_config WHERE global_config = 'globalNewUpdate'");
    // The old link is dated, not deleted, so link n is still found when the loop comes round to
    // this member again.
    Step(db, "UPDATE individual_loc SET valid_to = datetime('now', 'localtime') WHERE ind_loc_ref = " + n);
    Step(db, "SELECT count(*) FROM individual WHERE individual_ref = " + n);
    Step(db, "INSERT INTO LOCATION (display_name, address1, address2, address3, town, county, postcode, country, "
             "country_ref, region1, region2) VALUES ('" + moved + ", Leeds', '" + moved +
             "', null, null, 'Leeds', null, 'LS1 1AA', null, null, null, null)");
    const std::string loc = std::to_string(Step(db, "SELECT last_insert_rowid()"));
    Step(db, "SELECT count(*) FROM individual_loc WHERE main_location = 'Y' and  individual_ref = " + n);
    // Clears the flag on all the member's links, and must come before the INSERT: run afterwards,
    // it would clear the new main link too.
    Step(db, "UPDATE individual_loc SET main_location = NULL WHERE individual_ref = " + n);
    Step(db, "INSERT INTO individual_loc (individual_ref, differentiator, type, location_ref, valid_from, "
             "main_location, edit_link, comments) VALUES (" + n + ", '', 1, " + loc +
             ", datetime('now', 'localtime'), 'Y', 1, NULL)");
    Step(db, "SELECT count(*) FROM member WHERE individual_ref = " + n + " AND invoice_location IS NULL");
  }
  sqlite3_close(db);
}

// The argument is the number of members. The first benchmark to ask for a size builds its
// database, before its timed loop starts.
BENCHMARK(BM_AmendNewAddress_Library)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AmendNewAddress_Sqlite)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AmendReplace_Library)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AmendReplace_Sqlite)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarnbeck

BENCHMARK_MAIN();
