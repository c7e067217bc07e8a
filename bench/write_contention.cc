// Write contention on the embedded database: N processes of T threads each, every thread adding an
// individual and then a main address for it (AddIndividual, InsertIndividualAddress) in a loop for S
// seconds against one database file. Prints the calls made, the calls that failed (an error, or an identifier of 0),
// how many of those failed only after the busy timeout, the slowest call, and what the file holds
// afterwards: locations without a link row and individuals without a member row, and the largest
// size of the write-ahead log seen (stat, every 10 ms) while they ran.
//
//   build/bench/write_contention [--processes 16] [--threads 1] [--seconds 30] [--busy-timeout MS] [--db PATH]
//
// Without --db a new database is made in a temporary directory under TARNBECK_BENCH_DIR (default
// /tmp). The busy timeout is the provider's default (5000 ms) unless --busy-timeout gives another; a
// short one shows what a failing call leaves behind.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_database.h"
#include "data/pool.h"
#include "frame/module_state.h"
#include "tarnbeck/address.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

using Clock = std::chrono::steady_clock;

double busy_timeout_seconds = 5.0;

// What one process reports to the parent, one fixed-size record through a pipe.
struct Tally {
  long calls = 0;
  long failures = 0;
  long failures_after_timeout = 0;
  double slowest_seconds = 0;
  char first_failure[160] = {};
};

void Note(Tally& tally, double seconds, const std::string& failure) {
  ++tally.calls;
  if (seconds > tally.slowest_seconds) tally.slowest_seconds = seconds;
  if (failure.empty()) return;
  ++tally.failures;
  if (seconds >= busy_timeout_seconds) ++tally.failures_after_timeout;
  if (tally.first_failure[0] == '\0')
    std::snprintf(tally.first_failure, sizeof tally.first_failure, "%s", failure.c_str());
}

// One call, timed; a raised error or a result of 0 is a failure.
template <typename Call>
void Timed(Tally& tally, Call&& call) {
  const Clock::time_point start = Clock::now();
  std::string failure;
  try {
    if (call() == 0) failure = "returned 0";
  } catch (const Error& error) {
    failure = "error " + std::to_string(error.number()) + ": " + ToUtf8(error.description());
  }
  Note(tally, std::chrono::duration<double>(Clock::now() - start).count(), failure);
}

Tally Work(const std::u16string& connection_string, const std::string& process, double seconds) {
  frame::CurrentModuleState().ConnectionString = connection_string;
  address book;
  Tally tally;
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (long n = 0; Clock::now() < end; ++n) {
    const std::u16string name = u"Load" + FromUtf8(process + "x" + std::to_string(n));
    std::u16string forenames = u"Pat";
    std::u16string gender;
    int32_t individual = 0;
    Timed(tally, [&] {
      individual =
          book.AddIndividual(u"Mr", forenames, name, gender, u"", u"", 0, u"", u"", u"", u"", 0, u"", u"", u"");
      return individual;
    });
    if (individual == 0) continue;
    std::u16string display;
    std::u16string country;
    std::u16string main = u"Y";
    uint8_t edit_link = 1;
    bool invoice = false;
    Timed(tally, [&] {
      return book.InsertIndividualAddress(individual, display, u"", u"1 " + name + u" Road", u"", u"", u"Leeds", u"",
                                          u"LS1 1AA", country, 0, 1, 0, 0, main, edit_link, invoice, u"", u"");
    });
  }
  return tally;
}

// The threads of one process, their tallies summed.
Tally WorkThreads(const std::u16string& connection_string, int process, int threads, double seconds) {
  std::vector<Tally> tallies(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      tallies[t] = Work(connection_string, std::to_string(process) + "t" + std::to_string(t), seconds);
    });
  }
  for (std::thread& worker : workers) worker.join();
  data::ClearSessionPool();
  Tally total;
  for (const Tally& tally : tallies) {
    total.calls += tally.calls;
    total.failures += tally.failures;
    total.failures_after_timeout += tally.failures_after_timeout;
    if (tally.slowest_seconds > total.slowest_seconds) total.slowest_seconds = tally.slowest_seconds;
    if (total.first_failure[0] == '\0') std::memcpy(total.first_failure, tally.first_failure, sizeof tally.first_failure);
  }
  return total;
}

long long Count(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    throw std::runtime_error("cannot open " + path);
  }
  sqlite3_stmt* stmt = nullptr;
  long long value = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    value = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  return value;
}

int Main(int argc, char** argv) {
  int processes = 16;
  int threads = 1;
  double seconds = 30;
  std::string path;
  int busy_timeout_ms = 5000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--processes") == 0) {
      processes = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--threads") == 0) {
      threads = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--seconds") == 0) {
      seconds = std::atof(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--busy-timeout") == 0) {
      busy_timeout_ms = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--db") == 0) {
      path = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: write_contention [--processes N] [--threads T] [--seconds S] [--busy-timeout MS] [--db PATH]\n");
      return 2;
    }
  }
  if (path.empty()) path = bench::NewDatabase("contention", "members.db", false);
  busy_timeout_seconds = busy_timeout_ms / 1000.0;
  const std::u16string connection_string =
      u"Provider=SQLite;Data Source=" + FromUtf8(path) + u";Busy Timeout=" + FromUtf8(std::to_string(busy_timeout_ms));

  std::map<pid_t, int> children;  // pid -> read end of its pipe
  for (int p = 0; p < processes; ++p) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const Tally tally = WorkThreads(connection_string, p, threads, seconds);
      const ssize_t written = write(fds[1], &tally, sizeof tally);
      _exit(written == static_cast<ssize_t>(sizeof tally) ? 0 : 1);
    }
    close(fds[1]);
    children[pid] = fds[0];
  }
  // The log's largest size while the writers run (by stat: opening it would join the writers).
  off_t largest_log = 0;
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    struct stat info;
    if (::stat((path + "-wal").c_str(), &info) == 0 && info.st_size > largest_log) largest_log = info.st_size;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Tally total;
  for (const auto& [pid, fd] : children) {
    Tally tally;
    if (read(fd, &tally, sizeof tally) != static_cast<ssize_t>(sizeof tally)) {
      std::fprintf(stderr, "process %d reported nothing\n", static_cast<int>(pid));
    }
    close(fd);
    waitpid(pid, nullptr, 0);
    total.calls += tally.calls;
    total.failures += tally.failures;
    total.failures_after_timeout += tally.failures_after_timeout;
    if (tally.slowest_seconds > total.slowest_seconds) total.slowest_seconds = tally.slowest_seconds;
    if (total.first_failure[0] == '\0')
      std::memcpy(total.first_failure, tally.first_failure, sizeof tally.first_failure);
  }

  const long long orphan_locations = Count(
      path,
      "SELECT count(*) FROM location l WHERE NOT EXISTS (SELECT 1 FROM individual_loc x WHERE x.location_ref = "
      "l.location_ref) AND NOT EXISTS (SELECT 1 FROM organisation_loc x WHERE x.location_ref = l.location_ref) AND NOT "
      "EXISTS (SELECT 1 FROM contact_loc x WHERE x.location_ref = l.location_ref)");
  const long long orphan_individuals =
      Count(path,
            "SELECT count(*) FROM individual i WHERE NOT EXISTS (SELECT 1 FROM member m WHERE m.individual_ref = "
            "i.individual_ref)");
  std::printf("processes %d, threads %d each, seconds %.0f, busy timeout %d ms, database %s\n", processes, threads,
              seconds, busy_timeout_ms, path.c_str());
  std::printf("calls %ld (%.0f per second), failed %ld (%ld of them after the busy timeout), slowest %.2f s\n",
              total.calls, total.calls / seconds, total.failures, total.failures_after_timeout, total.slowest_seconds);
  if (total.failures > 0) std::printf("first failure: %s\n", total.first_failure);
  std::printf("locations without a link %lld, individuals without a member row %lld\n", orphan_locations,
              orphan_individuals);
  std::printf("largest write-ahead log %.1f MB\n", largest_log / 1e6);
  return 0;
}

}  // namespace
}  // namespace tarnbeck

int main(int argc, char** argv) {
  try {
    return tarnbeck::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "write_contention: %s\n", error.what());
    return 1;
  }
}
