// The soak: worker threads that use the library as the site's pages do (objects created by
// identifier, members called by name, each thread with its own context in ModuleState), for a bounded
// time, against one embedded database; then the database is checked against what every thread
// reported as committed, and the process's resident memory over the run is given.
//
// Flows of a worker, each a short sequence of pages:
//   new member     the join form (BuildUser, BuildAddress, BuildTelephone, BuildEmail), then the post:
//                  a dedupe search on surname and postcode, AddIndividual, AmmendLocation (a new
//                  address), InsertTelephoneNumber and the page's own e-mail insert;
//   returning      the join post of a person already stored: the dedupe search must name them, and
//                  nothing is written;
//   amend address  the update form of a stored address (BuildAddress), then AmmendLocation: a
//                  replacement (old link closed, new location and link) or an update in place, as
//                  the site's settings, the link's edit right and the action code decide.
// A worker amends only owners it created itself or the demo individual it was given, as one member
// edits only their own record.
//
// Thread rules: RunSoak starts and joins its own threads; CheckDatabase runs on the caller's thread
// after them. Nothing here is shared between workers while they run.
#ifndef TARNBECK_TOOLS_SOAK_SOAK_H_
#define TARNBECK_TOOLS_SOAK_SOAK_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace tarnbeck::soak {

struct Options {
  std::string database;  // an existing embedded database (the demo one, `db init --demo`)
  int threads = 16;
  double seconds = 20;            // run time; a worker stops at the end of the flow it is in
  int64_t flows_per_thread = 0;   // > 0: a worker also stops after this many flows
  double warmup_fraction = 0.25;  // the share of the run after which resident memory must be steady
  uint32_t seed = 1;
  int busy_timeout_ms = -1;  // >= 0: the connection string's Busy Timeout (how long a step waits
                             // for another's write lock before it fails)
};

// One open link of an owner as the database must hold it.
struct LinkModel {
  int32_t link_ref = 0;
  int32_t location_ref = 0;
  std::u16string differentiator, display_name, address1, address2, town, county, postcode, country, comments;
  int32_t type = 0;
  int32_t country_ref = 0;
  int32_t edit_link = 1;
  bool main = false;
};

// An individual a worker created (or was given, from the demo data) and what it must find stored.
struct OwnerModel {
  int32_t individual_ref = 0;
  int32_t member_ref = 0;
  bool created = false;  // by the soak: the name, telephone and e-mail below were written
  std::u16string surname, forenames, telephone, email;
  std::vector<LinkModel> open;  // the links not closed
  int32_t closed = 0;           // links the soak closed
  int32_t first_location = 0;   // the member's invoice and receipt address (created owners)
};

// What one worker did and saw.
struct Ledger {
  int index = 0;
  std::vector<OwnerModel> owners;
  int64_t new_members = 0, returning = 0, replaced = 0, updated = 0, pages = 0;
  std::vector<std::string> failures;  // a flow that did not complete, with the call and its error
  // Owners whose record a failed flow may have left half-written: not checked as committed.
  std::vector<int32_t> uncertain;
};

struct RssSample {
  double at_seconds = 0;
  int64_t rss_kb = 0;
  int64_t sqlite_kb = 0;  // the engine's own heap (page caches, schemas, statements) within rss_kb
  int64_t heap_kb = 0;    // the process's heap in use (malloc's count; 0 under the sanitizers)
  int64_t ledger_kb = 0;  // of it, the soak's own records of what the workers committed
  // The heap the library and the engine hold: heap_kb less the soak's records.
  int64_t LibraryKb() const { return heap_kb - ledger_kb; }
};

struct CheckResult {
  std::vector<std::string> problems;  // empty when the database is sound
  int64_t rows_checked = 0;           // rows read by the checks
};

// What the database held before the run: the highest keys, and the rows no flow writes.
struct Baseline {
  long long max_individual = 0, max_location = 0, max_link = 0, max_telephone = 0, max_email = 0;
  std::vector<std::pair<std::string, std::string>> untouched;  // name of the rows -> their text
};

struct Report {
  Baseline baseline;
  std::vector<Ledger> ledgers;
  std::vector<RssSample> rss;
  double elapsed_seconds = 0;
  double stop_seconds = 0;  // when the workers were told to stop; later samples see them ending
  CheckResult check;

  int64_t Flows() const;
  int64_t Failures() const;
  // The samples taken while the workers ran.
  std::vector<RssSample> Running() const;
  // Resident memory at the end of the warm-up, the largest after it, and at the end of the run.
  int64_t RssAfterWarmup(double warmup_fraction) const;
  int64_t RssPeakAfterWarmup(double warmup_fraction) const;
  int64_t RssEnd() const;
  // Least-squares slope of the samples after the warm-up, in KiB per second.
  double RssSlopeAfterWarmup(double warmup_fraction) const;
  // The library's heap (RssSample::LibraryKb) at the end of the warm-up and at the end, and its slope.
  int64_t LibraryKbAfterWarmup(double warmup_fraction) const;
  int64_t LibraryKbEnd() const;
  double LibrarySlopeAfterWarmup(double warmup_fraction) const;
};

// Reads the demo individuals' open links from `database` (the owners workers are given).
std::vector<OwnerModel> ReadDemoOwners(const std::string& database);

// Runs the workers and then CheckDatabase. Errors: std::runtime_error when the database cannot be
// read before the run.
Report RunSoak(const Options& options);

// A connection for the checks, with the provider's collation and functions. Errors: std::runtime_error.
sqlite3* OpenForCheck(const std::string& database);
Baseline ReadBaseline(sqlite3* db);

// Checks the database against the ledgers: integrity, orphan rows, one open main address per owner,
// the rows no flow writes unchanged, and every committed flow present exactly once (no row lost,
// doubled or made by no flow). Owners a failed flow touched are left out of the per-owner checks.
// Errors: std::runtime_error when a query fails.
CheckResult CheckDatabase(sqlite3* db, const Baseline& baseline, const std::vector<Ledger>& ledgers);
CheckResult CheckDatabase(const std::string& database, const Baseline& baseline, const std::vector<Ledger>& ledgers);

// The figures of `report` as lines of text.
std::string Describe(const Report& report, const Options& options);

}  // namespace tarnbeck::soak

#endif  // TARNBECK_TOOLS_SOAK_SOAK_H_
