// The baseline of the address post's load figure: the statements the post runs inside its write
// lock (a new address for member 6), straight through sqlite3 on one connection, with the site's
// durability (WAL, synchronous=FULL: each commit synced before it returns) and one writer: each
// transaction BEGIN IMMEDIATE, the post's eleven statements prepared once and bound, COMMIT. Whatever
// the site spends beyond it per post is its own; scripts/site-load prints the ratio.
//
//   amend_engine DATABASE [--seconds 10]
//
// DATABASE is a demo database (`tarnbeck db init PATH --demo`); the program adds rows to it. Prints
// the transactions, the seconds and the transactions per second.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_database.h"

namespace {

using tarnbeck::bench::Exec;

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Statement& Bind(int index, const std::string& value) {
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Steps to the end; the first column of the first row (0 for none).
  int64_t Run() {
    int64_t first = 0;
    bool seen = false;
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
      if (!seen) first = sqlite3_column_int64(stmt_, 0);
      seen = true;
    }
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_reset(stmt_);
    return first;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: amend_engine DATABASE [--seconds N]\n");
    return 2;
  }
  double seconds = 10;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--seconds") seconds = std::atof(argv[i + 1]);
  }
  try {
    sqlite3* db = tarnbeck::bench::OpenRaw(argv[1]);
    sqlite3_busy_timeout(db, 5000);
    Exec(db, "PRAGMA synchronous=FULL");
    {
      Statement begin(db, "BEGIN IMMEDIATE");
      Statement main_count(db, "SELECT count(*) FROM individual_loc WHERE main_location = 'Y' AND individual_ref = ?");
      Statement person(db, "SELECT count(*) FROM individual WHERE individual_ref = ?");
      Statement country(db, "SELECT lookup_full_desc FROM lookup WHERE lookup_ref = ?");
      Statement location(db,
                         "INSERT INTO LOCATION (display_name, address1, address2, address3, town, county, postcode, "
                         "country, country_ref, region1, region2) VALUES (?, ?, null, null, 'Fellgate', 'Fellshire', "
                         "'ZZ5 9ZZ', 'United Kingdom', ?, null, null)");
      Statement identity(db, "SELECT last_insert_rowid() as IDENT");
      Statement main_again(db, "SELECT count(*) FROM individual_loc WHERE main_location = 'Y' and  individual_ref = ?");
      Statement link(db,
                     "INSERT INTO individual_loc (individual_ref, differentiator, type, location_ref, valid_from, "
                     "main_location, edit_link, comments) VALUES (?, '', 3, ?, datetime('now','localtime'), Null, "
                     "1, NULL)");
      Statement invoice_count(db, "SELECT count(*) FROM member WHERE individual_ref = ? AND invoice_location IS NULL");
      Statement member(db, "UPDATE member SET receipt_location = ?, invoice_location = ? WHERE individual_ref = ?");
      Statement link_ref(db, "SELECT ind_loc_ref FROM individual_loc WHERE location_ref = ?");
      Statement commit(db, "COMMIT");

      const auto start = std::chrono::steady_clock::now();
      const auto end = start + std::chrono::duration<double>(seconds);
      int64_t transactions = 0;
      while (std::chrono::steady_clock::now() < end) {
        const std::string line = "Engine " + std::to_string(transactions) + " Street";
        begin.Run();
        main_count.Bind(1, 6).Run();
        person.Bind(1, 6).Run();
        country.Bind(1, 44).Run();
        location.Bind(1, line + ", Fellgate, FELLSHIRE").Bind(2, line).Bind(3, 44).Run();
        const int64_t location_ref = identity.Run();
        main_again.Bind(1, 6).Run();
        link.Bind(1, 6).Bind(2, location_ref).Run();
        invoice_count.Bind(1, 6).Run();
        member.Bind(1, location_ref).Bind(2, location_ref).Bind(3, 6).Run();
        link_ref.Bind(1, location_ref).Run();
        commit.Run();
        ++transactions;
      }
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("transactions: %lld in %.2f s: %.0f txn/s\n", static_cast<long long>(transactions), elapsed,
                  static_cast<double>(transactions) / elapsed);
    }
    sqlite3_close(db);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "amend_engine: %s\n", e.what());
    return 1;
  }
  return 0;
}
