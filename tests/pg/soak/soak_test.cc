// The soak on a PostgreSQL database of the cluster. PgSoak.Short (ctest pg:soak_short): the built
// tarnbeck_soak run as a child process on a database `tarnbeck db init CONN --demo` made, its new
// members read back with psql; a second run on it is refused. PgSoakCheck: the end-of-run check through the library's connection
// finds nothing after a clean run and reports each kind of damage (damage_cases.h, and an object of
// `db init` missing); each damage is made with psql in a copy of the database (CREATE DATABASE ...
// TEMPLATE), so that every case starts from the run's own rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/pool.h"
#include "pg/pg_cluster.h"
#include "soak/damage_cases.h"
#include "soak/soak.h"
#include "support/temp_dir.h"
#include "tarnbeck/text.h"

namespace tarnbeck::soak {
namespace {

using ::testing::HasSubstr;
using testing::PgCluster;
using testing::PgDatabase;
using testing::RunAsSuperuser;
using testing::TempDir;

struct Outcome {
  int code = -1;
  std::string out;
};

// A program of the build with `args`, its standard output and error together.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args) {
  TempDir dir;
  std::string line = "'" + std::string(TARNBECK_BINARY_DIR) + "/" + program + "'";
  for (const std::string& a : args) line += " '" + a + "'";
  line += " >'" + dir.File("out") + "' 2>&1 </dev/null";
  const int status = std::system(line.c_str());
  Outcome o;
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(dir.File("out"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  o.out = text.str();
  return o;
}

long long Count(const PgDatabase& db, const std::string& sql) { return std::stoll(db.Rows(sql).at(0).at(0)); }

TEST(PgSoak, Short) {
  PgDatabase db;
  const Outcome init = RunProgram("tarnbeck", {"db", "init", db.ConnectionString(), "--demo"});
  ASSERT_EQ(init.code, 0) << init.out;
  const long long people = Count(db, "SELECT count(*) FROM individual");
  const long long phones = Count(db, "SELECT count(*) FROM telephone");
  const long long emails = Count(db, "SELECT count(*) FROM email");

  const Outcome soak =
      RunProgram("tools/soak/tarnbeck_soak", {"--db", db.ConnectionString(), "--threads", "4", "--seconds", "3"});
  EXPECT_EQ(soak.code, 0) << soak.out;
  EXPECT_THAT(soak.out, HasSubstr("\n  failed flows 0\n"));
  EXPECT_THAT(soak.out, HasSubstr("\n  on a server: the stock reader, the file backup, the busy timeout and the "
                                  "embedded engine's memory figures are the file's and were skipped\n"));
  EXPECT_THAT(soak.out, HasSubstr(" problems\n"));
  EXPECT_THAT(soak.out, ::testing::Not(HasSubstr("stock reader (")));
  EXPECT_THAT(soak.out, ::testing::Not(HasSubstr("backup at")));
  EXPECT_THAT(soak.out, ::testing::EndsWith("soak passed\n"));
  std::smatch checks;
  ASSERT_TRUE(std::regex_search(soak.out, checks, std::regex("database checks: ([0-9]+) rows read, 0 problems")))
      << soak.out;
  EXPECT_GT(std::stoll(checks[1]), 0);

  // Every new member the run reports is in the database, each with one telephone and one e-mail.
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(soak.out, counts, std::regex("new members ([0-9]+), returning members found by "
                                                             "dedupe ([0-9]+), addresses replaced ([0-9]+)")))
      << soak.out;
  const long long created = std::stoll(counts[1]);
  EXPECT_GT(created, 0);
  EXPECT_GT(std::stoll(counts[2]) + std::stoll(counts[3]), 0);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM individual"), people + created);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM telephone"), phones + created);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM email"), emails + created);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM individual i WHERE NOT EXISTS (SELECT 1 FROM member m WHERE "
                      "m.individual_ref = i.individual_ref)"),
            0);

  // A second run on the same database would store the same members again: refused, nothing written.
  const Outcome again =
      RunProgram("tools/soak/tarnbeck_soak", {"--db", db.ConnectionString(), "--threads", "4", "--seconds", "3"});
  EXPECT_EQ(again.code, 1) << again.out;
  EXPECT_EQ(again.out, "tarnbeck_soak: the database holds " + std::to_string(created) +
                           " members of an earlier soak run, which this run would store again: give it a fresh one "
                           "(tarnbeck db init CONN --demo --force)\n");
  EXPECT_EQ(Count(db, "SELECT count(*) FROM individual"), people + created);
}

TEST(PgSoak, ABadConnectionStringIsRefused) {
  const Outcome soak = RunProgram("tools/soak/tarnbeck_soak", {"--db", "Server=127.0.0.1;Database=x"});
  EXPECT_EQ(soak.code, 2) << soak.out;
  EXPECT_THAT(soak.out, HasSubstr("tarnbeck_soak: bad connection string: error 3706: "));
}

class PgSoakCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    const Outcome init = RunProgram("tarnbeck", {"db", "init", db_.ConnectionString(), "--demo"});
    ASSERT_EQ(init.code, 0) << init.out;
    options_.server = db_.ConnectionString();
    options_.threads = 2;
    options_.seconds = 60;
    options_.flows_per_thread = 24;
    options_.seed = 7;
    report_ = RunSoak(options_);
    data::ClearSessionPool();  // a template database must have no session
  }

  // The check of a copy of the run's database with `damage` (psql, as the library's role) made in it.
  CheckResult CheckCopy(const std::string& damage) {
    const std::string copy = db_.name() + "_copy";
    const PgCluster& cluster = PgCluster::Get();
    RunAsSuperuser("postgres", "DROP DATABASE IF EXISTS " + copy + " WITH (FORCE)");
    RunAsSuperuser("postgres", "CREATE DATABASE " + copy + " TEMPLATE " + db_.name() + " OWNER " + cluster.user);
    CheckResult result;
    try {
      if (!damage.empty()) cluster.Rows(copy, damage, dir_);
      result = CheckServerDatabase(FromUtf8(cluster.ConnectionString(copy)), report_.baseline, report_.ledgers);
    } catch (...) {
      data::ClearSessionPool();
      RunAsSuperuser("postgres", "DROP DATABASE IF EXISTS " + copy + " WITH (FORCE)");
      throw;
    }
    data::ClearSessionPool();
    RunAsSuperuser("postgres", "DROP DATABASE IF EXISTS " + copy + " WITH (FORCE)");
    return result;
  }

  PgDatabase db_;
  TempDir dir_;
  Options options_;
  Report report_;
};

TEST_F(PgSoakCheck, ACleanRunAndEveryKindOfDamage) {
  ASSERT_EQ(report_.Failures(), 0) << Describe(report_, options_);
  EXPECT_TRUE(report_.server);
  EXPECT_TRUE(report_.check.problems.empty()) << Describe(report_, options_);
  int64_t created = 0, amended = 0;
  for (const Ledger& l : report_.ledgers) {
    created += l.new_members;
    amended += l.replaced + l.updated;
  }
  EXPECT_GT(created, 0);
  EXPECT_GT(amended, 0);
  EXPECT_GT(report_.check.rows_checked, 0);
  EXPECT_FALSE(report_.stock_reader.ran);
  EXPECT_FALSE(report_.backup.taken);

  EXPECT_EQ(CheckCopy("").problems, std::vector<std::string>{});
  std::vector<DamageCase> cases = DamageCases(FirstCreated(report_));
  cases.push_back({"an index of db init dropped", "DROP INDEX ix_individual_surname",
                   "db check: missing index ix_individual_surname on individual"});
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckResult result = CheckCopy(c.damage);
    std::string all;
    for (const std::string& p : result.problems) all += p + "\n";
    EXPECT_NE(all.find(c.reported), std::string::npos) << "reported:\n" << all;
  }
}

}  // namespace
}  // namespace tarnbeck::soak
