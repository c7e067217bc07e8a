// tarnbeck_soak: runs the soak (soak.h) and prints its figures.
//
//   tarnbeck_soak [--threads 16] [--seconds 20] [--flows N] [--warmup 0.25] [--seed 1]
//                 [--database PATH] [--keep] [--max-heap-growth-kb KB]
//                 [--busy-timeout-ms MS] [--no-stock-reader] [--no-backup] [--db CONNECTION-STRING]
//
// Without --database the run uses a fresh demo database in a temporary directory (under $TMPDIR),
// removed afterwards unless --keep. --db names the database by a connection string: a file's
// (Provider=SQLite;Data Source=PATH, as --database PATH) or a PostgreSQL database's ODBC string
// (Driver={PostgreSQL Unicode};Server=...;Database=...;Uid=...;Pwd=..., made by `tarnbeck db init
// CONN --demo`; the run writes to it, so give it a database of its own; one holding an earlier
// run's members is refused). On a server the stock
// reader, the backup and the busy timeout, which are the file's, are skipped with a line saying so. The stock reader runs beside the workers and a backup is taken in
// the middle of the run (PATH.soak-backup beside the database), unless turned off. The exit status is
// 0 when every flow completed, every database check passed (the backup's too), the stock reader met
// no error and, with --max-heap-growth-kb, the heap growth after the warm-up is bounded: the engine's
// within its page caches' bound and the library's own (outside the engine) within KB; 1 otherwise; 2
// for bad arguments.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "data/connection_string.h"
#include "data/database_init.h"
#include "data/pool.h"
#include "soak/soak.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace {

int Usage(const std::string& message) {
  std::cerr << "tarnbeck_soak: " << message
            << "\nusage: tarnbeck_soak [--threads N] [--seconds S] [--flows N] [--warmup F] [--seed N] "
               "[--database PATH] [--keep] [--max-heap-growth-kb KB] [--busy-timeout-ms MS] [--no-stock-reader] "
               "[--no-backup] [--db CONNECTION-STRING]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tarnbeck::soak::Options options;
  bool keep = false;
  bool backup = true;
  options.stock_reader = true;
  long long max_growth_kb = -1;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
        return argv[++i];
      };
      if (arg == "--threads") {
        options.threads = std::stoi(value());
      } else if (arg == "--seconds") {
        options.seconds = std::stod(value());
      } else if (arg == "--flows") {
        options.flows_per_thread = std::stoll(value());
      } else if (arg == "--warmup") {
        options.warmup_fraction = std::stod(value());
      } else if (arg == "--seed") {
        options.seed = static_cast<uint32_t>(std::stoul(value()));
      } else if (arg == "--database") {
        options.database = value();
      } else if (arg == "--db") {
        const std::u16string text = tarnbeck::FromUtf8(value());
        const tarnbeck::data::ConnectionString parsed = tarnbeck::data::ConnectionString::Parse(text);
        if (parsed.provider() == tarnbeck::data::ProviderKind::kOdbc) {
          options.server = tarnbeck::ToUtf8(text);
        } else if (auto file = parsed.EmbeddedFile(); file && !file->empty()) {
          options.database = tarnbeck::ToUtf8(*file);
        } else {
          return Usage("--db names no database file");
        }
      } else if (arg == "--busy-timeout-ms") {
        options.busy_timeout_ms = std::stoi(value());
      } else if (arg == "--no-stock-reader") {
        options.stock_reader = false;
      } else if (arg == "--no-backup") {
        backup = false;
      } else if (arg == "--keep") {
        keep = true;
      } else if (arg == "--max-heap-growth-kb") {
        max_growth_kb = std::stoll(value());
      } else {
        return Usage("unknown argument " + arg);
      }
    }
  } catch (const tarnbeck::Error& error) {
    return Usage("bad connection string: error " + std::to_string(error.number()) + ": " +
                 tarnbeck::ToUtf8(error.description()));
  } catch (const std::exception& error) {
    return Usage(error.what());
  }
  if (options.threads < 1 || options.seconds <= 0 || options.warmup_fraction < 0 || options.warmup_fraction >= 1) {
    return Usage("threads must be at least 1, seconds above 0 and the warm-up a fraction below 1");
  }

  std::string dir;
  try {
    if (options.database.empty() && options.server.empty()) {
      const char* base = std::getenv("TMPDIR");
      std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarnbeck-soak-XXXXXX";
      if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
      dir = pattern;
      options.database = dir + "/soak.db";
      tarnbeck::data::CreateSqliteDatabase(options.database, true, false);
    }
    if (backup && options.server.empty()) options.backup = options.database + ".soak-backup";
    options.release_records = true;
    tarnbeck::soak::Report report = tarnbeck::soak::RunSoak(options);
    std::cout << tarnbeck::soak::Describe(report, options);
    bool ok = report.Failures() == 0 && report.check.problems.empty() && report.stock_reader.errors == 0 &&
              report.backup.error.empty() && report.backup.check.problems.empty();
    if (max_growth_kb >= 0) {
      const tarnbeck::soak::MemoryVerdict verdict =
          tarnbeck::soak::JudgeMemory(report, options.warmup_fraction, max_growth_kb);
      std::cout << "  memory verdict: " << (verdict.steady ? "bounded" : "GROWING") << ": " << verdict.text << "\n";
      ok = ok && verdict.steady;
    }
    std::cout << (ok ? "soak passed" : "soak FAILED") << "\n";
    tarnbeck::data::ClearSessionPool();
    if (!options.backup.empty() && dir.empty() && !keep) std::remove(options.backup.c_str());
    if (!dir.empty()) {
      if (keep) {
        std::cout << "database kept at " << options.database << "\n";
      } else {
        std::filesystem::remove_all(dir);
      }
    }
    return ok ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "tarnbeck_soak: " << error.what() << "\n";
    if (!dir.empty() && !keep) std::filesystem::remove_all(dir);
    return 1;
  }
}
