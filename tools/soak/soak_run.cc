/*
 * Runs the soak from start to end and turns the outcome into text. RunSoak records the state of
 * the database, reads the demo owners, renders a reference form, and then lets the worker threads
 * run against the file while another thread samples memory. When the time is up or the workers
 * have finished, it joins the threads and only then checks the database against their ledgers. The
 * Report methods derive their memory figures from the samples up to the stop, and Describe prints
 * them with the totals of the ledgers.
 */
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "soak/page_worker.h"
#include "soak/soak.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/text.h"

namespace tarnbeck::soak {

namespace {

using Clock = std::chrono::steady_clock;

// The resident set of this process in KiB (0 when /proc cannot be read).
int64_t ResidentKb() {
  // The first two fields of statm are the total and the resident size, counted in pages. With
  // pages of 4096 bytes, 25000 resident pages give 100000 KiB.
  std::ifstream statm("/proc/self/statm");
  long long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

RssSample Sample(double at) {
  RssSample sample;
  sample.at_seconds = at;
  sample.rss_kb = ResidentKb();
  // SQLite counts this for the whole process, so it covers the connections of all workers.
  sample.sqlite_kb = sqlite3_memory_used() / 1024;
  struct mallinfo2 info = mallinfo2();
  // Large blocks that malloc maps on their own are counted in hblkhd and not in uordblks, so the
  // heap in use is the sum of the two.
  sample.heap_kb = static_cast<int64_t>((info.uordblks + info.hblkhd) / 1024);
  sample.ledger_kb = LedgerBytes() / 1024;
  return sample;
}

// Fits a straight line by least squares and returns its slope, in KiB per second for the values
// used here. Values 100, 102 and 104 at 0, 1 and 2 seconds give sxy 4 and sxx 2, so 2. Fewer than
// two samples, or samples all at one time, give 0.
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
  return sxx > 0 ? sxy / sxx : 0;
}

// Turns a null into "", since a std::string must not be built from a null pointer.
std::string Text(sqlite3_stmt* stmt, int i) {
  const unsigned char* text = sqlite3_column_text(stmt, i);
  return text ? reinterpret_cast<const char*>(text) : "";
}

std::vector<RssSample> After(const std::vector<RssSample>& samples, double from) {
  std::vector<RssSample> out;
  for (const RssSample& s : samples) {
    if (s.at_seconds >= from) out.push_back(s);
  }
  return out;
}

}  // namespace

// Adds up the four kinds of completed flow; the entries in failures are not part of it.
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

// Leaves out the samples taken while the workers wind down after the stop, which would blur the
// figures for the steady run.
std::vector<RssSample> Report::Running() const {
  std::vector<RssSample> out;
  for (const RssSample& s : rss) {
    if (s.at_seconds <= stop_seconds) out.push_back(s);
  }
  return out;
}

// The warm-up is a share of the time to the stop: with 600 seconds and 0.2, the first sample at or
// after 120 seconds is used. No such sample gives 0.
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

// The fit takes in every sample after the warm-up, so one high reading at the end weighs less than
// it would in a plain difference of end and start.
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

// Builds the starting model of each individual with at least one address link; one without any
// does not appear. The map returns the owners in order of reference, and the open links of each
// are in order of link reference.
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
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error("cannot read the demo addresses: " + message);
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    // The first row of an individual creates its entry and later rows add to it. The column
    // numbers below follow the SELECT, so a column put in the middle shifts all those after it.
    OwnerModel& owner = owners[sqlite3_column_int(stmt, 0)];
    owner.individual_ref = sqlite3_column_int(stmt, 0);
    // Column 16 says whether the link is closed. A closed link is only counted, which is all that
    // CheckOwner later compares.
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
  // A negative count would turn into a huge size when the ledgers are resized, and zero would end
  // the run without a single flow.
  if (options.threads < 1) throw std::runtime_error("at least one worker thread is needed");
  Report report;
  {
    // The baseline must be read before any worker starts, and this connection is closed again so
    // that it takes no part in the run.
    sqlite3* db = OpenForCheck(options.database);
    try {
      report.baseline = ReadBaseline(db);
    } catch (...) {
      sqlite3_close(db);
      throw;
    }
    sqlite3_close(db);
  }
  std::vector<OwnerModel> demo = ReadDemoOwners(options.database);
  const std::u16string path = FromUtf8(options.database);
  // A negative value leaves the key out of the connection string, while 0 is passed on as a real
  // setting.
  const std::u16string timeout =
      options.busy_timeout_ms >= 0 ? u";Busy Timeout=" + FromUtf8(std::to_string(options.busy_timeout_ms)) : u"";
  const std::u16string cs = u"Provider=SQLite;Data Source=" + path + timeout;

  // The join form as one page renders it, with every text and setting read from the database.
  JoinForm reference;
  {
    // Rendered once, before the threads start, and then handed to every worker by pointer; the
    // workers are joined before it goes out of scope.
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

  // Two flags, because the sampler has to outlast the workers: stop ends the flows, and sampling
  // is cleared only after the workers have been joined.
  std::atomic<bool> stop{false};
  std::atomic<bool> sampling{true};
  const Clock::time_point start = Clock::now();
  auto seconds_since_start = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  // Only one thread at a time touches the samples: this one before the sampler starts and after it
  // is joined, and the sampler in between. That is why the vector needs no lock.
  report.rss.push_back(Sample(0));
  std::thread sampler([&] {
    while (sampling.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      report.rss.push_back(Sample(seconds_since_start()));
    }
  });

  // Sized before the first worker starts, so the elements stay where they are and each worker
  // writes only to its own.
  report.ledgers.resize(static_cast<size_t>(options.threads));
  std::atomic<int> running{options.threads};
  std::vector<std::thread> workers;
  for (int i = 0; i < options.threads; ++i) {
    WorkerSetup setup;
    setup.options = &options;
    setup.index = i;
    // Odd workers name the same database with the keys the other way round: a second pool entry.
    setup.connection_string = i % 2 == 1 ? u"Data Source=" + path + timeout + u";Provider=SQLite" : cs;
    // Deals the demo owners out in turn: with five owners and two threads, worker 0 gets 0, 2 and
    // 4 and worker 1 gets 1 and 3. No owner goes to two workers, so one worker's model is not
    // upset by the flows of another.
    for (size_t k = 0; k < demo.size(); ++k) {
      if (static_cast<int>(k % static_cast<size_t>(options.threads)) == i) setup.given.push_back(demo[k]);
    }
    setup.reference = &reference;
    setup.stop = &stop;
    // The index is captured by value because the loop goes on changing it, and setup is moved in.
    // The references stay valid because the threads are joined below.
    workers.emplace_back([&report, &running, i, setup = std::move(setup)]() mutable {
      report.ledgers[static_cast<size_t>(i)] = RunWorker(std::move(setup));
      // Counted down only once the ledger is stored. At zero the wait below ends early, before the
      // time is up.
      running.fetch_sub(1);
    });
  }
  while (running.load() > 0 && seconds_since_start() < options.seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Taken before the flag is raised, so that Running cuts off at the end of the full load. The
  // elapsed time below also includes the wind-down.
  report.stop_seconds = seconds_since_start();
  stop.store(true);
  for (std::thread& t : workers) t.join();
  report.elapsed_seconds = seconds_since_start();
  sampling.store(false);
  sampler.join();
  report.rss.push_back(Sample(report.elapsed_seconds));

  // The ledgers are complete and the flows at rest only after the joins, so the check must stay
  // behind them.
  report.check = CheckDatabase(options.database, report.baseline, report.ledgers);
  return report;
}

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
  // The rate uses the whole elapsed time, as flows that finish after the stop are counted too; the
  // test avoids a division by zero.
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
    // At most five messages from each ledger, so that one failing worker cannot flood the report;
    // the line above gives the full number.
    for (size_t i = 0; i < l.failures.size() && i < 5; ++i) out << "    " << l.failures[i] << "\n";
  }
  // The start and the number of samples come from the full list; the other figures use only the
  // samples up to the stop.
  out << "  rss KiB: start " << (report.rss.empty() ? 0 : report.rss.front().rss_kb) << ", after warm-up ("
      << static_cast<int>(options.warmup_fraction * 100) << "%) " << report.RssAfterWarmup(options.warmup_fraction)
      << ", peak after warm-up " << report.RssPeakAfterWarmup(options.warmup_fraction) << ", end " << report.RssEnd()
      << ", slope after warm-up " << slope << " KiB/s (" << report.rss.size() << " samples)\n";
  const std::vector<RssSample> running = report.Running();
  auto tenths = [&](const char* title, int64_t (*value)(const RssSample&)) {
    out << "  " << title << ":";
    for (int tenth = 1; tenth <= 10 && !running.empty(); ++tenth) {
      // In a run of 60 seconds the third tenth shows the first sample from 18 seconds on. The
      // small allowance keeps a sample on the boundary from being lost to rounding, and where none
      // follows, as is usual for the last tenth, the latest one is shown.
      auto after = After(running, report.stop_seconds * tenth / 10.0 - 1e-9);
      out << " " << value(after.empty() ? running.back() : after.front());
    }
    out << "\n";
  };
  tenths("rss KiB at each tenth of the run", [](const RssSample& s) { return s.rss_kb; });
  // A heap figure of zero in every sample means that malloc's count is not available, and then the
  // figures derived from it are left out.
  const bool heap_known = std::any_of(running.begin(), running.end(), [](const RssSample& s) { return s.heap_kb > 0; });
  if (!heap_known) {
    out << "  heap figures: none (malloc's count is not kept under the sanitizers)\n";
  } else {
    tenths("heap in use KiB", [](const RssSample& s) { return s.heap_kb; });
    tenths("  of it the soak's own records", [](const RssSample& s) { return s.ledger_kb; });
    tenths("  of it the engine (page caches, statements)", [](const RssSample& s) { return s.sqlite_kb; });
    tenths("library and engine heap (in use less the soak's records)",
           [](const RssSample& s) { return s.LibraryKb(); });
    char library_slope[64];
    std::snprintf(library_slope, sizeof library_slope, "%.1f", report.LibrarySlopeAfterWarmup(options.warmup_fraction));
    out << "  library and engine heap after warm-up " << report.LibraryKbAfterWarmup(options.warmup_fraction)
        << " KiB, at the end " << report.LibraryKbEnd() << " KiB, slope " << library_slope << " KiB/s\n";
  }
  out << "  database checks: " << report.check.rows_checked << " rows read, " << report.check.problems.size()
      << " problems\n";
  // Shows the first twenty problems; the number above covers all of them.
  for (size_t i = 0; i < report.check.problems.size() && i < 20; ++i) {
    out << "    " << report.check.problems[i] << "\n";
  }
  return out.str();
}

}  // namespace tarnbeck::soak
