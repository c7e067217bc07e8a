/*
 * Runs a member once undisturbed, then again for each of its statements and failure modes with
 * file operations refused during that statement, and checks the outcome and the stored rows
 * against what the member's rule predicts. The clean run has to come first, because it supplies
 * the statement texts, the snapshot before each statement and the final rows that the later runs
 * are judged by. Every run starts from a new copy of one seed file, with the connection pool and
 * the thread's module state reset, since both outlive a call. The small helpers in the middle are
 * the building blocks from which the members' rules are made.
 */
#include "faults/fault_sweep.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "data/connection.h"
#include "data/data_errors.h"
#include "data/pool.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "support/database_test.h"
#include "support/failing_vfs.h"
#include "support/query_rows.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {
namespace {

// Every table's rows (each row's values joined, the rows sorted): what the file holds.
using Snapshot = std::map<std::string, std::vector<std::string>>;

// The table names are collected and their statement finalized before any table is read, so only
// one statement of the snapshot is open at a time.
Snapshot Snap(sqlite3* db) {
  Snapshot out;
  std::vector<std::string> tables;
  sqlite3_stmt* list = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &list, nullptr);
  while (list != nullptr && sqlite3_step(list) == SQLITE_ROW) {
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
  }
  sqlite3_finalize(list);
  for (const std::string& table : tables) {
    // Indexing creates the entry before any row is read, so an empty table is present with no rows
    // and differs from a table that does not exist.
    std::vector<std::string>& rows = out[table];
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "SELECT * FROM \"" + table + "\"";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
      continue;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        // SQLite returns a null pointer for an SQL NULL, which cannot be appended to a string. A
        // row holding 7 and NULL becomes "7|NULL|".
        const unsigned char* text = sqlite3_column_text(stmt, i);
        row += text ? reinterpret_cast<const char*>(text) : "NULL";
        row += '|';
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    // A SELECT without ORDER BY promises no order, so unsorted rows could make equal tables
    // compare as different.
    std::sort(rows.begin(), rows.end());
  }
  return out;
}

// What the file holds, read through a connection of its own.
Snapshot Snap(const std::string& path, const char* vfs) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, vfs) != SQLITE_OK) {
    ADD_FAILURE() << "cannot read " << path << ": " << sqlite3_errmsg(db);
    // SQLite usually hands back a handle even when opening fails; it carries the message read
    // above and still has to be closed.
    sqlite3_close_v2(db);
    return {};
  }
  Snapshot out = Snap(db);
  sqlite3_close_v2(db);
  return out;
}

// The tables in which `got` differs from `want`, with their rows, for a failure message.
std::string Difference(const Snapshot& want, const Snapshot& got) {
  std::ostringstream out;
  for (const auto& [table, rows] : want) {
    auto it = got.find(table);
    if (it == got.end() || it->second != rows) {
      out << table << ": expected\n";
      for (const std::string& row : rows) out << "  " << row << '\n';
      out << "got\n";
      if (it != got.end()) {
        for (const std::string& row : it->second) out << "  " << row << '\n';
      }
    }
  }
  return out.str();
}

// One way of failing a statement: file operations whose bits are in `ops` are refused with `rc`.
// `message` does not cause anything; it goes into the error the sweep expects, so it must match
// the engine's wording for `rc`.
struct Mode {
  const char* name;
  int rc;
  unsigned ops;
  const char* message;  // the engine's message for it
  bool writes_only;     // fails only statements that write: a SELECT is not run with it
};

const Mode kModes[] = {
    {"every file call refused", SQLITE_IOERR, kAllOps, "disk I/O error", false},
    {"writes refused, disk full", SQLITE_FULL, OpBit(VfsOp::kWrite) | OpBit(VfsOp::kSync), "database or disk is full",
     true},
    {"the commit's sync fails", SQLITE_IOERR_FSYNC, OpBit(VfsOp::kSync), "disk I/O error", true},
};

// A fresh copy of the seeded file at `run`, no connection pooled, the thread's state as new.
void Prepare(const std::string& seed, const std::string& run, bool trapping, Transport transport) {
  // The pool is emptied first because a pooled connection would still have the previous run's file
  // open. The side files go as well, since SQLite could replay a leftover -wal into the new copy,
  // and copy_file fails if its target exists.
  data::ClearSessionPool();
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(run + suffix);
  std::filesystem::copy_file(seed, run);
  ResetModuleState();
  frame::ModuleState& state = frame::CurrentModuleState();
  state.ConnectionString = transport == Transport::kOdbc ? u"Driver=SQLite3;Database=" + FromUtf8(run)
                                                         : u"Provider=SQLite;Data Source=" + FromUtf8(run);
  state.SysDebug = trapping;
}

// Only Error becomes an outcome to compare; any other exception passes through and ends the test.
Outcome RunCall(const MemberCase& member) {
  try {
    return member.call();
  } catch (const Error& error) {
    Outcome out;
    out.error = error;
    return out;
  }
}

// Expected and actual outcomes are compared through this text, so a field left out here is not
// compared by it. That is why LastSql has a check of its own in SweepMember.
std::string Describe(const Outcome& outcome) {
  std::ostringstream out;
  if (outcome.error) {
    out << "error " << outcome.error->number() << " \"" << ToUtf8(outcome.error->description()) << "\" from "
        << ToUtf8(outcome.error->source());
  } else {
    out << "result " << outcome.result << ", LastError \"" << outcome.last_error << "\"";
  }
  return out.str();
}

}  // namespace

std::string TaggedResult(const Variant& value) { return Tagged(value); }

std::string OdbcUnavailable() {
  // The static makes the probe run once per process; later calls return the stored reason, which
  // is empty when the driver could be opened.
  static const std::string reason = [] {
    TestDatabase probe;
    try {
      data::Connection connection;
      connection.Open(u"Driver=SQLite3;Database=" + FromUtf8(probe.path()));
      connection.Close();
    } catch (const Error& error) {
      return "the SQLite ODBC driver is not installed (libsqliteodbc): " + ToUtf8(error.description());
    }
    return std::string();
  }();
  return reason;
}

// Everything is captured by value because the returned call is run many times, long after the
// arguments here are gone. Each run creates its own object and copies the arguments into `slots`,
// so nothing a run changes reaches the next one. LastError and LastSql are read from that same
// object, and only if the member returned: a raised error skips them.
std::function<Outcome()> Calling(std::u16string identifier, std::u16string member, std::vector<Variant> args,
                                 bool has_last_error, std::function<void(const std::shared_ptr<Object>&)> prepare) {
  return [identifier, member, args, has_last_error, prepare] {
    std::shared_ptr<Object> object = CreateObject(identifier);
    if (prepare) prepare(object);
    std::vector<Variant> slots = args;
    Outcome out;
    out.result = Tagged(CallByName(object, member, CallKind::kMethod, slots));
    if (has_last_error) {
      std::vector<Variant> none;
      out.last_error = ToUtf8(CallByName(object, u"LastError", CallKind::kPropertyGet, none).string());
      out.last_sql = ToUtf8(CallByName(object, u"LastSql", CallKind::kPropertyGet, none).string());
    }
    return out;
  };
}

Outcome Raises(const Error& error) {
  Outcome out;
  out.error = error;
  return out;
}

// The error is expected to reach the caller whether SysDebug is on or off, since `trapping` is not
// looked at.
Outcome NeverTraps(const Failure& failure) { return Raises(failure.error); }

// `failed` is the tagged failure value, such as "L:0" or "B:False". Without a `last_sql` function
// the outcome's LastSql stays unset, and the sweep then does not check it.
FaultRule TrapsNumbered(std::string failed, std::function<std::string(const Failure&)> last_sql) {
  return [failed, last_sql](const Failure& failure) {
    if (!failure.trapping) return Raises(failure.error);
    Outcome out;
    out.result = failed;
    out.last_error = NumberedReport(failure.error);
    if (last_sql) out.last_sql = last_sql(failure);
    return out;
  };
}

// Error -2147217900 with the description "refused" gives "-2147217900: refused".
std::string NumberedReport(const Error& error) {
  return std::to_string(error.number()) + ": " + ToUtf8(error.description());
}

std::string StepReport(const Error& error, const std::string& step) {
  return "Description: " + ToUtf8(error.description()) + "<br>Source: " + ToUtf8(error.source()) + "<br>Step: " + step;
}

bool Starts(const Failure& failure, const std::string& prefix) { return failure.sql.rfind(prefix, 0) == 0; }

// The failing statement comes last, at index `number - 1`, because statement numbers start at 1.
std::vector<std::string> UpToFailure(const Failure& failure) {
  std::vector<std::string> texts = failure.before;
  texts.push_back(failure.sql);
  return texts;
}

// The index returned counts from the start of `texts`, not from `from`, so a caller can continue
// with the result plus one. A start past the end gives -1, and a negative one is taken as 0.
int FindFrom(const std::vector<std::string>& texts, int from, const std::string& prefix) {
  for (int i = std::max(from, 0); i < static_cast<int>(texts.size()); ++i) {
    if (texts[i].rfind(prefix, 0) == 0) return i;
  }
  return -1;
}

// The last matching statement decides, whatever the order of `marks`, and the failing statement
// itself counts. With kInsertSteps, a failure at "SELECT count(*) FROM member" gives "5", while a
// failure before any mark gives `start`.
std::string StepAt(const Failure& failure, const std::vector<StepMark>& marks, const std::string& start) {
  std::string step = start;
  const std::vector<std::string> texts = UpToFailure(failure);
  for (const std::string& text : texts) {
    for (const StepMark& mark : marks) {
      if (text.rfind(mark.prefix, 0) == 0) step = mark.step;
    }
  }
  return step;
}

// Sweeps with SysDebug off and then on, each time with its own clean run, because the setting may
// change which statements run as well as how a failure is reported.
void SweepMember(const MemberCase& member) {
  SCOPED_TRACE(member.name);
  TestDatabase database(member.demo);
  if (!member.seed.empty()) database.Exec(member.seed);
  const std::string seed = database.dir().File("seed.db");
  const std::string run = database.dir().File("run.db");
  // VACUUM INTO writes the whole database as one self-contained file, so Prepare can copy it
  // without any side files.
  database.Exec("VACUUM INTO '" + seed + "'");

  FailingVfs vfs;
  // Stored rows are compared between runs, so a member that stores the current time must get the
  // same time in each of them.
  vfs.FreezeClock();
  for (bool trapping : {false, true}) {
    if (trapping && !member.reads_sys_debug) break;
    SCOPED_TRACE(trapping ? "SysDebug on" : "SysDebug off");
    // The clean run: its statements, and what the file held before each.
    Prepare(seed, run, trapping, member.transport);
    // Counting restarts for every run so that number n means the same statement in the clean run
    // and in the failing one.
    vfs.ResetCounts();
    std::vector<Snapshot> before;
    // Read through the statement's own connection: inside a member's write lock the statements
    // before it have not been committed yet.
    vfs.OnStatement([&](int, const std::string&, sqlite3* connection) { before.push_back(Snap(connection)); });
    const Outcome clean = RunCall(member);
    // The hook is removed before the failing runs, which must not add to `before`: its entry i
    // belongs to texts[i].
    vfs.OnStatement(nullptr);
    const std::vector<std::string> texts = vfs.StatementTexts();
    const Snapshot clean_after = Snap(run, vfs.BaseName());
    ASSERT_FALSE(clean.error) << "the clean run failed: " << Describe(clean);
    ASSERT_FALSE(texts.empty()) << "the member ran no statement";

    std::string summary = member.name + (trapping ? " (SysDebug on): " : " (SysDebug off): ") +
                          std::to_string(texts.size()) + " statements";
    for (const Mode& mode : kModes) {
      SCOPED_TRACE(mode.name);
      int failed = 0;
      for (int n = 1; n <= static_cast<int>(texts.size()); ++n) {
        if (mode.writes_only && texts[n - 1].rfind("SELECT", 0) == 0) continue;
        SCOPED_TRACE("statement " + std::to_string(n) + ": " + texts[n - 1]);
        Prepare(seed, run, trapping, member.transport);
        vfs.ResetCounts();
        vfs.FailStatement(n, mode.rc, mode.ops);
        const Outcome got = RunCall(member);
        // The count is taken before the fault is lifted, and the fault is lifted before the
        // snapshot and the follow-up lookup, which need working files.
        const int injected = vfs.Injected();
        vfs.Heal();
        if (injected > 0) ++failed;
        const Snapshot after = Snap(run, vfs.BaseName());

        Outcome want;
        Snapshot want_after;
        if (injected == 0) {  // the statement touched no file: the run is a clean one
          want = clean;
          want_after = clean_after;
        } else {
          Failure failure;
          failure.number = n;
          failure.sql = texts[n - 1];
          failure.before.assign(texts.begin(), texts.begin() + (n - 1));
          // The low byte of an extended code is its primary code: SQLITE_IOERR_FSYNC is 1034, and
          // 1034 & 0xFF is 10, so the text is "[SQLite]disk I/O error (10) (SQLSTATE HY000)".
          if (member.transport == Transport::kOdbc) {
            // The driver's diagnostic (with the engine's primary code), through the ODBC provider; the
            // driver takes a failure of its own set-up statements as the failure of the statement it
            // was opened for.
            failure.error = Error(data::dberr::kCommandFailed,
                                  FromUtf8(std::string("[SQLite]") + mode.message + " (" +
                                           std::to_string(mode.rc & 0xFF) + ") (SQLSTATE HY000)"),
                                  std::u16string(data::kOdbcSource));
          } else {
            // The provider's own set-up statements are the opening of the connection (not the text
            // cache's look at data_version, a statement of the step).
            const bool opening = (failure.sql.rfind("PRAGMA", 0) == 0 && failure.sql != "PRAGMA data_version") ||
                                 failure.sql == "SELECT count(*) FROM sqlite_master";
            failure.error = Error(opening ? data::dberr::kConnectionFailed : data::dberr::kCommandFailed,
                                  FromUtf8(mode.message), std::u16string(data::kSqliteSource));
          }
          failure.trapping = trapping;
          failure.clean = clean;
          want = member.rule(failure);
          // Inside the member's write lock (an immediate transaction on the embedded engine) a
          // failure leaves nothing of the member: the database is as before the lock was taken.
          const auto lock = std::find(texts.begin(), texts.begin() + (n - 1), "BEGIN IMMEDIATE");
          // Only statements before the failing one are searched, so a refused BEGIN IMMEDIATE does
          // not count as a lock taken. If the lock is statement 3 and statement 5 fails, the file
          // must match before[2], not before[4].
          if (lock != texts.begin() + (n - 1)) {
            want_after = before[lock - texts.begin()];
          } else {
            // With no lock taken, the work of the earlier statements stands. A rule sets `goes_on`
            // when the member carries on past the failure and still stores all that a clean run
            // does.
            want_after = want.goes_on ? clean_after : before[n - 1];
          }
        }
        EXPECT_EQ(Describe(got), Describe(want));
        if (want.last_sql) {
          EXPECT_EQ(got.last_sql.value_or("(none)"), *want.last_sql) << "LastSql";
        }
        if (want.error && got.error) {
          EXPECT_EQ(ToUtf8(got.error->source()), ToUtf8(want.error->source()));
        }
        EXPECT_TRUE(after == want_after) << Difference(want_after, after);
        // The thread's next step works on what the pool kept.
        try {
          // The value read does not matter; the check is that a failed statement leaves no
          // connection behind that makes the next lookup raise.
          frame::LookupValue(u"SELECT count(*) FROM web_config", u"");
        } catch (const Error& error) {
          ADD_FAILURE() << "the next step failed: " << ToUtf8(error.description());
        }
      }
      summary += std::string("; ") + std::to_string(failed) + " failed with " + mode.name;
      // Every statement that reads or writes the file can be refused: a sweep that failed none of
      // them tested nothing.
      if (mode.ops == kAllOps) {
        // The other modes are exempt because a member that only reads has nothing for them to
        // refuse.
        EXPECT_GT(failed, 0) << "no statement of the member could be failed";
      }
    }
    std::printf("%s\n", summary.c_str());
    if (std::getenv("TARNBECK_FAULTS_VERBOSE") != nullptr) {
      for (size_t i = 0; i < texts.size(); ++i) std::printf("  %zu: %s\n", i + 1, texts[i].c_str());
    }
  }
  // `vfs` and `database` are destroyed on return, so no pooled connection may still have the run
  // file open by then.
  data::ClearSessionPool();
  ResetModuleState();
}

}  // namespace tarnbeck::testing
