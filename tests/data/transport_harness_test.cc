// One table of statements and the rows they give, run through every transport the data layer has:
// the embedded SQLite provider and the ODBC provider (through Debian's SQLite ODBC driver, registered
// as "SQLite3", since no SQL Server runs here). Each case starts from a fresh membership database;
// its setup statements are written through one transport and its query read through each of them,
// so a value written one way must read back the same the other way. Every result is compared with
// the expected rows (values with their kinds, support/query_rows.h) and so with each other.
//
// Only statements that a SQL Server and the SQLite engine both take are in the table: the ODBC
// provider sends the text unchanged, the SQLite provider through its translator.
//
// Built a second time into tests/pg (TARNBECK_PG_HARNESS), the table runs on PostgreSQL through the
// ODBC provider and Debian's psqlodbc, on a database of the cluster fixture's per case: written and
// read through that transport alone (the other two share a file), with the T-SQL written for the
// server. Where this engine gives other values the case says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/connection_string.h"
#include "data/data_errors.h"
#include "data/odbc_session.h"
#include "data/pool.h"
#include "data/recordset.h"
#include "support/error_of.h"
#include "support/query_rows.h"
#include "support/test_database.h"
#ifdef TARNBECK_PG_HARNESS
#include "pg/pg_cluster.h"
#endif
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

using testing::Rows;
using ::testing::HasSubstr;

struct Transport {
  const char* name;
  // Of the database file at `path`; for the server, `path` is its connection string.
  std::u16string (*connection_string)(const std::string& path);
  std::u16string_view source;  // of the errors it raises
  bool server = false;
};

const Transport kSqlite = {
    "SQLite", [](const std::string& path) { return u"Provider=SQLite;Data Source=" + FromUtf8(path); },
    kSqliteSource};
const Transport kOdbc = {
    "ODBC", [](const std::string& path) { return u"Driver=SQLite3;Database=" + FromUtf8(path); }, kOdbcSource};
#ifdef TARNBECK_PG_HARNESS
const Transport kPostgresql = {
    "PostgreSQL", [](const std::string& connection_string) { return FromUtf8(connection_string); }, kOdbcSource, true};
const Transport* const kTransports[] = {&kPostgresql};
#else
const Transport* const kTransports[] = {&kSqlite, &kOdbc};
#endif

// Why the ODBC transport cannot run here, or nullopt when it can.
std::optional<std::string> OdbcUnavailable() {
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    testing::TestDatabase probe;
    try {
      OpenOdbcSession(ConnectionString::Parse(kOdbc.connection_string(probe.path())));
    } catch (const Error& error) {
      return "the SQLite ODBC driver is not installed (libsqliteodbc): " + ToUtf8(error.description());
    }
    return std::nullopt;
  }();
  return reason;
}

void Step(const std::u16string& sql, const std::u16string& connection_string) {
  Connection connection;
  connection.Open(connection_string);
  connection.Execute(sql);
  connection.Close();
}

using testing::ErrorOf;

struct Case {
  const char* name;
  std::vector<std::u16string> setup;  // each its own step, in order
  std::u16string query;
  Rows expected;
  // Why PostgreSQL cannot give these rows (the case is left out there), or null.
  const char* not_on_server = nullptr;
};

// 3000 characters of two and three bytes in UTF-8 each.
std::u16string LongText() {
  std::u16string text;
  for (int i = 0; i < 1500; ++i) text += u"\u00e9\u20ac";
  return text;
}

const std::vector<Case>& Cases() {
  static const auto* cases = new std::vector<Case>{
      {"literals of every kind", {}, u"SELECT 1 AS one, -2147483648 AS low, 'text' AS t, NULL AS n, 2.5 AS d, 0.1 AS tenth",
       {{"L:1", "L:-2147483648", "S:text", "NULL", "D:2.5", "D:0.1"}}},
      {"an integer beyond 32 bits", {}, u"SELECT 3000000000 AS big", {{"D:3000000000"}}},
      {"texts: quotes doubled, non-ASCII, empty, spaces kept", {},
       u"SELECT 'O''Neil' AS a, 'h\u00e9llo \u20ac \u6f22' AS b, '' AS c, '  x  ' AS d",
       {{"S:O'Neil", "S:h\u00e9llo \u20ac \u6f22", "S:", "S:  x  "}}},
      {"no rows, and an action statement gives none", {u"UPDATE web_config SET setting = 'x' WHERE 1 = 0"},
       u"SELECT setting FROM web_config WHERE global_config = 'missing'", {}},
      {"rows come in the order asked for",
       {u"INSERT INTO web_config (global_config, setting) VALUES ('b', 'two')",
        u"INSERT INTO web_config (global_config, setting) VALUES ('a', 'one')",
        u"INSERT INTO web_config (global_config, setting) VALUES ('c', NULL)"},
       u"SELECT web_config_ref, global_config, setting FROM web_config ORDER BY global_config DESC",
       {{"L:3", "S:c", "NULL"}, {"L:1", "S:b", "S:two"}, {"L:2", "S:a", "S:one"}}},
      {"typed columns: int, smallint, tinyint, bit, datetime",
       {u"INSERT INTO report_parameter (parameter_name, parameter_user_defined, parameter_value_type, "
        u"parameter_public) VALUES ('p', 1, 7, 0)",
        u"INSERT INTO contact (rank, valid_from) VALUES (-3, '2024-02-29 13:45:10')",
        u"INSERT INTO individual_loc (edit_link, valid_from) VALUES (200, '1970-01-31')"},
       u"SELECT p.parameter_value_type, c.rank, l.edit_link, p.parameter_user_defined, p.parameter_public, "
       u"c.valid_from, l.valid_from FROM report_parameter p, contact c, individual_loc l",
       {{"L:7", "I:-3", "Y:200", "B:True", "B:False", "T:29/02/2024 13:45:10", "T:31/01/1970"}},
       "bit is boolean there, which takes no integer 1/0, and tinyint a domain read as smallint (Integer); "
       "tests/pg/odbc_test.cc holds this case as that engine gives it"},
      {"NULL in typed columns",
       {u"INSERT INTO contact (rank, valid_from, job_title) VALUES (NULL, NULL, NULL)"},
       u"SELECT rank, valid_from, job_title, contact_ref FROM contact", {{"NULL", "NULL", "NULL", "L:1"}}},
      {"insert then select: the identities in turn",
       {u"INSERT INTO individual (surname, forenames) VALUES ('Smith', 'Ann')",
        u"INSERT INTO individual (surname, forenames) VALUES ('Jones', 'Bob')"},
       u"SELECT individual_ref, surname, forenames FROM individual ORDER BY individual_ref",
       {{"L:1", "S:Smith", "S:Ann"}, {"L:2", "S:Jones", "S:Bob"}}},
      {"an update changes the rows its WHERE names",
       {u"INSERT INTO individual (surname) VALUES ('Smith')", u"INSERT INTO individual (surname) VALUES ('Jones')",
        u"INSERT INTO individual (surname) VALUES ('smith')",
        u"UPDATE individual SET forenames = 'Changed' WHERE surname = 'SMITH'"},
       u"SELECT count(*) AS changed FROM individual WHERE forenames = 'Changed'", {{"L:2"}}},
      {"a delete removes only its rows",
       {u"INSERT INTO individual (surname) VALUES ('Keep')", u"INSERT INTO individual (surname) VALUES ('Drop')",
        u"DELETE FROM individual WHERE surname = 'Drop'"},
       u"SELECT surname FROM individual", {{"S:Keep"}}},
      {"a batch: the rows of its last SELECT",
       {u"INSERT INTO web_config (global_config, setting) VALUES ('k', 'v');\r\n"
        u"INSERT INTO web_config (global_config, setting) VALUES ('l', 'w')"},
       u"SELECT count(*) AS n FROM web_config;\r\nSELECT global_config, setting FROM web_config ORDER BY 1",
       {{"S:k", "S:v"}, {"S:l", "S:w"}}},
      {"stored texts: non-ASCII, empty, and longer than a driver's buffer",
       {u"INSERT INTO web_config (global_config, setting) VALUES ('a', 'Z\u00fcrich \u20ac \u6f22 \U0001F600')",
        u"INSERT INTO web_config (global_config, setting) VALUES ('b', '')",
        u"INSERT INTO web_config (global_config, setting) VALUES ('c', '" + LongText() + u"')"},
       u"SELECT global_config, setting FROM web_config ORDER BY global_config",
       {{"S:a", "S:Z\u00fcrich \u20ac \u6f22 \U0001F600"}, {"S:b", "S:"}, {"S:c", "S:" + ToUtf8(LongText())}},
       "web_config.setting is varchar(1000) and the server holds it to that, as SQL Server does (the embedded "
       "engine keeps any length); tests/pg/odbc_test.cc stores its first 1000 characters there"},
      {"datetimes: midnight, fractions of a second, the end of a day",
       {u"INSERT INTO contact (rank, valid_from) VALUES (1, '2000-01-01 00:00:00')",
        u"INSERT INTO contact (rank, valid_from) VALUES (2, '2023-06-15 08:30:00.250')",
        u"INSERT INTO contact (rank, valid_from) VALUES (3, '1999-12-31 23:59:59')"},
       u"SELECT valid_from FROM contact WHERE valid_from >= '1999-12-31' ORDER BY rank",
       {{"T:01/01/2000"}, {"T:15/06/2023 08:30:00"}, {"T:31/12/1999 23:59:59"}}},
      {"aggregates and grouping",
       {u"INSERT INTO individual (surname, type) VALUES ('A', 1)", u"INSERT INTO individual (surname, type) VALUES ('B', 1)",
        u"INSERT INTO individual (surname, type) VALUES ('C', 2)"},
       u"SELECT type, count(*) AS n, max(surname) AS last FROM individual GROUP BY type ORDER BY type",
       {{"L:1", "L:2", "S:B"}, {"L:2", "L:1", "S:C"}}},
  };
  return *cases;
}

class TransportHarnessTest : public ::testing::TestWithParam<const Transport*> {
 protected:
  void SetUp() override {
    if (!GetParam()->server && GetParam()->source == kOdbcSource && OdbcUnavailable()) {
      GTEST_SKIP() << *OdbcUnavailable();
    }
  }
  void TearDown() override { ClearSessionPool(); }

  testing::LibraryCollationEverywhere collation_;  // the driver reads the text columns as the library does
};

// Every case, written through this transport and read through each (the ODBC reads left out when
// its driver is missing).
TEST_P(TransportHarnessTest, EveryCaseGivesTheExpectedRowsThroughEitherTransport) {
  const Transport& writer = *GetParam();
  for (const Case& c : Cases()) {
    SCOPED_TRACE(std::string(c.name) + ", written through " + writer.name);
    if (writer.server && c.not_on_server) continue;
    std::string path;
    std::optional<testing::TestDatabase> file;
#ifdef TARNBECK_PG_HARNESS
    std::optional<testing::PgDatabase> server;
    if (writer.server) {
      server.emplace();
      server->Load(false);
      path = server->ConnectionString();
    }
#endif
    if (!writer.server) path = file.emplace().path();
    for (const std::u16string& sql : c.setup) {
      SCOPED_TRACE(ToUtf8(sql));
      ASSERT_NO_THROW(Step(sql, writer.connection_string(path)));
    }
    std::vector<Rows> results;
    for (const Transport* reader : kTransports) {
      if (reader->server != writer.server) continue;
      if (!reader->server && reader->source == kOdbcSource && OdbcUnavailable()) continue;
      SCOPED_TRACE(std::string("read through ") + reader->name);
      Rows rows;
      try {
        rows = testing::QueryRows(c.query, reader->connection_string(path));
      } catch (const Error& error) {
        ADD_FAILURE() << ToUtf8(error.description());
      }
      EXPECT_EQ(rows, c.expected);
      results.push_back(std::move(rows));
    }
    if (results.size() == 2) {
      EXPECT_EQ(results[0], results[1]) << "the transports disagree";
    }
    ClearSessionPool();
  }
}

// A failing statement raises on either transport: the engine's message inside the transport's
// text, the number of its kind, and the statements before it keep their effect while the ones after
// it never run.
TEST_P(TransportHarnessTest, FailingStatementsRaiseTheEngineMessage) {
  const Transport& transport = *GetParam();
  struct ErrorCase {
    const char* name;
    std::u16string sql;
    const char* engine_message;
    int32_t sqlite_number;
    int32_t odbc_number;  // as the SQLite driver classes it (its SQLSTATE is HY000 throughout)
    const char* server_message;  // PostgreSQL's
    int32_t server_number;
  };
  const ErrorCase cases[] = {
      {"a syntax error", u"SELEC 1", "near \"SELEC\": syntax error", dberr::kCommandFailed, dberr::kCommandFailed,
       "syntax error at or near \"SELEC\"", dberr::kCommandFailed},
      {"a missing table", u"SELECT * FROM no_such_table", "no such table: no_such_table", dberr::kCommandFailed,
       dberr::kCommandFailed, "relation \"no_such_table\" does not exist", dberr::kCommandFailed},
      {"a missing column", u"SELECT no_such_column FROM individual", "no such column: no_such_column",
       dberr::kCommandFailed, dberr::kCommandFailed, "column \"no_such_column\" does not exist",
       dberr::kCommandFailed},
      {"a duplicate key",
       u"INSERT INTO web_config (global_config, setting) VALUES ('dup', 'first');\r\n"
       u"INSERT INTO web_config (global_config, setting) VALUES ('dup', 'second');\r\n"
       u"INSERT INTO web_config (global_config, setting) VALUES ('after', 'never')",
       "UNIQUE constraint failed: web_config.global_config", dberr::kIntegrityViolation, dberr::kCommandFailed,
       "duplicate key value violates unique constraint", dberr::kIntegrityViolation},
  };
  std::string path;
  std::optional<testing::TestDatabase> file;
#ifdef TARNBECK_PG_HARNESS
  std::optional<testing::PgDatabase> server;
  if (transport.server) {
    server.emplace();
    server->Load(false);
    path = server->ConnectionString();
  }
#endif
  if (!transport.server) path = file.emplace().path();
  const std::u16string cs = transport.connection_string(path);
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Error> error = ErrorOf([&] { testing::QueryRows(c.sql, cs); });
    ASSERT_TRUE(error.has_value()) << "no error raised";
    EXPECT_EQ(ToUtf8(error->source()), ToUtf8(transport.source));
    if (transport.server) {
      EXPECT_THAT(ToUtf8(error->description()), HasSubstr(c.server_message));
      EXPECT_EQ(error->number(), c.server_number);
      continue;
    }
    EXPECT_THAT(ToUtf8(error->description()), HasSubstr(c.engine_message));
    EXPECT_EQ(error->number(), &transport == &kSqlite ? c.sqlite_number : c.odbc_number);
  }
  EXPECT_EQ(testing::QueryRows(u"SELECT global_config, setting FROM web_config", cs), (Rows{{"S:dup", "S:first"}}));
  // A failed statement spoils nothing: the next step on the same string works.
  EXPECT_EQ(testing::QueryRows(u"SELECT count(*) FROM individual", cs), (Rows{{"L:0"}}));
}

INSTANTIATE_TEST_SUITE_P(Transports, TransportHarnessTest, ::testing::ValuesIn(kTransports),
                         [](const ::testing::TestParamInfo<const Transport*>& info) {
                           return std::string(info.param->name);
                         });

}  // namespace
}  // namespace tarnbeck::data
