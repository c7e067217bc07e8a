// The soak: worker threads that use the library as the site's pages do (objects created by
// identifier, members called by name, each thread with its own context in ModuleState), for a bounded
// time, against one embedded database or one PostgreSQL database (Options::server); then the
// database is checked against what every thread reported as committed, and the process's resident
// memory over the run is given.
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
// Beside the workers, when asked: a stock reader (python3's sqlite3 and the `sqlite3` shell, each a
// process of its own) opens, reads and closes the file over and over, as an operator's tools do; and
// in the middle of the run a backup is taken through data/database_backup.h, then checked as a
// snapshot (sound, and holding every new member whose flow had completed before it began).
//
// On a server the workers' flows are the same; the checks read the server through the library's own
// connection (data/connection.h: the same checks in the library's dialect, `db check`'s catalogue
// check in place of the file's integrity check). What is the file's alone is not run there: the stock
// reader, the file backup, the busy timeout and the embedded engine's memory figures.
//
// Thread rules: RunSoak starts and joins its own threads; CheckDatabase runs on the caller's thread
// after them. Nothing here is shared between workers while they run.
#ifndef TARNBECK_TOOLS_SOAK_SOAK_H_
#define TARNBECK_TOOLS_SOAK_SOAK_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace tarnbeck::soak {

struct Options {
  std::string database;  // an existing embedded database (the demo one, `db init --demo`)
  // Not empty: the run is on this PostgreSQL database instead (an ODBC connection string of a
  // database `db init CONN --demo` made); `database`, `busy_timeout_ms`, `stock_reader` and `backup`
  // are then unused.
  std::string server;
  int threads = 16;
  double seconds = 20;            // run time; a worker stops at the end of the flow it is in
  int64_t flows_per_thread = 0;   // > 0: a worker also stops after this many flows
  double warmup_fraction = 0.25;  // the share of the run after which resident memory must be steady
  uint32_t seed = 1;
  int busy_timeout_ms = -1;  // >= 0: the connection string's Busy Timeout (how long a step waits
                             // for another's write lock before it fails)
  bool stock_reader = false;  // run the stock reader process through the run
  std::string backup;         // not empty: the backup taken in the middle of the run (replaced)
  // Free the owners of the ledgers and the commit log at the end, to measure them exactly (the
  // report then holds the ledgers' counts and failures only).
  bool release_records = false;
};

// A new member whose flow completed: its individual, telephone and e-mail rows are committed.
struct CommittedMember {
  int32_t individual_ref = 0;
  std::u16string surname, telephone, email;
};

// The new members whose flows completed, shared by the workers (each Add locks a mutex).
class CommitLog {
 public:
  void Add(CommittedMember member);
  std::vector<CommittedMember> Snapshot() const;
  int64_t Bytes() const;  // an estimate of the heap the log holds (counted as the soak's records)
  void Release();         // frees the log

 private:
  mutable std::mutex mutex_;
  std::vector<CommittedMember> members_;
  int64_t bytes_ = 0;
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

// What the stock reader process did.
struct StockReaderResult {
  bool ran = false;
  int64_t reads = 0;   // opens, reads and closes that succeeded
  int64_t errors = 0;  // those that failed
  std::string first_error;
};

// The backup taken in the middle of the run.
struct BackupResult {
  bool taken = false;
  double at_seconds = 0;
  double took_seconds = 0;  // the copy, its check and its rename
  std::vector<CommittedMember> committed;  // new members whose flows had completed when it began
  int64_t members_before = 0;               // their number (kept when the records are released)
  std::string error;           // the backup's own failure
  CheckResult check;           // of the copy (CheckSnapshot)
};

// The engine's and the library's heap once the workers ended: with the pool as it is, and after it is
// closed (what the pooled connections held is given back).
struct PoolMemory {
  int64_t connections = 0;     // pooled sessions (both connection strings)
  int64_t cache_kib = 0;       // the page cache bound of one connection (PRAGMA cache_size)
  int64_t engine_kb = 0;       // sqlite3_memory_used with the pool open
  int64_t engine_closed_kb = 0;   // ... after ClearSessionPool
  int64_t library_kb = 0;         // the library and engine heap with the pool open (RssSample::LibraryKb)
  int64_t library_closed_kb = 0;  // ... after ClearSessionPool
  int64_t library_closed_start_kb = 0;  // ... with the pool closed before the workers started
  // The heap in use with the pool closed, and of it the soak's records measured (Options::
  // release_records; the samples' ledger_kb is an estimate).
  int64_t heap_closed_kb = 0;
  int64_t records_kb = 0;
  int64_t records_estimated_kb = 0;
  // What the run left in the heap that is neither the pool's nor the soak's records.
  int64_t KeptKb() const { return heap_closed_kb - records_kb - library_closed_start_kb; }
};

struct Report {
  bool server = false;  // the run was on Options::server
  Baseline baseline;
  StockReaderResult stock_reader;
  BackupResult backup;
  PoolMemory pool;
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
  // The engine's heap (RssSample::sqlite_kb) at the end of the warm-up and at the end.
  int64_t EngineKbAfterWarmup(double warmup_fraction) const;
  int64_t EngineKbEnd() const;
};

// Whether the heap growth after the warm-up is bounded: the engine's share within its page caches'
// bound (connections x cache) and given back when the pool closes, and what the process keeps with
// the pool closed no more than `limit_kb` above what it kept before the run (a leak stays there);
// a sentence saying which.
struct MemoryVerdict {
  bool steady = true;
  std::string text;
};
MemoryVerdict JudgeMemory(const Report& report, double warmup_fraction, int64_t limit_kb);

// Reads the demo individuals' open links from `database` (the owners workers are given).
std::vector<OwnerModel> ReadDemoOwners(const std::string& database);
// ... from the server database `server` names (an ODBC connection string), through the library.
std::vector<OwnerModel> ReadServerDemoOwners(const std::u16string& server);

// Runs the workers and then CheckDatabase. Errors: std::runtime_error when the database cannot be
// read before the run, and on a server when it holds members of an earlier run.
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

// The baseline and the checks above on the server database `server` names (an ODBC connection
// string), read through the library's own connection; in place of the file's integrity check, what
// `db check` finds missing of the objects `db init` makes. Errors: std::runtime_error when a query
// fails (with the server's error).
Baseline ReadServerBaseline(const std::u16string& server);
// The individuals of the soak's own surnames on the server: those of an earlier run, which a new run
// with the same seed would make again (RunSoak refuses such a database).
int64_t SoakMembersOnServer(const std::u16string& server);
CheckResult CheckServerDatabase(const std::u16string& server, const Baseline& baseline,
                                const std::vector<Ledger>& ledgers);

// Checks a copy taken while the workers ran: `db check`'s integrity check, no orphan rows, main marks
// sound, the rows no flow writes unchanged, and every member of `committed` present with its name,
// telephone and e-mail exactly once. (Flows that were midway may be there in part.)
CheckResult CheckSnapshot(const std::string& copy, const Baseline& baseline,
                          const std::vector<CommittedMember>& committed);

// The figures of `report` as lines of text.
std::string Describe(const Report& report, const Options& options);

}  // namespace tarnbeck::soak

#endif  // TARNBECK_TOOLS_SOAK_SOAK_H_
