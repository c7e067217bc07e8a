// `tarnbeck db init` and `tarnbeck db check` on a PostgreSQL connection string: the built program run
// as a child process, what it made read back with psql. The tables it makes hold the same rows as
// the scripts of db/postgresql/ loaded by psql; a second init is refused; --force drops and re-makes
// the library's and the site's objects and nothing of another program's; a failure anywhere leaves
// the database as it was; check names what is missing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/server_schema.h"
#include "pg/pg_cluster.h"
#include "support/temp_dir.h"

namespace tarnbeck::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Outcome {
  // Stays -1 when the program did not exit by itself, for instance when a signal ended it, so such
  // a run matches neither the 0 nor the 1 the tests expect.
  int code = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, not as a failure.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The built `tarnbeck` with `args` (each passed as one argument).
Outcome Cli(const std::vector<std::string>& args) {
  TempDir dir;
  std::string line = "'" + std::string(TARNBECK_BINARY_DIR) + "/tarnbeck'";
  // Single quotes keep the shell from acting on the semicolons and braces of a connection string.
  // An argument must therefore hold no single quote of its own, which would end the quoting early.
  for (const std::string& a : args) line += " '" + a + "'";
  // The two streams go to separate files so that a test can tell a report from an error. With
  // /dev/null as input, a read of standard input meets end of file and does not wait on a
  // terminal.
  line += " >'" + dir.File("out") + "' 2>'" + dir.File("err") + "' </dev/null";
  const int status = std::system(line.c_str());
  Outcome o;
  // std::system gives a wait status, not the exit code: on Linux an exit with 1 comes back as 256,
  // which WEXITSTATUS turns into 1.
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = ReadFile(dir.File("out"));
  o.err = ReadFile(dir.File("err"));
  return o;
}

// The connection string with its password as the commands show it.
std::string Masked(const std::string& connection) { return connection.substr(0, connection.find("Pwd=") + 4) + "****"; }

// "table rows" for every base table of the database, by name.
PgRows TableCounts(const PgDatabase& db) {
  PgRows tables = db.Rows(
      "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() AND table_type = "
      "'BASE TABLE' ORDER BY table_name");
  // The ('', 0) row keeps the VALUES list valid when the database has no tables, and the WHERE
  // below takes it out again. For tables a and b the list becomes ('', 0), ('a', count of a),
  // ('b', count of b), all counted by one statement.
  std::string sql = "SELECT * FROM (VALUES ('', 0)";
  // Names go in unquoted as identifiers, so this works for plain lower-case table names only.
  for (const auto& t : tables) sql += ", ('" + t[0] + "', (SELECT count(*) FROM " + t[0] + "))";
  sql += ") v(t, n) WHERE t <> '' ORDER BY t";
  return db.Rows(sql);
}

TEST(PgDbInitTest, MakesWhatTheScriptsMakeWithTheDemoRowsAndCheckFindsItWhole) {
  PgDatabase made;
  // The scripts as psql loads them, counted, then the database emptied for the program.
  made.Load(true);
  // The program makes the site's tables too, so the reference count needs this script as well.
  made.RunFile("db/postgresql/site.sql");
  const PgRows loaded = TableCounts(made);
  // CASCADE takes every object in the schema with it, so init meets an empty database and cannot
  // refuse. The counts in `loaded` must be taken before this.
  made.Exec("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
  const Outcome init = Cli({"db", "init", made.ConnectionString(), "--demo"});
  ASSERT_EQ(init.code, 0) << init.err;
  EXPECT_EQ(init.out,
            "created the membership tables in " + Masked(made.ConnectionString()) + " (with the demo association)\n");
  const PgRows counts = TableCounts(made);
  EXPECT_EQ(counts, loaded);
  // Two empty lists would also compare equal, so this makes sure that there was something to
  // compare.
  EXPECT_GT(counts.size(), 30u);
  // The identity sequences follow the demo keys: a new member does not collide with a demo one.
  EXPECT_EQ(made.Rows("INSERT INTO individual (surname) VALUES ('New') RETURNING individual_ref > 1"), (PgRows{{"t"}}));

  const Outcome check = Cli({"db", "check", made.ConnectionString()});
  EXPECT_EQ(check.code, 0) << check.err;
  EXPECT_EQ(check.out, Masked(made.ConnectionString()) + ": ok\n");
  EXPECT_EQ(check.err, "");
}

TEST(PgDbInitTest, ASecondInitIsRefusedAndChangesNothing) {
  PgDatabase db;
  ASSERT_EQ(Cli({"db", "init", db.ConnectionString()}).code, 0);
  // The first init ran without --demo, so this is the only row of the table. The second asks for
  // --demo, so any rows it loaded would show beside 7.
  db.Exec("INSERT INTO individual (individual_ref, surname) VALUES (7, 'Kept')");
  const Outcome again = Cli({"db", "init", db.ConnectionString(), "--demo"});
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(again.out, "");
  // The start and the end of the message are matched separately, which leaves the rest of the
  // table list open.
  EXPECT_THAT(again.err, StartsWith("tarnbeck db init: cannot create the tables in " + Masked(db.ConnectionString()) +
                                    ": the database already holds the membership tables (individual, organisation, "));
  EXPECT_THAT(again.err, HasSubstr("; use --force to drop and re-create them, which loses their rows) (error 58)\n"));
  EXPECT_EQ(db.Rows("SELECT individual_ref, surname FROM individual"), (PgRows{{"7", "Kept"}}));
}

TEST(PgDbInitTest, ForceRemakesTheLibrarysObjectsOnlyAndKeepsAnotherProgramsTables) {
  PgDatabase db;
  ASSERT_EQ(Cli({"db", "init", db.ConnectionString(), "--demo"}).code, 0);
  // Another program's table must survive. The two added rows must go, and the dropped column and
  // function must come back, which shows that --force also works on a damaged schema.
  db.Exec(
      "CREATE TABLE other_app (x int); INSERT INTO other_app VALUES (42);"
      "INSERT INTO individual (individual_ref, surname) VALUES (9001, 'Gone');"
      "INSERT INTO site_secret (name, value) VALUES ('anonymous_token', 'old');"
      "ALTER TABLE individual DROP COLUMN ni_number; DROP FUNCTION usp_getReportPropsFromReportRef");
  const Outcome force = Cli({"db", "init", db.ConnectionString(), "--force"});
  ASSERT_EQ(force.code, 0) << force.err;
  EXPECT_EQ(force.out, "created the membership tables in " + Masked(db.ConnectionString()) + "\n");
  EXPECT_EQ(db.Rows("SELECT x FROM other_app"), (PgRows{{"42"}}));
  // This init had no --demo, so the re-made tables are empty: the demo members, row 9001 and the
  // old token are all gone.
  EXPECT_EQ(db.Rows("SELECT (SELECT count(*) FROM individual), (SELECT count(*) FROM site_secret)"),
            (PgRows{{"0", "0"}}));
  // A passing check shows that ni_number and the dropped function exist again.
  EXPECT_EQ(Cli({"db", "check", db.ConnectionString()}).code, 0);
}

TEST(PgDbInitTest, ForceStopsAtAnotherProgramsViewOnALibraryTableAndChangesNothing) {
  PgDatabase db;
  ASSERT_EQ(Cli({"db", "init", db.ConnectionString(), "--demo"}).code, 0);
  db.Exec("CREATE VIEW other_people AS SELECT surname FROM individual");
  const PgRows before = TableCounts(db);
  const Outcome force = Cli({"db", "init", db.ConnectionString(), "--force"});
  EXPECT_EQ(force.code, 1);
  EXPECT_THAT(force.err, StartsWith("tarnbeck db init: cannot create the tables in " + Masked(db.ConnectionString()) +
                                    ": ERROR: cannot drop desired object(s) because other objects depend on them\n"
                                    "DETAIL: view other_people depends on table individual"));
  EXPECT_EQ(TableCounts(db), before);
  // The view still exists and still reads the table it was made on.
  EXPECT_EQ(db.Rows("SELECT count(*) FROM other_people"), db.Rows("SELECT count(*) FROM individual"));
  EXPECT_EQ(Cli({"db", "check", db.ConnectionString()}).code, 0);
}

// The last statement of the schema fails (another program's table holds the name of the library's
// view): the transaction leaves none of what the statements before it made, and their table.
TEST(PgDbInitTest, AFailingStatementLeavesNothing) {
  PgDatabase db;
  db.Exec("CREATE TABLE tb_columns (theirs int); INSERT INTO tb_columns VALUES (1)");
  // Neither flag gets past the clash: --demo is not refused for existing membership tables, and
  // --force does not drop a table that merely has the view's name. The second pass relies on the
  // first having left the database as it was.
  for (const char* force : {"--demo", "--force"}) {
    SCOPED_TRACE(force);
    const Outcome init = Cli({"db", "init", db.ConnectionString(), force});
    EXPECT_EQ(init.code, 1);
    EXPECT_THAT(init.err, HasSubstr(": ERROR: relation \"tb_columns\" already exists"));
    EXPECT_THAT(init.err, HasSubstr("(in db/postgresql/schema.sql: CREATE VIEW tb_columns AS) (error -2147217900)\n"));
    // Tables, views, indexes and sequences are joined into one string, so anything left behind
    // would appear beside tb_columns.
    EXPECT_EQ(db.Rows("SELECT string_agg(c.relname, ' ') FROM pg_class c JOIN pg_namespace n ON n.oid = "
                      "c.relnamespace WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'i', 'S')"),
              (PgRows{{"tb_columns"}}));
    // Functions are listed in pg_proc, not in pg_class, so they need a count of their own.
    EXPECT_EQ(db.Rows("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                      "WHERE n.nspname = 'public'"),
              (PgRows{{"0"}}));
    EXPECT_EQ(db.Rows("SELECT theirs FROM tb_columns"), (PgRows{{"1"}}));
  }
}

// Every CREATE of the scripts makes an object that --force knows how to drop and check looks for.
TEST(PgDbInitTest, EveryObjectTheScriptsMakeIsKnown) {
  size_t creates = 0;
  for (const data::EmbeddedSqlFile& file : data::PostgresScripts(false)) {
    for (const std::string& statement : data::SplitPostgresScript(file.text)) {
      // The splitter drops pieces holding only blanks and comments, so a first non-blank character
      // is always found. Leading comment lines are then stripped one by one: "\n-- a\n-- b\nCREATE
      // TABLE t" ends as "CREATE TABLE t".
      std::string body = statement.substr(statement.find_first_not_of(" \n"));
      while (body.rfind("--", 0) == 0) body = body.substr(body.find_first_not_of(" \n", body.find('\n')));
      if (body.rfind("CREATE ", 0) == 0) ++creates;
    }
  }
  size_t known = 0;
  for (const data::ServerObject& object : data::PostgresObjects()) {
    // Columns are made inside their table's CREATE and have no statement of their own to match.
    if (object.kind != data::ServerObjectKind::kColumn) ++known;
  }
  EXPECT_EQ(data::PostgresScripts(false).size(), 3u);
  // Only the totals are compared. A CREATE added to a script needs its entry in PostgresObjects(),
  // or this fails.
  EXPECT_EQ(known, creates);
}

TEST(PgDbCheckTest, NamesEachMissingObject) {
  PgDatabase db;
  ASSERT_EQ(Cli({"db", "init", db.ConnectionString()}).code, 0);
  // Five objects are dropped here but six problems are reported, as the index on postcode goes
  // too.
  db.Exec(
      "DROP TABLE site_session; ALTER TABLE location DROP COLUMN postcode; DROP INDEX ix_email_address;"
      "DROP FUNCTION usp_insertNewPageInstance; DROP VIEW tb_columns");
  const Outcome check = Cli({"db", "check", db.ConnectionString()});
  EXPECT_EQ(check.code, 1);
  // Dropping the column took its index with it.
  EXPECT_EQ(check.out,
            "missing column location.postcode\n"
            "missing index ix_location_postcode on location\n"
            "missing index ix_email_address on email\n"
            "missing view tb_columns\n"
            "missing function usp_insertnewpageinstance\n"
            "missing table site_session\n");
  // The missing objects go to standard output, and the summary with their count to standard error.
  EXPECT_EQ(check.err, "tarnbeck db check: " + Masked(db.ConnectionString()) +
                           ": 6 problems found (make what is missing from db/postgresql/, or restore the database "
                           "from a backup)\n");
}

TEST(PgDbCheckTest, AnEmptyDatabaseLacksEverything) {
  PgDatabase db;
  const Outcome check = Cli({"db", "check", db.ConnectionString()});
  EXPECT_EQ(check.code, 1);
  EXPECT_THAT(check.out, StartsWith("missing domain tinyint\nmissing domain datetime\nmissing collation tb_nocase\n"));
  EXPECT_THAT(check.out, HasSubstr("missing table individual\nmissing table organisation\n"));
  // A missing table stands for its columns; a column is named only when its table exists, as
  // location.postcode is in the test above.
  EXPECT_THAT(check.out, ::testing::Not(HasSubstr("missing column")));
}

TEST(PgDbInitTest, ServerFailuresAreClearAndShowNoPassword) {
  const PgCluster& c = PgCluster::Get();
  PgDatabase db;
  struct Case {
    const char* name;
    std::string connection;
    std::string message;
  };
  // The password ends the connection string, so adding "x" to the string makes the password wrong.
  const Case cases[] = {
      {"a wrong password", c.ConnectionString(db.name()) + "x", "password authentication failed for user \"tarnbeck\""},
      {"a missing database", c.ConnectionString("tb_no_such_database"),
       "database \"tb_no_such_database\" does not exist"},
      {"no driver of that name", "Driver={No Such Driver};Server=127.0.0.1;Uid=tarnbeck;Pwd=s3cret",
       "[unixODBC][Driver Manager]Can't open lib 'No Such Driver' : file not found"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (const char* command : {"init", "check"}) {
      const Outcome o = Cli({"db", command, k.connection});
      EXPECT_EQ(o.code, 1);
      EXPECT_EQ(o.out, "");
      EXPECT_THAT(o.err, StartsWith(std::string("tarnbeck db ") + command + ": cannot "));
      EXPECT_THAT(o.err, HasSubstr(k.message));
      EXPECT_THAT(o.err, HasSubstr("(error -2147467259)\n"));
      // The wrong password is the real one plus "x", so this search would find it as well.
      EXPECT_THAT(o.err, ::testing::Not(HasSubstr(c.password)));
      EXPECT_THAT(o.err, ::testing::Not(HasSubstr("s3cret")));
    }
  }
}

TEST(PgScriptSplitTest, CutsAtSemicolonsOutsideQuotesBodiesAndComments) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> statements;
  };
  const Case cases[] = {
      {"plain", "SELECT 1; SELECT 2;", {"SELECT 1", " SELECT 2"}},
      {"last without ';'", "SELECT 1;\nSELECT 2\n", {"SELECT 1", "\nSELECT 2\n"}},
      {"quotes", "SELECT 'a;b', \"c;d\"; SELECT 'it''s;'", {"SELECT 'a;b', \"c;d\"", " SELECT 'it''s;'"}},
      {"an empty literal", "SELECT '';SELECT 1", {"SELECT ''", "SELECT 1"}},
      {"dollar bodies",
       "CREATE FUNCTION f() AS $$ a; b $$; CREATE FUNCTION g() AS $x$ $$; $x$;",
       {"CREATE FUNCTION f() AS $$ a; b $$", " CREATE FUNCTION g() AS $x$ $$; $x$"}},
      {"a parameter is no tag", "SELECT $1; SELECT 2", {"SELECT $1", " SELECT 2"}},
      {"comments", "-- a; b\nSELECT 1 /* c; /* d; */ e; */; -- only;\n", {"-- a; b\nSELECT 1 /* c; /* d; */ e; */"}},
      {"blank pieces", ";;\n  ;-- x\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(data::SplitPostgresScript(c.script), c.statements);
  }
}

}  // namespace
}  // namespace tarnbeck::testing
