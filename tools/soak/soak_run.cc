/*
 * Runs a load test against one database and reports what the store, a mid-run backup and the
 * process's memory did meanwhile. RunSoak reads a baseline and the demo owners, renders a
 * reference form, then starts worker threads, a sampling thread and, for a file, a separate reader
 * process. Workers fill one ledger each and share a commit log; the main thread times the run and
 * takes the backup. Once the threads have been joined, the pool is measured open and closed, the
 * contents are checked and the soak's own records are weighed. JudgeMemory and Describe turn the
 * finished Report into a verdict and text.
 */
#include <malloc.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "data/database_backup.h"
#include "data/pool.h"
#include "soak/page_worker.h"
#include "soak/soak.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/error.h"
#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/text.h"

namespace tarnbeck::soak {

namespace {

using Clock = std::chrono::steady_clock;

// The resident set of this process in KiB (0 when /proc cannot be read).
int64_t ResidentKb() {
  // The first two fields of statm are the total and resident sizes, both counted in pages. With
  // 4096-byte pages the factor is 4, so 25000 resident pages give 100000 KiB.
  std::ifstream statm("/proc/self/statm");
  long long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The bytes of the copy of the commit log that the mid-run backup keeps, counted as the soak's records.
std::atomic<int64_t> snapshot_bytes{0};

// Takes all figures at nearly the same moment, so that one can be subtracted from another. The
// sampler calls it while workers run, so the byte counts it reads have to be atomic or locked.
RssSample Sample(double at, const CommitLog& commits) {
  RssSample sample;
  sample.at_seconds = at;
  sample.rss_kb = ResidentKb();
  sample.sqlite_kb = sqlite3_memory_used() / 1024;
  struct mallinfo2 info = mallinfo2();
  // uordblks counts bytes in use in malloc's arenas and hblkhd the blocks it mapped separately;
  // large vectors often land in the second, so both are needed.
  sample.heap_kb = static_cast<int64_t>((info.uordblks + info.hblkhd) / 1024);
  // The three byte counts are added before the division, so rounding down loses less than 1 KiB in
  // total and not up to that for each.
  sample.ledger_kb = (LedgerBytes() + commits.Bytes() + snapshot_bytes.load()) / 1024;
  return sample;
}

// The stock reader: python3's sqlite3 module and the `sqlite3` shell (where installed), each a process
// of its own, opening the file, reading and closing it, over and over, until the stop file appears;
// then one line "READS ERRORS FIRST-ERROR".
constexpr char kStockReader[] = R"(
import os, shutil, sqlite3, subprocess, sys, time
path, stop = sys.argv[1], sys.argv[2]
shell = shutil.which('sqlite3')
reads = errors = 0
first = ''
while not os.path.exists(stop):
    try:
        if shell and reads % 2 == 1:
            run = subprocess.run([shell, path, 'SELECT count(*) FROM sqlite_master'], capture_output=True,
                                 text=True, timeout=60)
            if run.returncode != 0 or not run.stdout.strip().isdigit():
                raise RuntimeError('sqlite3 shell: ' + (run.stderr.strip() or run.stdout.strip()))
        else:
            db = sqlite3.connect(path, timeout=30)
            db.execute('SELECT max(individual_ref) FROM individual').fetchone()
            db.close()
        reads += 1
    except Exception as error:
        errors += 1
        first = first or str(error).replace('\n', ' ')
    time.sleep(0.02)
print(reads, errors, first, flush=True)
)";

// Owns the child process, the read end of its output pipe and the stop file. Stop is the orderly
// end and yields the counts; the destructor alone kills the child, for a run that leaves early by
// an exception.
class StockReader {
 public:
  // The process id in the stop file's name keeps soaks of the same database in different processes
  // from stopping each other's readers.
  StockReader(const std::string& database) : stop_(database + ".soak-stop-" + std::to_string(::getpid())) {
    // A file left under this name would make the script leave its loop before the first read.
    std::remove(stop_.c_str());
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("cannot make a pipe for the stock reader");
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot start the stock reader");
    // The child makes the pipe its standard output and becomes python3. If that cannot be started
    // it leaves through _exit, which runs none of the parent's exit handlers, and Stop reports the
    // status 127.
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::execlp("python3", "python3", "-c", kStockReader, database.c_str(), stop_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent's copy of the write end must be closed by now. Otherwise a child that died
    // without printing would never produce end of file, and Stop would wait in fgetc for good.
    from_ = ::fdopen(out[0], "r");
  }
  ~StockReader() {
    // Stop sets pid_ to -1 once the child is reaped, so no signal goes to a number the system may
    // have given to another process.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (from_) std::fclose(from_);
    std::remove(stop_.c_str());
  }

  // Call it once: it creates the stop file, reads the script's single line and reaps the child.
  // The script looks for the file between reads, so this can wait for a read in progress, up to
  // the script's own timeouts.
  StockReaderResult Stop() {
    StockReaderResult result;
    result.ran = true;
    std::ofstream(stop_) << "stop\n";
    std::string line;
    // The line is read before waitpid, so a long error text cannot leave the child blocked on a
    // full pipe while the parent waits for it to exit.
    for (int c; (c = std::fgetc(from_)) != EOF && c != '\n';) line += static_cast<char>(c);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    std::istringstream in(line);
    // Fewer than two numbers means the script never reached its print. That counts as one error
    // with the exit status; a death by signal 9 is shown as 128 + 9 = 137.
    if (!(in >> result.reads >> result.errors)) {
      result.errors = 1;
      result.first_error = "the stock reader (python3) did not run: exit status " +
                           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      return result;
    }
    // What follows the two numbers is the error text, spaces included. "12 0" leaves it empty, and
    // "12 1 database is locked" gives "database is locked".
    std::getline(in >> std::ws, result.first_error);
    return result;
  }

 private:
  std::string stop_;
  pid_t pid_ = -1;
  FILE* from_ = nullptr;
};

// Least-squares slope of the chosen figure against time, in units per second. Samples (0 s, 100),
// (1 s, 110), (2 s, 120) have means 1 and 110, so sxy = 20, sxx = 2 and the slope is 10. `value`
// is a plain function pointer, so lambdas passed here cannot capture.
double Slope(const std::vector<RssSample>& samples, int64_t (*value)(const RssSample&)) {
  if (samples.size() < 2) return 0;
  double mx = 0, my = 0;
  for (const RssSample& s : samples) {
    mx += s.at_seconds;
    my += static_cast<double>(value(s));
  }
  mx /= static_cast<double>(samples.size());
  my /= static_cast<double>(samples.size());
  double sxy = 0, sxx = 0;
  for (const RssSample& s : samples) {
    sxy += (s.at_seconds - mx) * (static_cast<double>(value(s)) - my);
    sxx += (s.at_seconds - mx) * (s.at_seconds - mx);
  }
  // When the samples all carry the same time sxx is 0; the result is then 0 and not a division by
  // zero.
  return sxx > 0 ? sxy / sxx : 0;
}

// SQLite hands back a null pointer for a NULL column, from which a std::string must not be built,
// so NULL reads as the empty string.
std::string Text(sqlite3_stmt* stmt, int i) {
  const unsigned char* text = sqlite3_column_text(stmt, i);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// Keeps the order of the samples, so front() of the result is the first one at or after `from`;
// callers rely on this and must expect an empty result.
std::vector<RssSample> After(const std::vector<RssSample>& samples, double from) {
  std::vector<RssSample> out;
  for (const RssSample& s : samples) {
    if (s.at_seconds >= from) out.push_back(s);
  }
  return out;
}

// `cs` with its key=value pairs in the opposite order (a value in {...} or "..." kept whole): the same
// database under a second pool entry.
std::u16string Swapped(const std::u16string& cs) {
  // `close` holds the character that ends the current quoted value, or 0 outside one.
  // "A=1;B={x;y};C=3" splits into three pairs because the semicolon inside the braces is kept, and
  // comes back as "C=3;B={x;y};A=1".
  std::vector<std::u16string> pairs;
  std::u16string pair;
  char16_t close = 0;
  for (char16_t c : cs) {
    if (close != 0) {
      if (c == close) close = 0;
    } else if (c == u'{') {
      close = u'}';
    } else if (c == u'"') {
      close = u'"';
    } else if (c == u';') {
      // Empty pairs, from a doubled or trailing semicolon, are dropped. The clear() after the move
      // puts the string back into a known empty state before it is filled again.
      if (!pair.empty()) pairs.push_back(std::move(pair));
      pair.clear();
      continue;
    }
    pair += c;
  }
  if (!pair.empty()) pairs.push_back(std::move(pair));
  std::u16string out;
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    if (!out.empty()) out += u';';
    out += *it;
  }
  return out;
}

}  // namespace

void CommitLog::Add(CommittedMember member) {
  // Measured before the move below, which may take the strings' buffers out of `member`. Capacity
  // counts rather than length, since that is what the heap holds, at two bytes a UTF-16 unit.
  const int64_t bytes = static_cast<int64_t>(
      sizeof member + (member.surname.capacity() + member.telephone.capacity() + member.email.capacity()) * 2);
  std::lock_guard<std::mutex> lock(mutex_);
  // Read under the same lock as the push_back, so a growth of the vector is charged to the call
  // that caused it.
  const size_t capacity = members_.capacity();
  members_.push_back(std::move(member));
  bytes_ += bytes + static_cast<int64_t>((members_.capacity() - capacity) * sizeof(CommittedMember));
}

// Returns a copy, so the caller can walk it without the lock while workers go on adding. Add waits
// for as long as the copying takes.
std::vector<CommittedMember> CommitLog::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return members_;
}

void CommitLog::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Swapping with an empty temporary gives the storage back to the heap; clear() would keep the
  // capacity, and RunSoak measures the memory that this frees.
  std::vector<CommittedMember>().swap(members_);
  bytes_ = 0;
}

int64_t CommitLog::Bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

// A flow is counted under one of four outcomes; failed flows and rendered pages are not part of
// the sum.
int64_t Report::Flows() const {
  int64_t n = 0;
  for (const Ledger& l : ledgers) n += l.new_members + l.returning + l.replaced + l.updated;
  return n;
}

int64_t Report::Failures() const {
  int64_t n = 0;
  for (const Ledger& l : ledgers) n += static_cast<int64_t>(l.failures.size());
  return n;
}

// Leaves out samples taken after the stop was signalled, such as those from joining the workers, a
// late backup and the idle pool, so that trends describe the loaded phase alone.
std::vector<RssSample> Report::Running() const {
  std::vector<RssSample> out;
  for (const RssSample& s : rss) {
    if (s.at_seconds <= stop_seconds) out.push_back(s);
  }
  return out;
}

// The first running sample at or after the warm-up mark: with a stop at 100 s and a fraction of
// 0.2, the first one from 20 s on. Without such a sample the result is 0, as in the sibling
// methods.
int64_t Report::RssAfterWarmup(double warmup_fraction) const {
  auto after = After(Running(), stop_seconds * warmup_fraction);
  return after.empty() ? 0 : after.front().rss_kb;
}

int64_t Report::RssPeakAfterWarmup(double warmup_fraction) const {
  int64_t peak = 0;
  for (const RssSample& s : After(Running(), stop_seconds * warmup_fraction)) peak = std::max(peak, s.rss_kb);
  return peak;
}

int64_t Report::RssEnd() const {
  auto running = Running();
  return running.empty() ? 0 : running.back().rss_kb;
}

double Report::RssSlopeAfterWarmup(double warmup_fraction) const {
  return Slope(After(Running(), stop_seconds * warmup_fraction), [](const RssSample& s) { return s.rss_kb; });
}

int64_t Report::LibraryKbAfterWarmup(double warmup_fraction) const {
  auto after = After(Running(), stop_seconds * warmup_fraction);
  return after.empty() ? 0 : after.front().LibraryKb();
}

int64_t Report::LibraryKbEnd() const {
  auto running = Running();
  return running.empty() ? 0 : running.back().LibraryKb();
}

double Report::LibrarySlopeAfterWarmup(double warmup_fraction) const {
  auto after = After(Running(), stop_seconds * warmup_fraction);
  return Slope(after, [](const RssSample& s) { return s.LibraryKb(); });
}

int64_t Report::EngineKbAfterWarmup(double warmup_fraction) const {
  auto after = After(Running(), stop_seconds * warmup_fraction);
  return after.empty() ? 0 : after.front().sqlite_kb;
}

int64_t Report::EngineKbEnd() const {
  auto running = Running();
  return running.empty() ? 0 : running.back().sqlite_kb;
}

// Decides by what remains once the pool is closed, not by growth during the run, since caches fill
// under load. A negative limit_kb switches the limit on kept memory off; for a file the engine is
// still judged.
MemoryVerdict JudgeMemory(const Report& report, double warmup_fraction, int64_t limit_kb) {
  MemoryVerdict verdict;
  const std::vector<RssSample> running = report.Running();
  // If no running sample has a heap figure the subtractions below would mean nothing, so the
  // verdict only says so and keeps its default for `steady`.
  if (std::none_of(running.begin(), running.end(), [](const RssSample& s) { return s.heap_kb > 0; })) {
    verdict.text = "no heap figures (malloc's count is not kept under the sanitizers)";
    return verdict;
  }
  if (report.server) {
    // The server's caches are its own processes'; what this process keeps is the library's alone.
    const int64_t kept = report.pool.KeptKb();
    verdict.steady = limit_kb < 0 || kept <= limit_kb;
    std::ostringstream text;
    text << "on a server (its memory is its own processes', not measured here): library heap "
         << (report.LibraryKbEnd() - report.LibraryKbAfterWarmup(warmup_fraction) >= 0 ? "+" : "")
         << report.LibraryKbEnd() - report.LibraryKbAfterWarmup(warmup_fraction) << " KiB after warm-up, "
         << report.pool.library_kb << " KiB with the pool open once the workers ended (" << report.pool.connections
         << " pooled connections); with the pool closed the heap holds " << report.pool.heap_closed_kb
         << " KiB, of it the soak's records " << report.pool.records_kb << " KiB measured (estimated "
         << report.pool.records_estimated_kb << "); before the run " << report.pool.library_closed_start_kb
         << " KiB: " << (kept >= 0 ? "+" : "") << kept << " KiB kept by the run";
    if (limit_kb >= 0) text << " (limit " << limit_kb << "): " << (verdict.steady ? "not a leak" : "KEPT after closing, a leak");
    verdict.text = text.str();
    return verdict;
  }
  const int64_t engine = report.EngineKbEnd() - report.EngineKbAfterWarmup(warmup_fraction);
  // LibraryKb takes in the engine's heap as well, so the engine's growth is subtracted: +5000 KiB
  // together with +4200 KiB for the engine leaves +800 KiB for the library.
  const int64_t library = report.LibraryKbEnd() - report.LibraryKbAfterWarmup(warmup_fraction) - engine;
  const int64_t bound = report.pool.connections * report.pool.cache_kib;
  // Two conditions must hold: the engine stays within its caches plus 512 KiB a connection, and
  // closing the pool frees at least three quarters. With 8 connections of 2000 KiB the ceiling is
  // 16000 + 4096 = 20096 KiB, and an engine holding 12000 KiB must fall to 3000 or less.
  const bool engine_bounded = report.EngineKbEnd() <= bound + report.pool.connections * 512 &&
                              report.pool.engine_closed_kb * 4 <= report.pool.engine_kb;
  const int64_t kept = report.pool.KeptKb();
  const bool library_steady = limit_kb < 0 || kept <= limit_kb;
  verdict.steady = engine_bounded && library_steady;
  std::ostringstream text;
  text << "engine heap " << (engine >= 0 ? "+" : "") << engine << " KiB after warm-up, " << report.EngineKbEnd()
       << " KiB at the end; its page caches are bounded by " << report.pool.connections << " pooled connections x "
       << report.pool.cache_kib << " KiB = " << bound << " KiB (plus schemas and statements); with the pool closed it holds "
       << report.pool.engine_closed_kb << " KiB: "
       << (engine_bounded ? "the engine's page cache filling, bounded, not a leak"
                          : "MORE than its page caches can hold, or kept after the pool closed: a leak in the engine's use")
       << ". Library heap outside the engine " << (library >= 0 ? "+" : "") << library
       << " KiB after warm-up (while the workers run: their per-thread T-SQL translation caches, bounded at 2048 "
          "texts or 2 Mi code units a thread, the pooled connections' statement caches, and the soak's records as "
          "estimated); once the workers have ended the library and engine hold "
       << report.pool.library_kb << " KiB with the pool open. With the pool closed the heap holds "
       << report.pool.heap_closed_kb << " KiB, of it the soak's records " << report.pool.records_kb
       << " KiB measured (estimated " << report.pool.records_estimated_kb << "); before the run "
       << report.pool.library_closed_start_kb << " KiB: " << (kept >= 0 ? "+" : "") << kept << " KiB kept by the run";
  if (limit_kb >= 0) {
    text << " (limit " << limit_kb << "): "
         << (library_steady ? "what grew was held by the pooled connections, not a leak" : "KEPT after closing, a leak");
  }
  verdict.text = text.str();
  return verdict;
}

// Groups the address links by owner. The map yields owners by ascending individual_ref and the
// query sorts links by ind_loc_ref, so the same data gives the same list each time. Closed links
// are only counted, so an owner may come back with no open link.
std::vector<OwnerModel> ReadDemoOwners(const std::string& database) {
  sqlite3* db = OpenForCheck(database);
  std::map<int32_t, OwnerModel> owners;
  sqlite3_stmt* stmt = nullptr;
  const char* sql =
      "SELECT ll.individual_ref, ll.ind_loc_ref, ll.location_ref, ifnull(ll.differentiator, ''), "
      "ifnull(l.display_name, ''), ifnull(l.address1, ''), ifnull(l.address2, ''), ifnull(l.town, ''), "
      "ifnull(l.county, ''), ifnull(l.postcode, ''), ifnull(l.country, ''), ifnull(l.country_ref, 0), "
      "ifnull(ll.comments, ''), ll.type, ll.edit_link, ifnull(ll.main_location, ''), ll.valid_to IS NOT NULL "
      "FROM individual_loc ll JOIN location l ON l.location_ref = ll.location_ref ORDER BY ll.ind_loc_ref";
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    // The message is copied first, because its memory belongs to the connection that the next line
    // closes.
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error("cannot read the demo addresses: " + message);
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    OwnerModel& owner = owners[sqlite3_column_int(stmt, 0)];
    owner.individual_ref = sqlite3_column_int(stmt, 0);
    // Column 16 is the test "valid_to IS NOT NULL", 1 for a link that has been closed. The owner's
    // entry already exists by then, so the count is kept even if no open link follows.
    if (sqlite3_column_int(stmt, 16) != 0) {
      ++owner.closed;
      continue;
    }
    LinkModel link;
    link.link_ref = sqlite3_column_int(stmt, 1);
    link.location_ref = sqlite3_column_int(stmt, 2);
    link.differentiator = FromUtf8(Text(stmt, 3));
    link.display_name = FromUtf8(Text(stmt, 4));
    link.address1 = FromUtf8(Text(stmt, 5));
    link.address2 = FromUtf8(Text(stmt, 6));
    link.town = FromUtf8(Text(stmt, 7));
    link.county = FromUtf8(Text(stmt, 8));
    link.postcode = FromUtf8(Text(stmt, 9));
    link.country = FromUtf8(Text(stmt, 10));
    link.country_ref = sqlite3_column_int(stmt, 11);
    link.comments = FromUtf8(Text(stmt, 12));
    link.type = sqlite3_column_int(stmt, 13);
    link.edit_link = sqlite3_column_int(stmt, 14);
    link.main = Text(stmt, 15) == "Y";
    owner.open.push_back(std::move(link));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  std::vector<OwnerModel> out;
  for (auto& [ref, owner] : owners) out.push_back(std::move(owner));
  return out;
}

Report RunSoak(const Options& options) {
  // A negative count would also become an enormous size when the ledgers are resized below.
  if (options.threads < 1) throw std::runtime_error("at least one worker thread is needed");
  Report report;
  report.server = !options.server.empty();
  std::vector<OwnerModel> demo;
  std::u16string cs, swapped;  // the connection string, and the same with its keys the other way round
  if (report.server) {
    cs = FromUtf8(options.server);
    swapped = Swapped(cs);
    if (const int64_t earlier = SoakMembersOnServer(cs); earlier > 0) {
      throw std::runtime_error("the database holds " + std::to_string(earlier) +
                               " members of an earlier soak run, which this run would store again: give it a "
                               "fresh one (tarnbeck db init CONN --demo --force)");
    }
    report.baseline = ReadServerBaseline(cs);
    demo = ReadServerDemoOwners(cs);
  } else {
    sqlite3* db = OpenForCheck(options.database);
    // The handle is a raw pointer, so it has to be closed by hand before an exception goes on to
    // the caller.
    try {
      report.baseline = ReadBaseline(db);
    } catch (...) {
      sqlite3_close(db);
      throw;
    }
    sqlite3_close(db);
    demo = ReadDemoOwners(options.database);
    const std::u16string path = FromUtf8(options.database);
    // A negative timeout leaves the key out, so whatever applies without it stays in force. A
    // value of 5000 adds ";Busy Timeout=5000" to both strings, which differ only in the place of
    // Provider.
    const std::u16string timeout =
        options.busy_timeout_ms >= 0 ? u";Busy Timeout=" + FromUtf8(std::to_string(options.busy_timeout_ms)) : u"";
    cs = u"Provider=SQLite;Data Source=" + path + timeout;
    swapped = u"Data Source=" + path + timeout + u";Provider=SQLite";
  }

  // The join form as one page renders it, with every text and setting read from the database.
  JoinForm reference;
  {
    // The inner block ends the page's life before the pool is cleared and the starting heap
    // measured. The rendered form outlives it, and the workers share it by pointer.
    auto page = CreateObject(u"tarnbeck.address");
    std::vector<Variant> args{Variant(cs)};
    page->Invoke(u"Connection", CallKind::kMethod, args);
    args = {Variant(int32_t{1})};
    page->Invoke(u"TextID", CallKind::kMethod, args);
    for (const char16_t* member : {u"appDictShowText", u"appDictWebConfig"}) {
      args = {Variant(std::static_pointer_cast<Object>(std::make_shared<MemoryHostDictionary>()))};
      page->Invoke(member, CallKind::kMethod, args);
    }
    reference = RenderJoinForm(page);
  }

  std::atomic<bool> stop{false};
  std::atomic<bool> sampling{true};
  CommitLog commits;
  data::ClearSessionPool();  // what the process keeps with no pooled connection, before the run
  // The counter is global to the process, so without the reset a second run would count the first
  // one's copy among its records.
  snapshot_bytes.store(0);
  report.pool.library_closed_start_kb = Sample(0, commits).LibraryKb();
  std::unique_ptr<StockReader> reader;
  // The child is forked before the sampler and the workers exist, so none of them can hold a lock
  // at the moment of the fork.
  if (options.stock_reader && !report.server) reader = std::make_unique<StockReader>(options.database);
  const Clock::time_point start = Clock::now();
  auto seconds_since_start = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  report.rss.push_back(Sample(0, commits));
  // report.rss has no lock: this thread alone appends to it from here until it is joined, and the
  // main thread must not touch the vector in between. It sleeps first because the sample at 0 s
  // has just been stored.
  std::thread sampler([&] {
    while (sampling.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      report.rss.push_back(Sample(seconds_since_start(), commits));
    }
  });
  // The backup in the middle of the run, while the workers write.
  auto take_backup = [&] {
    report.backup.taken = true;
    report.backup.at_seconds = seconds_since_start();
    // The log is copied before the backup starts, so CheckSnapshot is not handed members logged
    // while the backup was being taken.
    report.backup.committed = commits.Snapshot();
    report.backup.members_before = static_cast<int64_t>(report.backup.committed.size());
    snapshot_bytes.store(commits.Bytes());
    try {
      data::BackupSqliteDatabase(options.database, options.backup, /*replace=*/true);
    } catch (const Error& error) {
      // A failed backup is recorded and the run goes on; the check of the backup is then skipped
      // and Describe prints the error.
      report.backup.error = "error " + std::to_string(error.number()) + ": " + ToUtf8(error.description());
    }
    report.backup.took_seconds = seconds_since_start() - report.backup.at_seconds;
  };

  const bool backup = !options.backup.empty() && !report.server;
  // Sized before a thread starts, since each worker writes its own element without a lock; a later
  // resize would move the elements away under them.
  report.ledgers.resize(static_cast<size_t>(options.threads));
  // Starts at the full count and not at 0, so the timing loop cannot take workers that have yet to
  // start for finished ones.
  std::atomic<int> running{options.threads};
  std::vector<std::thread> workers;
  for (int i = 0; i < options.threads; ++i) {
    WorkerSetup setup;
    setup.options = &options;
    setup.index = i;
    // Odd workers name the same database with the keys the other way round: a second pool entry.
    setup.connection_string = i % 2 == 1 ? swapped : cs;
    // Deals the demo owners out in turn, so each belongs to exactly one worker. With 3 threads
    // worker 0 gets owners 0, 3 and 6, worker 1 gets 1, 4 and 7.
    for (size_t k = 0; k < demo.size(); ++k) {
      if (static_cast<int>(k % static_cast<size_t>(options.threads)) == i) setup.given.push_back(demo[k]);
    }
    setup.reference = &reference;
    setup.stop = &stop;
    setup.commits = &commits;
    // The setup is moved into the thread, but its pointers lead to locals of RunSoak, which stay
    // valid because the workers are joined before it returns. The counter drops only after the
    // ledger is stored.
    workers.emplace_back([&report, &running, i, setup = std::move(setup)]() mutable {
      report.ledgers[static_cast<size_t>(i)] = RunWorker(std::move(setup));
      running.fetch_sub(1);
    });
  }
  // Ends when the time is up or all workers have finished. The backup runs on this thread, so a
  // slow one delays the next look at the clock and can stretch the run.
  while (running.load() > 0 && seconds_since_start() < options.seconds) {
    if (backup && !report.backup.taken && seconds_since_start() >= options.seconds / 2) take_backup();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Taken before the stop is signalled: it is the limit used by Running(). elapsed_seconds, taken
  // later, also covers the joins and a late backup, and is what the flow rate divides by.
  report.stop_seconds = seconds_since_start();
  stop.store(true);
  for (std::thread& t : workers) t.join();
  if (backup && !report.backup.taken) take_backup();  // the workers ended early
  report.elapsed_seconds = seconds_since_start();
  sampling.store(false);
  // After this join the main thread may append to report.rss again.
  sampler.join();
  if (reader) report.stock_reader = reader->Stop();

  // What the pool holds once every session is idle, and what is left when it is closed.
  {
    // Sampled before the check connection below is opened, whose own memory would otherwise count
    // as the pool's.
    const RssSample open = Sample(seconds_since_start(), commits);
    report.rss.push_back(open);
    // The two spellings of the connection string are separate pool entries, so their idle sessions
    // are added up.
    report.pool.connections = static_cast<int64_t>(data::IdleSessionCount(cs) + data::IdleSessionCount(swapped));
    if (!report.server) {
      sqlite3* db = OpenForCheck(options.database);
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, "PRAGMA cache_size", -1, &stmt, nullptr) == SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW) {
        const int64_t size = sqlite3_column_int64(stmt, 0);  // negative: KiB; positive: pages
        // Brings both forms to KiB, with 4 KiB to a page: -2000 gives 2000 and 500 pages give 2000
        // as well.
        report.pool.cache_kib = size < 0 ? -size : size * 4;
      }
      sqlite3_finalize(stmt);
      sqlite3_close(db);
    }
    report.pool.engine_kb = open.sqlite_kb;
    report.pool.library_kb = open.LibraryKb();
    data::ClearSessionPool();
    const RssSample closed = Sample(seconds_since_start(), commits);
    report.pool.engine_closed_kb = closed.sqlite_kb;
    report.pool.library_closed_kb = closed.LibraryKb();
    report.pool.records_estimated_kb = closed.ledger_kb;
  }

  // The checks come after the closed-pool sample, so what they allocate is not in it, and before
  // the records are released, because they read the ledgers.
  report.check = report.server ? CheckServerDatabase(cs, report.baseline, report.ledgers)
                                : CheckDatabase(options.database, report.baseline, report.ledgers);
  if (report.server) data::ClearSessionPool();  // the check's connection, not counted as kept
  if (report.backup.taken && report.backup.error.empty()) {
    // Compared with the members logged before the backup and not with the final ledgers, since the
    // workers may have gone on writing after it.
    report.backup.check = CheckSnapshot(options.backup, report.baseline, report.backup.committed);
  }

  // The soak's records measured: the heap freed by releasing them (with release_records), else the
  // heap a copy of them takes (a copy has no spare capacity, so it measures a little less). The
  // samples are counted by their capacity.
  const int64_t heap = Sample(0, commits).heap_kb;
  report.pool.heap_closed_kb = heap;
  const int64_t samples_kb = static_cast<int64_t>(report.rss.capacity() * sizeof(RssSample)) / 1024;
  // Releasing empties the owners and the commit lists for good, so nothing after this may need
  // them. The counts, failures and members_before stay, and Describe uses just those.
  if (options.release_records) {
    for (Ledger& ledger : report.ledgers) std::vector<OwnerModel>().swap(ledger.owners);
    std::vector<CommittedMember>().swap(report.backup.committed);
    commits.Release();
    // The samples are neither released nor copied, so their size is added in both branches. A heap
    // of 50000 KiB that falls to 42000, with 40 KiB of samples, gives 8040.
    report.pool.records_kb = heap - Sample(0, commits).heap_kb + samples_kb;
  } else {
    std::vector<Ledger> ledgers = report.ledgers;
    std::vector<CommittedMember> log = commits.Snapshot();
    std::vector<CommittedMember> snapshot = report.backup.committed;
    // The copies must still be alive when this sample is taken; the rise in heap is their size, so
    // the subtraction runs the other way round from the branch above.
    report.pool.records_kb = Sample(0, commits).heap_kb - heap + samples_kb;
    volatile size_t used = ledgers.size() + log.size() + snapshot.size();  // the copies are made
    (void)used;
  }
  return report;
}

// Reads the report and changes nothing in it. Long lists are cut, 5 failures a worker and 20
// problems a check, while the totals beside them count all.
std::string Describe(const Report& report, const Options& options) {
  std::ostringstream out;
  int64_t created = 0, returning = 0, replaced = 0, updated = 0, pages = 0;
  for (const Ledger& l : report.ledgers) {
    created += l.new_members;
    returning += l.returning;
    replaced += l.replaced;
    updated += l.updated;
    pages += l.pages;
  }
  char rate[64];
  // The test avoids dividing by zero in a report that was never timed. Its other branch makes the
  // whole expression a double, as "%.1f" requires.
  std::snprintf(rate, sizeof rate, "%.1f", report.elapsed_seconds > 0 ? report.Flows() / report.elapsed_seconds : 0);
  char slope[64];
  std::snprintf(slope, sizeof slope, "%.1f", report.RssSlopeAfterWarmup(options.warmup_fraction));
  char elapsed[64];
  std::snprintf(elapsed, sizeof elapsed, "%.1f", report.elapsed_seconds);
  out << "threads " << options.threads << ", " << elapsed << " s: " << report.Flows() << " flows (" << rate
      << " flows/s), " << pages << " pages\n";
  out << "  new members " << created << ", returning members found by dedupe " << returning << ", addresses replaced "
      << replaced << ", updated in place " << updated << "\n";
  out << "  failed flows " << report.Failures() << "\n";
  for (const Ledger& l : report.ledgers) {
    for (size_t i = 0; i < l.failures.size() && i < 5; ++i) out << "    " << l.failures[i] << "\n";
  }
  out << "  rss KiB: start " << (report.rss.empty() ? 0 : report.rss.front().rss_kb) << ", after warm-up ("
      << static_cast<int>(options.warmup_fraction * 100) << "%) " << report.RssAfterWarmup(options.warmup_fraction)
      << ", peak after warm-up " << report.RssPeakAfterWarmup(options.warmup_fraction) << ", end " << report.RssEnd()
      << ", slope after warm-up " << slope << " KiB/s (" << report.rss.size() << " samples)\n";
  const std::vector<RssSample> running = report.Running();
  auto tenths = [&](const char* title, int64_t (*value)(const RssSample&)) {
    out << "  " << title << ":";
    for (int tenth = 1; tenth <= 10 && !running.empty(); ++tenth) {
      // For a run stopped at 60 s the marks are 6, 12 and so on to 60 s. The small subtraction
      // lets a sample exactly on a mark count despite rounding; when none lies at or after a mark,
      // as is usual for the last, the final running sample stands in.
      auto after = After(running, report.stop_seconds * tenth / 10.0 - 1e-9);
      out << " " << value(after.empty() ? running.back() : after.front());
    }
    out << "\n";
  };
  tenths("rss KiB at each tenth of the run", [](const RssSample& s) { return s.rss_kb; });
  // The same test as in JudgeMemory, so the heap lines and the verdict agree on whether there are
  // figures.
  const bool heap_known = std::any_of(running.begin(), running.end(), [](const RssSample& s) { return s.heap_kb > 0; });
  if (!heap_known) {
    out << "  heap figures: none (malloc's count is not kept under the sanitizers)\n";
  } else {
    tenths("heap in use KiB", [](const RssSample& s) { return s.heap_kb; });
    tenths("  of it the soak's own records", [](const RssSample& s) { return s.ledger_kb; });
    if (!report.server) {
      tenths("  of it the engine (page caches, statements)", [](const RssSample& s) { return s.sqlite_kb; });
    }
    tenths("library and engine heap (in use less the soak's records)",
           [](const RssSample& s) { return s.LibraryKb(); });
    char library_slope[64];
    std::snprintf(library_slope, sizeof library_slope, "%.1f", report.LibrarySlopeAfterWarmup(options.warmup_fraction));
    out << "  library and engine heap after warm-up " << report.LibraryKbAfterWarmup(options.warmup_fraction)
        << " KiB, at the end " << report.LibraryKbEnd() << " KiB, slope " << library_slope << " KiB/s\n";
  }
  if (report.server) {
    out << "  on a server: the stock reader, the file backup, the busy timeout and the embedded engine's memory "
           "figures are the file's and were skipped\n";
  }
  out << "  database checks: " << report.check.rows_checked << " rows read, " << report.check.problems.size()
      << " problems\n";
  for (size_t i = 0; i < report.check.problems.size() && i < 20; ++i) {
    out << "    " << report.check.problems[i] << "\n";
  }
  if (report.stock_reader.ran) {
    out << "  stock reader (python3 sqlite3 and the sqlite3 shell, opening and closing the file): "
        << report.stock_reader.reads << " reads, " << report.stock_reader.errors << " errors"
        << (report.stock_reader.first_error.empty() ? "" : ", the first: " + report.stock_reader.first_error) << "\n";
  }
  if (report.backup.taken) {
    char at[64];
    std::snprintf(at, sizeof at, "%.1f s, taking %.1f s", report.backup.at_seconds, report.backup.took_seconds);
    out << "  backup at " << at << " (" << report.backup.members_before << " new members committed before it): ";
    if (!report.backup.error.empty()) {
      out << "FAILED, " << report.backup.error << "\n";
    } else {
      out << report.backup.check.rows_checked << " rows read, " << report.backup.check.problems.size()
          << " problems\n";
      for (size_t i = 0; i < report.backup.check.problems.size() && i < 20; ++i) {
        out << "    " << report.backup.check.problems[i] << "\n";
      }
    }
  }
  // The limit of -1 keeps the clause about a limit out of the text; a caller that wants one
  // enforced calls JudgeMemory itself.
  out << "  memory: " << JudgeMemory(report, options.warmup_fraction, -1).text << "\n";
  return out.str();
}

}  // namespace tarnbeck::soak
