// A report store save is whole or absent: SaveReport and CreateNewPageInstance each run in one
// transaction, so a statement failing part-way (the failing VFS) or the process killed part-way
// (kill -9 of a child writer) leaves no page holding the values of two saves and no page with only
// some of its parameter links. Read back through SQLite directly, on the demo report 3 (eight
// parameter definitions; page 4 stores three of them).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/pool.h"
#include "frame/module_state.h"
#include "support/database_test.h"
#include "support/failing_vfs.h"
#include "support/test_database.h"
#include "tarnbeck/error.h"
#include "tarnbeck/report.h"
#include "tarnbeck/report_page_instance.h"
#include "tarnbeck/report_parameter.h"
#include "tarnbeck/report_parameter_set.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {
namespace {

constexpr int16_t kReport = 3;
constexpr int kDefinitions = 8;

// Page 4 as the demo stores it: its name and its three stored values.
constexpr const char* kDemoPageName = "Spring renewals";
constexpr int kDemoLinks = 3;

// A fresh copy of `seed` at `run`, no connection pooled, the thread's connection string on `run`.
void Prepare(const std::string& seed, const std::string& run) {
  data::ClearSessionPool();
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(run + suffix);
  std::filesystem::copy_file(seed, run);
  ResetModuleState();
  frame::CurrentModuleState().ConnectionString = u"Provider=SQLite;Data Source=" + FromUtf8(run);
}

// Report 3 loaded, with page 4's name and every one of its parameter values set to `text`.
void LoadAndChange(Report& report, const std::u16string& text) {
  report.LoadReport(kReport, u"demo", std::u16string());
  std::shared_ptr<ReportPageInstance> page = report.PageInstanceItem(Variant(u"4"));
  page->PutPageName(text);
  for (const std::shared_ptr<ReportParameter>& parameter : page->GetParameterSet()->parameters()) {
    parameter->PutParameterValue(Variant(text));
  }
}

// Every row of `sql` on the file at `path`, read by a connection of its own, each column as text.
std::vector<std::vector<std::string>> Read(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  UseLibraryFunctions(db);
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const unsigned char* text = sqlite3_column_text(statement, i);
      row.emplace_back(text == nullptr ? "NULL" : reinterpret_cast<const char*>(text));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// What is wrong with the pages of report 3 in the file at `path` ("" when each page is whole): page 4
// is as the demo stores it (three links), or each page has all eight links, and a page renamed by a
// save holds that save's text in every value.
std::string BrokenPages(const std::string& path) {
  std::string problems;
  const auto pages = Read(path,
                          "SELECT p.report_page_instance_ref, p.page_name, count(x.report_parameter_ref), "
                          "sum(r.parameter_value = p.page_name) FROM report_page_instance p LEFT JOIN "
                          "report_page_instance_parameter x ON x.report_page_instance_ref = p.report_page_instance_ref "
                          "LEFT JOIN report_parameter r ON r.report_parameter_ref = x.report_parameter_ref WHERE "
                          "p.report_ref = 3 GROUP BY p.report_page_instance_ref ORDER BY 1");
  for (const auto& page : pages) {
    const std::string& ref = page[0];
    const std::string& name = page[1];
    const int links = std::stoi(page[2]);
    const int matching = page[3] == "NULL" ? 0 : std::stoi(page[3]);
    bool whole = links == kDefinitions;  // a new page: all eight links
    if (ref == "4") {
      // As the demo stores it, or saved whole: eight values, each its new name when a save renamed it.
      whole = links == kDemoLinks ? name == kDemoPageName && matching == 0
                                  : links == kDefinitions && matching == (name == kDemoPageName ? 0 : kDefinitions);
    }
    if (!whole) {
      problems += "page " + ref + " \"" + name + "\": " + std::to_string(links) + " links, " +
                  std::to_string(matching) + " values of its own save; ";
    }
  }
  return problems;
}

struct Mode {
  const char* name;
  int rc;
  unsigned ops;
};

const Mode kModes[] = {
    {"every file call refused", SQLITE_IOERR, kAllOps},
    {"writes refused, disk full", SQLITE_FULL, OpBit(VfsOp::kWrite) | OpBit(VfsOp::kSync)},
    {"the commit's sync fails", SQLITE_IOERR_FSYNC, OpBit(VfsOp::kSync)},
};

class ReportSaveWhole : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = std::make_unique<TestDatabase>(WithDemo::kYes);
    seed_ = database_->dir().File("seed.db");
    run_ = database_->dir().File("run.db");
    database_->Exec("VACUUM INTO '" + seed_ + "'");
  }
  void TearDown() override {
    data::ClearSessionPool();
    ResetModuleState();
  }

  // Runs `member` once cleanly and then once for each of its statements failing in each mode, and
  // checks the pages after every run. `prepare` runs before the statements are counted.
  void Sweep(const std::function<void(Report&)>& prepare, const std::function<void(Report&)>& member) {
    FailingVfs vfs;
    Prepare(seed_, run_);
    int statements = 0;
    {
      Report report;
      prepare(report);
      vfs.ResetCounts();
      member(report);
      statements = vfs.Statements();
    }
    ASSERT_GT(statements, 1);
    ASSERT_EQ(BrokenPages(run_), "") << "after the clean run";
    int failed_runs = 0;
    for (const Mode& mode : kModes) {
      SCOPED_TRACE(mode.name);
      for (int n = 1; n <= statements; ++n) {
        SCOPED_TRACE("statement " + std::to_string(n));
        Prepare(seed_, run_);
        Report report;
        prepare(report);
        vfs.ResetCounts();
        vfs.FailStatement(n, mode.rc, mode.ops);
        bool raised = false;
        try {
          member(report);
        } catch (const Error&) {
          raised = true;
        }
        const int injected = vfs.Injected();
        vfs.Heal();
        data::ClearSessionPool();
        if (injected > 0) {
          ++failed_runs;
          EXPECT_TRUE(raised) << "a failed statement must reach the host";
        }
        EXPECT_EQ(BrokenPages(run_), "");
      }
    }
    EXPECT_GT(failed_runs, 0) << "the faults must have fired";
  }

  std::unique_ptr<TestDatabase> database_;
  std::string seed_;
  std::string run_;
};

TEST_F(ReportSaveWhole, SaveReportFailingPartWayLeavesNoPageWithTwoSaves) {
  Sweep([](Report& report) { LoadAndChange(report, u"Second save"); }, [](Report& report) { report.SaveReport(); });
}

TEST_F(ReportSaveWhole, CreateNewPageInstanceFailingPartWayLeavesNoPartLinkedPage) {
  Sweep([](Report&) {},
        [](Report& report) { report.CreateNewPageInstance(kReport, u"Autumn renewals", u"demo", std::u16string()); });
}

// A child process saves and creates pages in a loop until it is killed at a random moment; after
// each of the kills, on the same file, every page is whole. Bounded: ten kills.
TEST_F(ReportSaveWhole, KilledWriterLeavesEveryPageWhole) {
  data::ClearSessionPool();
  const std::u16string connection = u"Provider=SQLite;Data Source=" + FromUtf8(database_->path());
  std::mt19937 random(20261231);
  constexpr int kKills = 10;
  int completed = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill + 1));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      ResetModuleState();
      frame::CurrentModuleState().ConnectionString = connection;
      for (int round = 0;; ++round) {
        try {
          Report report;
          const std::u16string text =
              u"Save " + FromUtf8(std::to_string(kill)) + u"." + FromUtf8(std::to_string(round));
          if (round % 2 == 1) {
            report.CreateNewPageInstance(kReport, text, u"demo", std::u16string());
          } else {
            LoadAndChange(report, text);
            report.SaveReport();
          }
        } catch (const Error&) {
          ::_exit(2);
        }
        const char done = 1;
        if (::write(ready[1], &done, 1) != 1) ::_exit(3);
      }
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1) << "the child finished no save";
    // Kill within the next few saves, at a moment that falls anywhere inside one.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 300000)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own, status " << status;
    ++completed;
    EXPECT_EQ(BrokenPages(database_->path()), "");
  }
  EXPECT_EQ(completed, kKills);
}

}  // namespace
}  // namespace tarnbeck::testing
