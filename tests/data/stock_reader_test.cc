// A membership database is opened by other tools as well (backups, reports, an administrator's
// shell). Its text columns are ordered by the library's own collation, TB_NOCASE: a stock SQLite
// reader reads the rows but refuses to compare or check those columns, rather than searching an
// index in another order and answering wrongly. The library's check (CheckSqliteDatabase, behind
// `tarnbeck db check`) runs the engine's integrity check with the collation registered.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "data/connection.h"
#include "data/database_check.h"
#include "data/pool.h"
#include "support/data_test.h"
#include "support/query_rows.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

using testing::QueryRows;
using testing::Rows;

// Runs `sql` on a stock connection (no library collation or functions): the first column of each
// row, or "error: MESSAGE".
std::vector<std::string> Stock(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    if ((rc = sqlite3_step(stmt)) != SQLITE_ROW) break;
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
  }
  if (rc != SQLITE_DONE) rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  return rows;
}

class StockReaderTest : public testing::DataTest {
 protected:
  StockReaderTest() : DataTest(testing::WithDemo::kYes) {}
  void TearDown() override {
    ClearSessionPool();
    DataTest::TearDown();
  }
};

// After one organisation whose name folds outside ASCII, a stock reader refuses every use of the
// case-blind order, and still reads what needs no comparison.
TEST_F(StockReaderTest, RefusesTheCaseBlindColumnsInsteadOfAnsweringWrongly) {
  {
    Connection connection;
    connection.Open(db().ConnectionString());
    connection.Execute(u"INSERT INTO organisation (company_name) VALUES ('é')");
  }
  ClearSessionPool();
  const std::string path = db().path();
  const std::string refused = "error: no such collation sequence: TB_NOCASE";
  for (const char* sql : {"PRAGMA integrity_check",
                          "SELECT count(*) FROM organisation WHERE company_name = 'Fellgate Mapping Partnership'",
                          "SELECT count(*) FROM organisation WHERE company_name = 'é'",
                          "SELECT company_name FROM organisation ORDER BY company_name"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Stock(path, sql), std::vector<std::string>{refused});
  }
  EXPECT_EQ(Stock(path,
                  "SELECT company_name FROM organisation WHERE organisation_ref = (SELECT max(organisation_ref) "
                  "FROM organisation)"),
            std::vector<std::string>{"é"});

  // The library answers both look-ups, without regard to case, and finds the file sound.
  EXPECT_EQ(QueryRows(u"SELECT count(*) FROM organisation WHERE company_name = 'FELLGATE mapping partnership'",
                      db().ConnectionString()),
            (Rows{{"L:1"}}));
  EXPECT_EQ(QueryRows(u"SELECT count(*) FROM organisation WHERE company_name = 'É'", db().ConnectionString()),
            (Rows{{"L:1"}}));
  EXPECT_EQ(CheckSqliteDatabase(path), std::vector<std::string>{"ok"});
}

// An index built in an order other than the library's is reported by the library's check.
TEST_F(StockReaderTest, TheLibrarysCheckFindsAnIndexInAnotherOrder) {
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db().path().c_str(), &other), SQLITE_OK);
    // A tool with a collation of the same name that orders otherwise (by the bytes, backwards).
    sqlite3_create_collation(other, "TB_NOCASE", SQLITE_UTF8, nullptr,
                             [](void*, int n1, const void* a, int n2, const void* b) {
                               return -std::string_view(static_cast<const char*>(a), n1)
                                           .compare(std::string_view(static_cast<const char*>(b), n2));
                             });
    ASSERT_EQ(sqlite3_exec(other, "REINDEX ix_organisation_company_name", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
  }
  const std::vector<std::string> findings = CheckSqliteDatabase(db().path());
  ASSERT_FALSE(findings.empty());
  EXPECT_NE(findings, std::vector<std::string>{"ok"});
  for (const std::string& finding : findings) {
    EXPECT_NE(finding.find("ix_organisation_company_name"), std::string::npos) << finding;
  }
}

TEST(DatabaseCheckTest, AFileThatIsNoDatabaseCannotBeChecked) {
  testing::TempDir dir;
  const std::string missing = dir.File("missing.db");
  try {
    CheckSqliteDatabase(missing);
    ADD_FAILURE() << "a missing file was checked";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), -2147467259);
    EXPECT_EQ(ToUtf8(error.description()), "unable to open database file (" + missing + ")");
  }
}

}  // namespace
}  // namespace tarnbeck::data
