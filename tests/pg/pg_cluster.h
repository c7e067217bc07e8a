// PgCluster: the throw-away PostgreSQL cluster that scripts/pg-cluster started (the ctest fixture
// pg_cluster starts one per build; by hand: `scripts/pg-cluster start`), read from the `env` file in
// $TARNBECK_PG_DIR (default: the script's own default folder). PgDatabase: a database of its own
// in that cluster for one test, dropped at the end. Statements go through the stock client, psql:
// over TCP with the library's role and password, or over the socket as the superuser for what a
// database administrator does (create and drop databases).
#ifndef TARNBECK_TESTS_PG_PG_CLUSTER_H_
#define TARNBECK_TESTS_PG_PG_CLUSTER_H_

#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarnbeck::testing {

using PgRows = std::vector<std::vector<std::string>>;

struct PgCluster {
  std::string host;
  std::string port;
  std::string user;
  std::string password;
  std::string socket_dir;
  std::string bindir;

  // The running cluster. Throws std::runtime_error when there is none.
  static const PgCluster& Get();
  // The cluster whose `env` file is in `dir` (one a test started itself). Throws as Get().
  static PgCluster Read(const std::string& dir);
  // Driver={PostgreSQL Unicode};Server=...;Port=...;Database=<database>;Uid=...;Pwd=...
  std::string ConnectionString(const std::string& database) const;
  // Runs `sql` over TCP as the library's role on `database`, as PgDatabase::Rows does.
  PgRows Rows(const std::string& database, const std::string& sql, const TempDir& dir) const;
};

// Thrown for a statement the server refused: what psql printed on its error output.
struct PsqlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class PgDatabase {
 public:
  // A new empty database owned by the library's role, named after the running test.
  PgDatabase();
  ~PgDatabase();
  PgDatabase(const PgDatabase&) = delete;
  PgDatabase& operator=(const PgDatabase&) = delete;

  const std::string& name() const { return name_; }
  // Driver={PostgreSQL Unicode};Server=...;Port=...;Database=<name>;Uid=...;Pwd=...
  std::string ConnectionString() const;

  // Runs `sql` (any number of statements, in one transaction) as the library's role over TCP;
  // every row of the last statement that gives rows, each column as text, "NULL" for a null.
  // Throws PsqlError on the first failing statement (and nothing of the batch stays).
  PgRows Rows(const std::string& sql) const;
  void Exec(const std::string& sql) const { Rows(sql); }
  // A file of the source tree, run as Exec does.
  void RunFile(const std::string& relative) const;
  // schema.sql, procedures.sql and (with `demo`) demo.sql of db/postgresql/.
  void Load(bool demo) const;

 private:
  std::string name_;
  TempDir dir_;
};

// Runs `sql` through psql with `args` (connection options), in one transaction unless
// `one_transaction` is false (each statement then commits on its own); as PgDatabase::Rows.
// `bindir`: the server's programs (empty: those of PgCluster::Get()).
PgRows RunPsql(const std::string& args, const std::string& password, const std::string& sql, const TempDir& dir,
               bool one_transaction = true, const std::string& bindir = "");

// The superuser over the socket, on database `database`, each statement on its own.
PgRows RunAsSuperuser(const std::string& database, const std::string& sql);

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_PG_PG_CLUSTER_H_
