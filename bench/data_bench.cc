// The data layer's cost over the engine's own: LookupValue and InsertAndGetIdentity through the whole
// stack (module state, pool, translator cache, statement cache, variants) against the raw sqlite3
// prepared statement of the same SQL on the same file in the same run; GetWebText served from a
// filled host dictionary; and eight threads inserting at once. The lookups run twice: one text
// again and again, and texts with another value written in each time.
//
//   TMPDIR=/dev/shm build-perf/bench/data_bench --benchmark_min_time=1 --benchmark_repetitions=3
//
// (TMPDIR on a memory file system leaves the disk's syncs out, so that the library's own cost shows.)
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/database_init.h"
#include "data/pool.h"
#include "data/sqlite_functions.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "frame/web_text.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

constexpr int kTextRows = 20000;

// A membership database in a temporary directory, with kTextRows web_text rows.
class BenchDatabase {
 public:
  BenchDatabase() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarnbeck-bench-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) std::abort();
    dir_ = buffer.data();
    path_ = dir_ + "/bench.db";
    data::CreateSqliteDatabase(path_, false, false);
    sqlite3* db = Open();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO web_text (web_text_area, web_text_label, text_id, web_text) VALUES (?, ?, 1, ?)",
                       -1, &insert, nullptr);
    for (int i = 0; i < kTextRows; ++i) {
      std::string area = i % 2 ? "General" : "Lookup";
      std::string label = "Key" + std::to_string(i);
      std::string text = "  The text of " + label + "  ";
      sqlite3_bind_text(insert, 1, area.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, label.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, text.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ~BenchDatabase() {
    data::ClearSessionPool();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // A raw connection set up as the provider sets up its own (WAL, synchronous FULL, the collation).
  sqlite3* Open() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    data::RegisterSqliteFunctions(db, &scope_);
    return db;
  }

  std::u16string ConnectionString() const { return u"Provider=SQLite;Data Source=" + FromUtf8(path_); }

 private:
  std::string dir_;
  std::string path_;
  data::SqliteScope scope_;
};

BenchDatabase& Database() {
  static BenchDatabase* db = new BenchDatabase();
  return *db;
}

constexpr char16_t kLookupSql[] =
    u"SELECT web_text FROM web_text WHERE web_text_area = 'General' AND web_text_label = 'Key12345' AND text_id = 1";

void BM_LookupValue_Stack(benchmark::State& state) {
  frame::CurrentModuleState().ConnectionString = Database().ConnectionString();
  const std::u16string sql = kLookupSql;
  for (auto _ : state) {
    Variant v = frame::LookupValue(sql, u"");
    benchmark::DoNotOptimize(v);
  }
  if (frame::LookupValue(sql, u"").string() != u"The text of Key12345") state.SkipWithError("wrong value");
}
BENCHMARK(BM_LookupValue_Stack);

// The same query as a prepared statement kept by the caller: step, read the text, reset.
void BM_LookupValue_RawSqlite(benchmark::State& state) {
  sqlite3* db = Database().Open();
  sqlite3_stmt* stmt = nullptr;
  std::string sql = ToUtf8(kLookupSql);
  sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  for (auto _ : state) {
    std::u16string value;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      value.assign(static_cast<const char16_t*>(sqlite3_column_text16(stmt, 0)),
                   static_cast<size_t>(sqlite3_column_bytes16(stmt, 0)) / 2);
    }
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(value);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_LookupValue_RawSqlite);

// A lookup with another value written in each time (as the library's pages build their SQL), so
// that no text repeats within the caches: the translation comes from the text's shape and the
// statement is prepared anew. Against sqlite3 preparing, stepping and finalizing the same texts.
std::u16string DistinctLookupSql(int i) {
  return u"SELECT web_text FROM web_text WHERE web_text_area = '" + std::u16string(i % 2 ? u"General" : u"Lookup") +
         u"' AND web_text_label = 'Key" + FromUtf8(std::to_string(i)) + u"' AND text_id = 1";
}

void BM_LookupValue_DistinctTexts_Stack(benchmark::State& state) {
  frame::CurrentModuleState().ConnectionString = Database().ConnectionString();
  int i = 0;
  for (auto _ : state) {
    Variant v = frame::LookupValue(DistinctLookupSql(i), u"");
    i = (i + 7) % kTextRows;
    benchmark::DoNotOptimize(v);
  }
  if (frame::LookupValue(DistinctLookupSql(12345), u"").string() != u"The text of Key12345") {
    state.SkipWithError("wrong value");
  }
}
BENCHMARK(BM_LookupValue_DistinctTexts_Stack);

void BM_LookupValue_DistinctTexts_RawSqlite(benchmark::State& state) {
  sqlite3* db = Database().Open();
  int i = 0;
  for (auto _ : state) {
    std::string sql = ToUtf8(DistinctLookupSql(i));
    i = (i + 7) % kTextRows;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    std::u16string value;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      value.assign(static_cast<const char16_t*>(sqlite3_column_text16(stmt, 0)),
                   static_cast<size_t>(sqlite3_column_bytes16(stmt, 0)) / 2);
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(value);
  }
  sqlite3_close(db);
}
BENCHMARK(BM_LookupValue_DistinctTexts_RawSqlite);

void BM_InsertAndGetIdentity_Stack(benchmark::State& state) {
  frame::CurrentModuleState().ConnectionString = Database().ConnectionString();
  const std::u16string sql =
      u"INSERT INTO web_config (global_config, setting) VALUES (NULL, 'bench')";  // NULL names never collide
  for (auto _ : state) {
    Variant v = frame::InsertAndGetIdentity(sql, u"");
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_InsertAndGetIdentity_Stack);

void BM_InsertAndGetIdentity_RawSqlite(benchmark::State& state) {
  sqlite3* db = Database().Open();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v3(db, "INSERT INTO web_config (global_config, setting) VALUES (NULL, 'bench')", -1,
                     SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  for (auto _ : state) {
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_InsertAndGetIdentity_RawSqlite);

// Labels served from a host dictionary holding every key, settings from a settings dictionary:
// no database access.
void BM_GetWebText_HostDictionary(benchmark::State& state) {
  frame::ModuleState& module = frame::CurrentModuleState();
  auto texts = std::make_shared<MemoryHostDictionary>();
  for (int i = 0; i < 1000; ++i) {
    texts->Set(u"GeneralKey" + FromUtf8(std::to_string(i)) + u"1", Variant(u"Label " + FromUtf8(std::to_string(i))));
  }
  auto settings = std::make_shared<MemoryHostDictionary>();
  settings->Set(u"globalShowLabel", Variant(u"False"));
  module.ShowTextDictionary = texts;
  module.WebConfigDictionary = settings;
  module.TextID = 1;
  module.ConnectionString = u"Provider=SQLite;Data Source=/nonexistent/never-opened.db";
  const std::u16string area = u"General";
  const std::u16string key = u"Key500";
  const std::u16string fallback = u"Default";
  for (auto _ : state) {
    Variant v = frame::GetWebText(area, key, fallback);
    benchmark::DoNotOptimize(v);
  }
  if (frame::GetWebText(area, key, fallback).string() != u"Label 500") state.SkipWithError("wrong value");
  module.ShowTextDictionary.reset();
  module.WebConfigDictionary.reset();
}
BENCHMARK(BM_GetWebText_HostDictionary);

// Eight threads, each running 500 one-row inserts through InsertAndGetIdentity on one file.
void BM_InsertAndGetIdentity_8Threads(benchmark::State& state) {
  constexpr int kThreads = 8;
  constexpr int kInserts = 500;
  const std::u16string cs = Database().ConnectionString();
  int64_t total = 0;
  for (auto _ : state) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        frame::CurrentModuleState().ConnectionString = cs;
        for (int i = 0; i < kInserts; ++i) {
          if (ToInt32(frame::InsertAndGetIdentity(
                  u"INSERT INTO web_config (global_config, setting) VALUES (NULL, 'threads')", u"")) == 0) {
            ++failures;
          }
        }
      });
    }
    for (std::thread& t : threads) t.join();
    if (failures != 0) state.SkipWithError("an insert failed");
    total += kThreads * kInserts;
  }
  state.SetItemsProcessed(total);
}
BENCHMARK(BM_InsertAndGetIdentity_8Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tarnbeck

BENCHMARK_MAIN();
