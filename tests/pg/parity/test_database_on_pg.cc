// The suites of the classes that read and write the database, run on PostgreSQL: this file registers
// the cluster fixture's databases as the TestDatabase of every test (support/test_database.h), and
// says which tests are by nature about the SQLite file and so are skipped here, each with its reason.
//
// Each TestDatabase is a database of its own, copied from a template that holds schema.sql and
// procedures.sql (and demo.sql for the demo association): the template is made once per cluster and
// per content of those files (its name carries their digest), under an advisory lock, since ctest
// runs every test as a process of its own. The helpers' statements go to the server through libpq
// as the library's role, in one transaction per call. Values are read back as the embedded engine's
// text gives them: a boolean as 1 or 0, a timestamp at midnight as its date (the library writes a
// date alone; the embedded engine keeps the text as written).
//
// The helpers insert rows with explicit keys, as on the embedded engine, whose next key is past the
// largest one; here an identity column hands out its sequence's next value whatever rows hold, so
// after a helper's INSERT each sequence is moved past its column's largest key (never back).
//
// The helpers' statements are plain SQL with two SQLite spellings, written here for this engine:
// ifnull(a, b) as coalesce(a, b), and the trigger that refuses a statement, the suites' way of having
// the engine fail one:
//   CREATE TRIGGER t BEFORE|AFTER INSERT|UPDATE|DELETE ON table [WHEN cond]
//     BEGIN SELECT RAISE(ABORT, 'message'); END
// as a PL/pgSQL trigger that raises 'message' (DROP TRIGGER t drops it from its table).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <openssl/evp.h>

#include <atomic>
#include <map>
#include <regex>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/tsql_translator.h"
#include "pg/pg_cluster.h"
#include "support/test_database.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {
namespace {

// Why each test left out here cannot run on a server ("Suite.*" names a whole suite).
const std::pair<const char*, const char*> kSqliteOnly[] = {
    {"WriteLockTest.*", "the engine's write lock on the file, taken by a second SQLite handle"},
    {"LostWritesTest.*", "statements failed through a SQLite VFS that fails file operations"},
    {"ReportTest.NoConnectionOutlivesACallAndAReplacedFileIsNotWritten",
     "another database file moved over the path between two calls"},
    {"LocationRecordsTest.QuotesAndLongTextsAreStoredAsGiven",
     "the engine keeps a text longer than its column's declared length (a server refuses it)"},
};

// Tests that find where this engine still differs, each with the difference (left to be fixed).
const std::vector<std::pair<const char*, const char*>> kNotYetHere = {};

bool Matches(const std::string& full_name, const std::string& pattern) {
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
    return full_name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  }
  return full_name == pattern;
}

std::optional<std::string> SkipReason() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) return std::nullopt;
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised and typed tests: "Prefix/Suite.Name/N" matches as "Suite.Name".
  if (size_t slash = name.find('/'); slash != std::string::npos && slash < name.find('.')) name.erase(0, slash + 1);
  if (size_t slash = name.rfind('/'); slash != std::string::npos && slash > name.find('.')) name.erase(slash);
  for (const auto& [pattern, reason] : kSqliteOnly) {
    if (Matches(name, pattern)) return std::string("SQLite only: ") + reason;
  }
  for (const auto& [pattern, reason] : kNotYetHere) {
    if (Matches(name, pattern)) return std::string("not yet on PostgreSQL: ") + reason;
  }
  return std::nullopt;
}

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(TARNBECK_SOURCE_DIR) + "/" + relative, std::ios::binary);
  if (!in.good()) throw std::runtime_error("cannot read " + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

struct PgConnDeleter {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
using PgConn = std::unique_ptr<PGconn, PgConnDeleter>;

std::string Quoted(const std::string& value) {
  std::string out = "'";
  for (char c : value) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

PgConn Connect(const std::string& database, bool superuser) {
  const PgCluster& cluster = PgCluster::Get();
  std::string info = superuser ? "host=" + Quoted(cluster.socket_dir) + " port=" + cluster.port + " user=postgres"
                               : "host=" + cluster.host + " port=" + cluster.port + " user=" + Quoted(cluster.user) +
                                     " password=" + Quoted(cluster.password);
  info += " dbname=" + Quoted(database) + " connect_timeout=10";
  PgConn conn(PQconnectdb(info.c_str()));
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    throw std::runtime_error("cannot connect to " + database + ": " + PQerrorMessage(conn.get()));
  }
  PQsetNoticeProcessor(conn.get(), [](void*, const char*) {}, nullptr);
  return conn;
}

// Every row of the last statement of `sql` that gives rows; booleans as 1/0.
PgRows Run(PGconn* conn, const std::string& sql) {
  if (PQsendQuery(conn, sql.c_str()) == 0) throw std::runtime_error(std::string("test SQL failed: ") + PQerrorMessage(conn));
  PgRows rows;
  std::string error;
  while (PGresult* result = PQgetResult(conn)) {
    ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_TUPLES_OK) {
      rows.clear();
      for (int r = 0; r < PQntuples(result); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < PQnfields(result); ++c) {
          if (PQgetisnull(result, r, c)) {
            row.emplace_back("NULL");
          } else if (PQftype(result, c) == 16) {  // bool
            row.emplace_back(PQgetvalue(result, r, c)[0] == 't' ? "1" : "0");
          } else if (PQftype(result, c) == 1114) {  // timestamp: a date alone as the library writes it
            std::string value = PQgetvalue(result, r, c);
            if (value.size() == 19 && value.compare(10, 9, " 00:00:00") == 0) value.resize(10);
            row.push_back(std::move(value));
          } else {
            row.emplace_back(PQgetvalue(result, r, c));
          }
        }
        rows.push_back(std::move(row));
      }
    } else if (status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY && error.empty()) {
      error = PQresultErrorMessage(result);
    }
    PQclear(result);
  }
  if (!error.empty()) throw std::runtime_error("test SQL failed: " + error + " in: " + sql);
  return rows;
}

const char* const kSyncIdentities = R"(
CREATE FUNCTION tb_test_sync_identities() RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  r record;
  seq text;
  top bigint;
  last bigint;
  called boolean;
BEGIN
  FOR r IN SELECT table_name, column_name FROM information_schema.columns
           WHERE table_schema = 'public' AND is_identity = 'YES' LOOP
    EXECUTE format('SELECT max(%I) FROM %I', r.column_name, r.table_name) INTO top;
    CONTINUE WHEN top IS NULL;
    seq := pg_get_serial_sequence(format('%I', r.table_name), r.column_name);
    EXECUTE format('SELECT last_value, is_called FROM %s', seq) INTO last, called;
    IF top > last OR (NOT called AND top >= last) THEN
      PERFORM setval(seq, top);
    END IF;
  END LOOP;
END
$$;
)";

// The template database for `demo`, made when missing.
std::string Template(WithDemo demo) {
  static std::string names[2];
  std::string& name = names[demo == WithDemo::kYes];
  if (!name.empty()) return name;
  std::string sql = ReadSource("db/postgresql/schema.sql") + ReadSource("db/postgresql/procedures.sql");
  if (demo == WithDemo::kYes) sql += ReadSource("db/postgresql/demo.sql");
  sql += kSyncIdentities;
  std::string wanted = "tb_template_" + Md5Hex(sql).substr(0, 16) + (demo == WithDemo::kYes ? "_demo" : "");
  PgConn admin = Connect("postgres", true);
  Run(admin.get(), "SELECT pg_advisory_lock(482913)");
  try {
    if (Run(admin.get(), "SELECT 1 FROM pg_database WHERE datistemplate AND datname = " + Quoted(wanted)).empty()) {
      Run(admin.get(), "DROP DATABASE IF EXISTS " + wanted + " WITH (FORCE)");
      Run(admin.get(), "CREATE DATABASE " + wanted + " OWNER " + PgCluster::Get().user);
      {
        PgConn owner = Connect(wanted, false);
        Run(owner.get(), sql);
      }
      Run(admin.get(), "ALTER DATABASE " + wanted + " IS_TEMPLATE true");
    }
  } catch (...) {
    Run(admin.get(), "SELECT pg_advisory_unlock(482913)");
    throw;
  }
  Run(admin.get(), "SELECT pg_advisory_unlock(482913)");
  name = wanted;
  return name;
}

std::string DatabaseName() {
  static std::atomic<int> counter{0};
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info != nullptr ? std::string(info->test_suite_name()) + "_" + info->name() : "test";
  std::string out = "tb_";
  for (char c : test) out += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
  // Identifiers are cut at 63 bytes: the process id and a counter keep the end unique.
  return out.substr(0, 40) + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

class PgTestDatabase : public ServerDatabase {
 public:
  explicit PgTestDatabase(WithDemo demo) : name_(DatabaseName()) {
    std::string from = Template(demo);
    PgConn admin = Connect("postgres", true);
    Run(admin.get(), "CREATE DATABASE " + name_ + " TEMPLATE " + from + " OWNER " + PgCluster::Get().user);
  }
  ~PgTestDatabase() override {
    conn_.reset();
    try {
      PgConn admin = Connect("postgres", true);
      Run(admin.get(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "dropping " << name_ << ": " << e.what();
    }
  }

  std::u16string ConnectionString() const override { return FromUtf8(PgCluster::Get().ConnectionString(name_)); }

  PgRows Rows(const std::string& written) override {
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) conn_ = Connect(name_, false);
    const std::string sql = ForThisEngine(written);
    bool writes = sql.find("INSERT") != std::string::npos || sql.find("insert") != std::string::npos;
    if (!writes) return Run(conn_.get(), sql);
    // One transaction, the keys' sequences moved in it (a failing batch leaves nothing).
    Run(conn_.get(), "BEGIN");
    try {
      PgRows rows = Run(conn_.get(), sql);
      Run(conn_.get(), "SELECT tb_test_sync_identities(); COMMIT");
      return rows;
    } catch (...) {
      Run(conn_.get(), "ROLLBACK");
      throw;
    }
  }

 private:
  // The plan with sequential scans priced out (the planner reads a table whole only where no index
  // can serve): its "Seq Scan" lines. The demo's tables are small enough that the planner would
  // otherwise read them whole whatever the indexes.
  std::string FullScans(const std::string& tsql) override {
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) conn_ = Connect(name_, false);
    data::TranslatedBatch batch = data::TranslateTsql(FromUtf8(tsql), data::SqlDialect::kPostgresql);
    std::string scans;
    for (const auto& row : Run(conn_.get(), "BEGIN; SET LOCAL enable_seqscan = off; EXPLAIN " +
                                                batch.statements.back().sql + "; COMMIT")) {
      if (row.at(0).find("Seq Scan") != std::string::npos) scans += row.at(0) + "\n";
    }
    return scans;
  }

  std::string ForThisEngine(const std::string& sql) {
    static const std::regex create(
        R"(^\s*CREATE\s+TRIGGER\s+(\w+)\s+(BEFORE|AFTER)\s+(INSERT|UPDATE|DELETE)\s+ON\s+(\w+)\s+)"
        R"((?:WHEN\s+([\s\S]*?)\s+)?BEGIN\s+SELECT\s+RAISE\s*\(\s*ABORT\s*,\s*'([^']*)'\s*\)\s*;\s*END\s*;?\s*$)",
        std::regex::icase);
    static const std::regex drop(R"(^\s*DROP\s+TRIGGER\s+(\w+)\s*;?\s*$)", std::regex::icase);
    static const std::regex ifnull(R"(\bifnull\s*\()", std::regex::icase);
    std::smatch m;
    if (std::regex_match(sql, m, create)) {
      const std::string name = m[1], table = m[4];
      trigger_tables_[name] = table;
      return "CREATE FUNCTION " + name + "_raises() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '" +
             std::string(m[6]) + "'; END $$; CREATE TRIGGER " + name + " " + std::string(m[2]) + " " +
             std::string(m[3]) + " ON " + table + " FOR EACH ROW " +
             (m[5].matched ? "WHEN (" + std::string(m[5]) + ") " : std::string()) + "EXECUTE FUNCTION " + name +
             "_raises()";
    }
    if (std::regex_match(sql, m, drop) && trigger_tables_.count(m[1]) > 0) {
      const std::string name = m[1];
      return "DROP TRIGGER " + name + " ON " + trigger_tables_[name] + "; DROP FUNCTION " + name + "_raises()";
    }
    return std::regex_replace(sql, ifnull, "coalesce(");
  }

  std::string name_;
  PgConn conn_;
  std::map<std::string, std::string> trigger_tables_;
};

}  // namespace

// Before main: this program's TestDatabases are on the cluster.
[[maybe_unused]] const bool kRegistered = [] {
  UseServerDatabases({[](WithDemo demo) -> std::unique_ptr<ServerDatabase> {
                        return std::make_unique<PgTestDatabase>(demo);
                      },
                      &SkipReason});
  return true;
}();

}  // namespace tarnbeck::testing
