#include "data/data_version.h"

#include <sqlite3.h>

#include <atomic>

#include "data/sqlite_statements.h"
#include "tarnbeck/convert.h"

namespace tarnbeck::data {

namespace {

std::atomic<uint64_t> own_commits{0};

struct ChangeCounter {
  uint64_t commits = 0;  // this connection's
  bool looked = false;   // tb_data_changed has been called
  int64_t last_version = 0;
  uint64_t last_commits = 0;
};

int CountCommit(void* context) {
  ++static_cast<ChangeCounter*>(context)->commits;
  own_commits.fetch_add(1, std::memory_order_acq_rel);
  return 0;  // let the commit go on
}

void DataChanged(sqlite3_context* context, int, sqlite3_value** argv) {
  auto* counter = static_cast<ChangeCounter*>(sqlite3_user_data(context));
  const int64_t version = sqlite3_value_int64(argv[0]);
  const bool changed =
      !counter->looked || version != counter->last_version || counter->commits != counter->last_commits;
  counter->looked = true;
  counter->last_version = version;
  counter->last_commits = counter->commits;
  sqlite3_result_int(context, changed ? 1 : 0);
}

}  // namespace

int InstallChangeCounter(sqlite3* db) {
  auto* counter = new ChangeCounter;
  // On failure the engine calls the destructor itself.
  const int rc =
      sqlite3_create_function_v2(db, "tb_data_changed", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, counter, DataChanged,
                                 nullptr, nullptr, [](void* p) { delete static_cast<ChangeCounter*>(p); });
  if (rc != SQLITE_OK) return rc;
  sqlite3_commit_hook(db, CountCommit, counter);
  return SQLITE_OK;
}

uint64_t OwnCommitCount() { return own_commits.load(std::memory_order_acquire); }

std::optional<bool> ChangedSinceLastLook(Session& session) {
  auto* statements = dynamic_cast<SqliteStatements*>(&session);
  if (statements == nullptr) return std::nullopt;
  // The pragma itself, not its table-valued form, which prepares the pragma afresh at every use;
  // the function reads no table, so the two take one read transaction.
  std::unique_ptr<BufferedCursor> version = statements->Query("PRAGMA data_version", {});
  if (version->AtEnd()) return true;
  std::unique_ptr<BufferedCursor> changed = statements->Query("SELECT tb_data_changed(?)", {version->Value(0)});
  return changed->AtEnd() || ToInt32(changed->Value(0)) != 0;
}

}  // namespace tarnbeck::data
