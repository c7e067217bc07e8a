/*
 * Runs SQL by starting psql as a child process and parsing what it prints, and ties the life of a
 * test's database to a PgDatabase object. Connection settings are read from an env file on first
 * use and then shared by the whole process. Calls on a PgDatabase pass through PgCluster::Rows to
 * RunPsql, while creating and dropping the database reaches RunPsql through RunAsSuperuser. A
 * cluster must already be running, since nothing here starts one.
 */
#include "pg/pg_cluster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace tarnbeck::testing {

namespace {

// These two must match the fieldsep and recordsep given to psql in RunPsql. Control characters are
// used so that commas, bars and newlines inside a value don't split it.
constexpr char kFieldSeparator = '\x1f';
constexpr char kRecordSeparator = '\x1e';

// A file that can't be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ClusterDir() {
  if (const char* dir = std::getenv("TARNBECK_PG_DIR"); dir != nullptr && *dir != '\0') return dir;
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarnbeck-pg-" + std::to_string(getuid());
}

PgCluster ReadCluster(const std::string& dir) {
  std::ifstream in(dir + "/env");
  if (!in.good()) {
    throw std::runtime_error("no PostgreSQL cluster in " + dir + " (scripts/pg-cluster start, or run through ctest)");
  }
  std::map<std::string, std::string> env;
  for (std::string line; std::getline(in, line);) {
    // Splits at the first '=', so "PGPASSWORD=a=b" gives the value "a=b". Lines without one are
    // skipped, and a key that is absent ends up as an empty string below.
    size_t eq = line.find('=');
    if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return PgCluster{env["PGHOST"], env["PGPORT"], env["PGUSER"], env["PGPASSWORD"], env["TARNBECK_PG_SOCKET"],
                   env["TARNBECK_PG_BINDIR"]};
}

std::string TestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "_" + info->name() : "test";
  std::string out = "tb_";
  // Only lower-case letters, digits and underscores remain, so the name can stand unquoted in SQL,
  // where PostgreSQL would fold capitals.
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
  // Identifiers are cut at 63 bytes: keep the end unique with the process id.
  out = out.substr(0, 48) + "_" + std::to_string(getpid());
  return out;
}

}  // namespace

const PgCluster& PgCluster::Get() {
  // Never deleted, so the reference stays valid during static destruction. If reading throws, the
  // static stays uninitialised and the next call tries again.
  static const PgCluster* cluster = new PgCluster(ReadCluster(ClusterDir()));
  return *cluster;
}

PgCluster PgCluster::Read(const std::string& dir) { return ReadCluster(dir); }

std::string PgCluster::ConnectionString(const std::string& database) const {
  return "Driver={PostgreSQL Unicode};Server=" + host + ";Port=" + port + ";Database=" + database + ";Uid=" + user +
         ";Pwd=" + password;
}

PgRows PgCluster::Rows(const std::string& database, const std::string& sql, const TempDir& dir) const {
  return RunPsql("-h " + host + " -p " + port + " -U " + user + " -d " + database, password, sql, dir, true, bindir);
}

PgRows RunPsql(const std::string& args, const std::string& password, const std::string& sql, const TempDir& dir,
               bool one_transaction, const std::string& bindir) {
  // Numbers the files of each call, so calls sharing a directory don't overwrite each other's
  // script and output.
  static std::atomic<int> counter{0};
  std::string base = dir.File("psql" + std::to_string(++counter));
  {
    // The inner scope closes the stream, so the whole script is on disk before psql opens it.
    std::ofstream out(base + ".sql", std::ios::binary);
    out << sql;
  }
  // ON_ERROR_STOP makes psql stop with a non-zero status at the first failing statement; without
  // it a failed script could still end with status 0. -X keeps a personal psqlrc from changing the
  // output.
  std::string command = "PGPASSWORD='" + password + "' PGCONNECT_TIMEOUT=10 '" +
                        (bindir.empty() ? PgCluster::Get().bindir : bindir) +
                        "/psql' -X -q " + (one_transaction ? "-1 " : "") + "-v ON_ERROR_STOP=1 -A -t -P null=NULL -P 'fieldsep=\x1f' "
                        "-P 'recordsep=\x1e' " +
                        args + " -f '" + base + ".sql' >'" + base + ".out' 2>'" + base + ".err'";
  int status = std::system(command.c_str());
  if (status != 0) throw PsqlError(ReadFile(base + ".err"));
  PgRows rows;
  std::string text = ReadFile(base + ".out");
  // Drops the newline psql puts after the last record. A single row with one empty column is then
  // empty text too, and reads as no rows.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty()) return rows;
  std::vector<std::string> row;
  std::string field;
  for (char c : text) {
    if (c == kFieldSeparator) {
      row.push_back(field);
      field.clear();
    } else if (c == kRecordSeparator) {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
    } else {
      field += c;
    }
  }
  // No separator follows the last record, so it is added here: a, 0x1f, b, 0x1e, c gives {{"a",
  // "b"}, {"c"}}.
  row.push_back(field);
  rows.push_back(row);
  return rows;
}

// Passes false for one_transaction because PostgreSQL refuses CREATE DATABASE and DROP DATABASE
// inside a transaction block.
PgRows RunAsSuperuser(const std::string& database, const std::string& sql) {
  static const TempDir* dir = new TempDir();
  const PgCluster& cluster = PgCluster::Get();
  return RunPsql("-h '" + cluster.socket_dir + "' -p " + cluster.port + " -U postgres -d " + database, "", sql, *dir,
                 false);
}

// The drop clears a leftover database of the same name, which would make the create fail.
PgDatabase::PgDatabase() : name_(TestName()) {
  RunAsSuperuser("postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  RunAsSuperuser("postgres", "CREATE DATABASE " + name_ + " OWNER " + PgCluster::Get().user);
}

// FORCE ends sessions still connected, which would otherwise block the drop. The exception is
// caught because one leaving a destructor would terminate the program; it becomes a test failure
// instead.
PgDatabase::~PgDatabase() {
  try {
    RunAsSuperuser("postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception& e) {
    ADD_FAILURE() << "dropping " << name_ << ": " << e.what();
  }
}

std::string PgDatabase::ConnectionString() const { return PgCluster::Get().ConnectionString(name_); }

PgRows PgDatabase::Rows(const std::string& sql) const { return PgCluster::Get().Rows(name_, sql, dir_); }

void PgDatabase::RunFile(const std::string& relative) const {
  Exec(ReadFile(std::string(TARNBECK_SOURCE_DIR) + "/" + relative));
}

// The scripts are joined into one batch, hence one transaction: an error in any of them leaves
// none of their changes behind.
void PgDatabase::Load(bool demo) const {
  std::string sql = ReadFile(std::string(TARNBECK_SOURCE_DIR) + "/db/postgresql/schema.sql") +
                    ReadFile(std::string(TARNBECK_SOURCE_DIR) + "/db/postgresql/procedures.sql");
  if (demo) sql += ReadFile(std::string(TARNBECK_SOURCE_DIR) + "/db/postgresql/demo.sql");
  Exec(sql);
}

}  // namespace tarnbeck::testing
