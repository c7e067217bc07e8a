// The ODBC provider through a real driver: Debian's SQLite ODBC driver (registered as "SQLite3"),
// since no SQL Server runs here. Each test opens a fresh database file through the driver.
#include "data/odbc_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/connection_string.h"
#include "data/data_errors.h"
#include "data/database_init.h"
#include "data/pool.h"
#include "data/recordset.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "tarnbeck/date.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

using ::testing::HasSubstr;

// Each test gets its own fixture object and with it its own directory, so tables made in one test
// are not seen by the next. Most tests open a session directly, run SQL on it, drain the cursor
// with Rows and compare the values by type with ExpectSame; failures are captured with ErrorOf and
// checked field by field. Only the pool test goes through Connection.
class OdbcSessionTest : public ::testing::Test {
 protected:
  // The text is the same on every call within a test, so sessions opened one after another reach
  // the same file, and the pool test can use it again to look up its idle session.
  std::u16string ConnectionText() const { return u"Driver=SQLite3;Database=" + FromUtf8(dir_.File("odbc.db")); }
  // This goes straight to the ODBC provider without the pool: each call makes a session that the
  // caller owns.
  std::unique_ptr<Session> Open() { return OpenOdbcSession(ConnectionString::Parse(ConnectionText())); }

  // Every row of `cursor` (null: none), each value with its type, for whole-result comparisons.
  static std::vector<std::vector<Variant>> Rows(std::unique_ptr<Cursor> cursor) {
    std::vector<std::vector<Variant>> rows;
    // A null cursor and a SELECT without rows both come out as an empty vector here. A test that
    // has to tell them apart must look at the cursor itself before handing it over.
    if (!cursor) return rows;
    // A new cursor already stands on its first row, so the end is tested before the first Next;
    // calling Next first would lose a row.
    for (; !cursor->AtEnd(); cursor->Next()) {
      std::vector<Variant> row;
      for (int i = 0; i < cursor->ColumnCount(); ++i) row.push_back(cursor->Value(i));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // Catches only the library's Error and returns a copy. Any other exception passes through to
  // gtest, which reports it as a failure of the test.
  static Error ErrorOf(const std::function<void()>& body) {
    try {
      body();
    } catch (const Error& error) {
      return error;
    }
    // ASSERT and FAIL cannot be used in a function that returns a value, so the failure is
    // recorded here and an Error numbered 0 lets the caller's checks run on.
    ADD_FAILURE() << "no error raised";
    return Error(0, u"", u"");
  }

  testing::TempDir dir_;
  testing::LibraryCollationEverywhere collation_;  // the driver reads the text columns as the library does
};

// Compares type and value.
void ExpectSame(const Variant& actual, const Variant& expected) {
  // On a mismatch ASSERT_EQ leaves this helper, so the accessors below are called only on a value
  // of the matching type. It does not end the calling test, which goes on to its next value.
  ASSERT_EQ(actual.type(), expected.type())
      << ToUtf8(TypeName(actual.type())) << " vs " << ToUtf8(TypeName(expected.type()));
  switch (expected.type()) {
    // Nulls carry no value, so the equal type already checked is the whole comparison.
    case VarType::kNull:
      break;
    case VarType::kString:
      EXPECT_EQ(ToUtf8(actual.string()), ToUtf8(expected.string()));
      break;
    case VarType::kBoolean:
      EXPECT_EQ(actual.boolean(), expected.boolean());
      break;
    case VarType::kByte:
      EXPECT_EQ(actual.byte(), expected.byte());
      break;
    case VarType::kInteger:
      EXPECT_EQ(actual.integer(), expected.integer());
      break;
    case VarType::kLong:
      EXPECT_EQ(actual.long_value(), expected.long_value());
      break;
    case VarType::kDouble:
    // Dates are compared through their double value, with the few units in the last place that
    // EXPECT_DOUBLE_EQ tolerates.
    case VarType::kDate:
      EXPECT_DOUBLE_EQ(actual.double_value(), expected.double_value());
      break;
    // A type without a case fails instead of passing with its value uncompared; a test that
    // expects a new type needs a case added above.
    default:
      FAIL() << "unexpected type";
  }
}

TEST_F(OdbcSessionTest, ColumnsComeBackTypedByTheirDeclaredType) {
  auto session = Open();
  EXPECT_EQ(session->Source(), kOdbcSource);
  EXPECT_EQ(session->Run(u"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, n int, s smallint, b tinyint, "
                         u"f bit, d datetime, r float, v varchar(50))"),
            nullptr);
  // The values are picked to show the width of each type: -70000 does not fit in 16 bits, and 200
  // does not fit in a signed byte, so a tinyint read as signed would come back as -56.
  EXPECT_EQ(session->Run(u"INSERT INTO t (n, s, b, f, d, r, v) VALUES (-70000, 12, 200, 1, '2024-01-31 13:45:10', "
                         u"2.5, 'h\u00e9\u20ac \u6f22')"),
            nullptr);
  // Only n is named, so id is numbered by the table and the other columns are left NULL as well.
  session->Run(u"INSERT INTO t (n) VALUES (NULL)");
  auto cursor = session->Run(u"SELECT id, n, s, b, f, d, r, v FROM t ORDER BY id");
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(cursor->ColumnCount(), 8);
  EXPECT_EQ(cursor->ColumnName(0), u"id");
  EXPECT_EQ(cursor->ColumnName(7), u"v");
  auto rows = Rows(std::move(cursor));
  ASSERT_EQ(rows.size(), 2u);
  // The C++ type of each literal chooses the Variant type expected: int32_t for int, int16_t for
  // smallint, uint8_t for tinyint. A plain int for all of them would fail the type check in
  // ExpectSame.
  const std::vector<Variant> first = {Variant(int32_t{1}),  Variant(int32_t{-70000}),
                                      Variant(int16_t{12}), Variant(uint8_t{200}),
                                      Variant(true),        Variant(MakeDate(2024, 1, 31, 13, 45, 10)),
                                      Variant(2.5),         Variant(u"h\u00e9\u20ac \u6f22")};
  for (size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSame(rows[0][i], first[i]);
  }
  // Starts at 1 because column 0 is the id, which is filled in even for the row of nulls.
  for (size_t i = 1; i < rows[1].size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSame(rows[1][i], Variant::Null());
  }
}

TEST_F(OdbcSessionTest, LongTextIsReadWholeAcrossPieces) {
  auto session = Open();
  session->Run(u"CREATE TABLE t (v varchar(20000))");
  std::u16string text;
  // The 3000 turns add 1500 times "ab" and 1500 times the euro sign: 4500 characters, or 7500
  // bytes in UTF-8. The repeating unit is five bytes long, so cuts at different offsets can fall
  // inside a character.
  for (int i = 0; i < 3000; ++i) text += i % 2 ? u"\u20ac" : u"ab";  // three-byte characters across piece ends
  session->Run(u"INSERT INTO t (v) VALUES ('" + text + u"')");
  auto rows = Rows(session->Run(u"SELECT v FROM t"));
  ASSERT_EQ(rows.size(), 1u);
  // Compared with EXPECT_TRUE so that a failure prints the length received rather than two texts
  // of 4500 characters.
  EXPECT_TRUE(rows[0][0].string() == text) << rows[0][0].string().size() << " characters";
}

TEST_F(OdbcSessionTest, BatchRunsStatementByStatementAndKeepsTheLastRows) {
  auto session = Open();
  // Two semicolons here must not split the batch: the one in 'a;b' and the one in the closing
  // comment. The count(*) also gives a row, but the later SELECT replaces it; its single column
  // would not satisfy the checks of two columns below.
  auto rows = Rows(session->Run(
      u"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, v varchar(20));\r\n"
      u"INSERT INTO t (v) VALUES ('a;b');\r\nSELECT count(*) AS c FROM t;\r\nSELECT id, v FROM t; -- done;"));
  ASSERT_EQ(rows.size(), 1u);
  ExpectSame(rows[0][0], Variant(int32_t{1}));
  ExpectSame(rows[0][1], Variant(u"a;b"));

  // A SELECT without rows still gives its columns; statements without rows give none.
  auto empty = session->Run(u"SELECT id FROM t WHERE id = 99");
  // Non-null with AtEnd true is how a query that found nothing differs from a statement that has
  // no result set, which gives nullptr as in the UPDATE and DELETE below.
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->AtEnd());
  EXPECT_EQ(empty->ColumnName(0), u"id");
  EXPECT_EQ(session->Run(u"UPDATE t SET v = 'x' WHERE id = 99; DELETE FROM t WHERE id = 99"), nullptr);
  // Pieces with only blanks or comments are no statements, so a batch made of them succeeds with
  // no cursor instead of raising an error.
  EXPECT_EQ(session->Run(u"  ;\r\n-- nothing\r\n"), nullptr);
}

TEST_F(OdbcSessionTest, FailingStatementRaisesTheDriverDiagnosticAndStopsTheBatch) {
  auto session = Open();
  // NOT NULL on v is what makes the second INSERT of the last case fail.
  session->Run(u"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, v varchar(20) NOT NULL)");
  struct Case {
    const char16_t* sql;
    int32_t number;
    const char16_t* description;
  };
  const Case cases[] = {
      {u"SELEC 1", dberr::kCommandFailed, u"[SQLite]near \"SELEC\": syntax error (1) (SQLSTATE HY000)"},
      {u"SELECT * FROM missing", dberr::kCommandFailed, u"[SQLite]no such table: missing (1) (SQLSTATE HY000)"},
      {u"INSERT INTO t (v) VALUES ('kept'); INSERT INTO t (v) VALUES (NULL); INSERT INTO t (v) VALUES ('never')",
       dberr::kCommandFailed, u"[SQLite]NOT NULL constraint failed: t.v (19) (SQLSTATE HY000)"},
  };
  // The order matters little to the first two cases, which store nothing; the row counted after
  // the loop comes from the third case alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.sql));
    Error error = ErrorOf([&] { session->Run(c.sql); });
    EXPECT_EQ(error.number(), c.number);
    EXPECT_EQ(ToUtf8(error.source()), ToUtf8(kOdbcSource));
    EXPECT_EQ(ToUtf8(error.description()), ToUtf8(c.description));
  }
  // The statement before the failing one kept its effect, the one after it never ran.
  auto rows = Rows(session->Run(u"SELECT v FROM t ORDER BY id"));
  ASSERT_EQ(rows.size(), 1u);
  ExpectSame(rows[0][0], Variant(u"kept"));
  // A failed statement does not spoil the session.
  EXPECT_TRUE(session->Reset());
  EXPECT_TRUE(session->StillValid());
}

TEST_F(OdbcSessionTest, ParametersBindByPositionAndType) {
  auto session = Open();
  session->Run(
      u"CREATE TABLE p (id INTEGER PRIMARY KEY AUTOINCREMENT, i int, b bit, s varchar(255), d datetime, "
      u"r float, t varchar(255))");
  struct Case {
    const char* label;
    std::vector<ProcedureParameter> parameters;
    std::vector<Variant> stored;  // i, b, s, d, r, t
  };
  // Every parameter is an input named x. The shared name does no harm because values are matched
  // to the question marks by their order.
  auto param = [](int32_t type, int32_t size, Variant value) {
    return ProcedureParameter{u"x", type, kParamInput, size, std::move(value)};
  };
  const Variant null = Variant::Null();
  // Each case lists six parameters in the order i, b, s, d, r, t and what the columns must then
  // hold. In the second, size 5 cuts "abcdefgh" to "abcde", while size 0 in the first leaves "x"
  // whole. The date and the 3 are sent as text and come back as a date and 3.0 because the columns
  // are declared datetime and float. An empty string stays an empty string; an empty Variant is
  // stored as NULL.
  std::vector<Case> cases = {
      {"typed values",
       {param(kParamInteger, 4, Variant(int32_t{42})), param(kParamBoolean, 0, Variant(true)),
        param(kParamVarChar, 255, Variant(u"O'Neil \u20ac")), param(7, 0, Variant(MakeDate(2023, 5, 6, 7, 8, 9))),
        param(5, 0, Variant(0.25)), param(kParamVarChar, 0, Variant(u"x"))},
       {Variant(int32_t{42}), Variant(true), Variant(u"O'Neil \u20ac"), Variant(MakeDate(2023, 5, 6, 7, 8, 9)),
        Variant(0.25), Variant(u"x")}},
      {"converted to the parameter's type, text cut to its size",
       {param(kParamInteger, 4, Variant(u"17")), param(kParamBoolean, 0, Variant(int32_t{0})),
        param(kParamVarChar, 5, Variant(u"abcdefgh")), param(kParamVarChar, 255, Variant(u"2024-02-29")),
        param(kParamVarChar, 255, Variant(int32_t{3})), param(kParamVarChar, 255, Variant(u""))},
       {Variant(int32_t{17}), Variant(false), Variant(u"abcde"), Variant(MakeDate(2024, 2, 29)), Variant(3.0),
        Variant(u"")}},
      {"empty and null as NULL",
       {param(kParamInteger, 4, Variant()), param(kParamBoolean, 0, null), param(kParamVarChar, 255, null),
        param(7, 0, Variant()), param(5, 0, null), param(kParamVarChar, 255, Variant())},
       {null, null, null, null, null, null}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Emptied first so that the single row read back belongs to this case.
    session->Run(u"DELETE FROM p");
    EXPECT_EQ(RunOdbcStatement(*session, u"INSERT INTO p (i, b, s, d, r, t) VALUES (?, ?, ?, ?, ?, ?)", c.parameters),
              nullptr);
    auto rows = Rows(session->Run(u"SELECT i, b, s, d, r, t FROM p"));
    ASSERT_EQ(rows.size(), 1u);
    for (size_t i = 0; i < c.stored.size(); ++i) {
      SCOPED_TRACE(i);
      ExpectSame(rows[0][i], c.stored[i]);
    }
  }

  // Parameters in a query, and a value that does not convert: nothing is run.
  std::vector<ProcedureParameter> lookup = {param(kParamVarChar, 255, Variant(u"o'neil \u20ac"))};
  session->Run(u"INSERT INTO p (s) VALUES ('O''Neil \u20ac')");
  // The bound text holds a bare apostrophe, which the literal above has to double, and differs
  // from the stored name in case, which LIKE ignores. The row left by the last case has a NULL in
  // s and does not match, so the count is 1.
  auto found = Rows(RunOdbcStatement(*session, u"SELECT count(*) FROM p WHERE s LIKE ?", lookup));
  ASSERT_EQ(found.size(), 1u);
  ExpectSame(found[0][0], Variant(int32_t{1}));
  std::vector<ProcedureParameter> wrong = {param(kParamInteger, 4, Variant(u"twelve"))};
  Error error = ErrorOf([&] { RunOdbcStatement(*session, u"INSERT INTO p (i) VALUES (?)", wrong); });
  // The number is kWrongType, not the kCommandFailed of a driver diagnostic: the conversion of
  // "twelve" is refused before execution.
  EXPECT_EQ(error.number(), dberr::kWrongType);
  // Both rows left in the table have a NULL in i, so a count of 0 shows that the refused insert
  // stored nothing.
  EXPECT_EQ(Rows(session->Run(u"SELECT count(*) FROM p WHERE i IS NOT NULL"))[0][0].long_value(), 0);
}

TEST_F(OdbcSessionTest, CallUsesTheCallEscape) {
  struct Case {
    std::vector<ProcedureParameter> parameters;
    const char16_t* text;
  };
  const ProcedureParameter ret{u"ReturnID", kParamInteger, kParamReturnValue, 0, Variant()};
  const ProcedureParameter in{u"ReportRef", kParamInteger, kParamInput, 4, Variant(int32_t{1})};
  // The return value becomes the leading "? =" wherever it stands in the list, as {in, ret} shows,
  // and is not counted among the arguments. With no arguments left the parentheses are dropped
  // too.
  const Case cases[] = {
      {{}, u"{call usp_x}"},
      {{in}, u"{call usp_x(?)}"},
      {{ret}, u"{? = call usp_x}"},
      {{ret, in, in}, u"{? = call usp_x(?, ?)}"},
      {{in, ret}, u"{? = call usp_x(?)}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf8(OdbcCallText(u"usp_x", c.parameters)), ToUtf8(c.text));
  }
  // The SQLite driver knows no procedures: the call fails with its diagnostic.
  auto session = Open();
  std::vector<ProcedureParameter> parameters = {ret, in};
  Error error = ErrorOf([&] { session->Call(u"usp_getnextPageInstanceRefFromReportRef", parameters); });
  EXPECT_EQ(error.number(), dberr::kCommandFailed);
  EXPECT_EQ(ToUtf8(error.description()), "[SQLite]near \"=\": syntax error (1) (SQLSTATE HY000)");
}

TEST(OdbcBatchSplitTest, SplitsAtSemicolonsOutsideLiteralsNamesAndComments) {
  struct Case {
    const char16_t* batch;
    std::vector<std::u16string> statements;
  };
  // Pieces are kept as written, leading blanks and comments included, without the semicolon that
  // ended them. In the fourth case the semicolon in the line comment does not split, and the
  // pieces after the first statement, holding only blanks and a block comment, are dropped.
  // Doubled '' and ]] do not end a literal or a name, and an unclosed literal runs to the end of
  // the batch.
  const Case cases[] = {
      {u"SELECT 1; SELECT 2", {u"SELECT 1", u" SELECT 2"}},
      {u"SELECT 'a;''b'; SELECT [x;]]y] FROM t", {u"SELECT 'a;''b'", u" SELECT [x;]]y] FROM t"}},
      {u"SELECT \"a;b\"", {u"SELECT \"a;b\""}},
      {u"SELECT 1 -- one; two\r\n; /* x; y */ ;; \r\n", {u"SELECT 1 -- one; two\r\n"}},
      {u"SELECT 'open;", {u"SELECT 'open;"}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.batch));
    EXPECT_EQ(SplitOdbcBatch(c.batch), c.statements);
  }
}

TEST_F(OdbcSessionTest, ConnectionStringsWithDriverGoThroughThePoolToOdbc) {
  // Starts from an empty pool so that the idle counts below cover only this test's session.
  ClearSessionPool();
  {
    Connection connection;
    connection.Open(ConnectionText());
    connection.Execute(u"CREATE TABLE t (v varchar(10))");
    connection.Execute(u"INSERT INTO t (v) VALUES ('pooled')");
    Recordset rs;
    rs.Open(u"SELECT v AS value FROM t", connection);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Value(u"value").string(), u"pooled");
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
  }
  // The connection was not closed explicitly: leaving the block destroyed the recordset and then
  // the connection, which gave its session back to the pool.
  EXPECT_EQ(IdleSessionCount(ConnectionText()), 1u);
  {
    Connection again;
    again.Open(ConnectionText());  // the idle session, still valid
    // A session in use is not counted as idle. Had Open made a new session instead of taking the
    // pooled one, the count would still be 1.
    EXPECT_EQ(IdleSessionCount(ConnectionText()), 0u);
  }
  // The pool outlives the fixture, so its session on this test's file is dropped here.
  ClearSessionPool();
}

// The demo database that `db init --demo` makes reads through the driver as well.
TEST_F(OdbcSessionTest, ReadsTheDemoDatabase) {
  const std::string path = dir_.File("demo.db");
  CreateSqliteDatabase(path, true, false);
  // Opened by its own connection string, since the demo file is not the one that ConnectionText
  // names.
  auto session = OpenOdbcSession(ConnectionString::Parse(u"Driver=SQLite3;Database=" + FromUtf8(path)));
  auto rows = Rows(session->Run(
      u"SELECT l.lookup_full_desc AS lfd, l.lookup_ref AS lr FROM lookup l, lookup_type lt "
      u"WHERE l.lookup_type_ref = lt.lookup_type_ref AND lt.lookup_type_code = 'CTRY' AND l.valid_to IS NULL "
      u"AND l.lookup_code IN ('UK', 'IE') ORDER BY l.lookup_full_desc"));
  ASSERT_EQ(rows.size(), 2u);
  ExpectSame(rows[0][0], Variant(u"Ireland"));
  // The keys 42 and 44 come from the demo data, so a change to how its lookups are numbered has to
  // be carried over here.
  ExpectSame(rows[0][1], Variant(int32_t{42}));
  ExpectSame(rows[1][0], Variant(u"United Kingdom"));
  ExpectSame(rows[1][1], Variant(int32_t{44}));
}

TEST_F(OdbcSessionTest, ConnectFailuresCarryTheDriverManagerDiagnostic) {
  Error unknown = ErrorOf([] { OpenOdbcSession(ConnectionString::Parse(u"Driver=No Such Driver;Database=x")); });
  EXPECT_EQ(unknown.number(), dberr::kConnectionFailed);
  EXPECT_EQ(ToUtf8(unknown.source()), ToUtf8(kOdbcSource));
  // The whole diagnostic is compared, SQLSTATE included, so this text depends on the wording of
  // the installed unixODBC.
  EXPECT_EQ(ToUtf8(unknown.description()),
            "[unixODBC][Driver Manager]Can't open lib 'No Such Driver' : file not found (SQLSTATE 01000)");

  Error dsn = ErrorOf([] { OpenOdbcSession(ConnectionString::Parse(u"DSN=tarnbeck_no_such_dsn")); });
  EXPECT_EQ(dsn.number(), dberr::kConnectionFailed);
  EXPECT_EQ(ToUtf8(dsn.description()),
            "[unixODBC][Driver Manager]Data source name not found and no default driver specified (SQLSTATE IM002)");

  // The rest of the string is the one that works in the other tests, so the timeout "soon" is the
  // only thing wrong. It is reported as a bad argument, not as a failure to connect.
  Error timeout =
      ErrorOf([&] { OpenOdbcSession(ConnectionString::Parse(ConnectionText() + u";Connect Timeout=soon")); });
  EXPECT_EQ(timeout.number(), dberr::kInvalidArgument);
}

// scripts/odbc-setup registers FreeTDS's driver under the name the SQL Server connection strings use.
TEST(OdbcSetupTest, FreeTdsIsRegisteredAsSqlServer) {
  // Standard error is joined to the output so that the skip message below can show why the query
  // failed.
  FILE* pipe = ::popen("odbcinst -q -d -n \"SQL Server\" 2>&1", "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // The exit status is available only from pclose, after the output has been read to its end.
  int status = ::pclose(pipe);
  // A non-zero status also covers a machine where odbcinst itself is not installed, since the
  // shell then fails; the test is skipped there rather than failed.
  if (status != 0) GTEST_SKIP() << "\"SQL Server\" is not registered (run scripts/odbc-setup): " << output;
  EXPECT_THAT(output, HasSubstr("[SQL Server]"));
  EXPECT_THAT(output, HasSubstr("libtdsodbc.so"));
}

}  // namespace
}  // namespace tarnbeck::data
