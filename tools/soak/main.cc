// tarnbeck_soak: runs the soak (soak.h) and prints its figures.
//
//   tarnbeck_soak [--threads 16] [--seconds 20] [--flows N] [--warmup 0.25] [--seed 1]
//                 [--database PATH] [--keep] [--max-heap-growth-kb KB]
//                 [--busy-timeout-ms MS]
//
// Without --database the run uses a fresh demo database in a temporary directory (under $TMPDIR),
// removed afterwards unless --keep. The exit status is 0 when every flow completed, every database
// check passed and, with --max-heap-growth-kb, the heap the library and the engine hold (the heap in
// use less the soak's own records of the run) grew by no more than that after the warm-up; 1 otherwise; 2 for bad
// arguments.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "data/database_init.h"
#include "data/pool.h"
#include "soak/soak.h"

namespace {

int Usage(const std::string& message) {
  std::cerr << "tarnbeck_soak: " << message
            << "\nusage: tarnbeck_soak [--threads N] [--seconds S] [--flows N] [--warmup F] [--seed N] "
               "[--database PATH] [--keep] [--max-heap-growth-kb KB] [--busy-timeout-ms MS]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tarnbeck::soak::Options options;
  bool keep = false;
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
      } else if (arg == "--busy-timeout-ms") {
        options.busy_timeout_ms = std::stoi(value());
      } else if (arg == "--keep") {
        keep = true;
      } else if (arg == "--max-heap-growth-kb") {
        max_growth_kb = std::stoll(value());
      } else {
        return Usage("unknown argument " + arg);
      }
    }
  } catch (const std::exception& error) {
    return Usage(error.what());
  }
  if (options.threads < 1 || options.seconds <= 0 || options.warmup_fraction < 0 || options.warmup_fraction >= 1) {
    return Usage("threads must be at least 1, seconds above 0 and the warm-up a fraction below 1");
  }

  std::string dir;
  try {
    if (options.database.empty()) {
      const char* base = std::getenv("TMPDIR");
      std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarnbeck-soak-XXXXXX";
      if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
      dir = pattern;
      options.database = dir + "/soak.db";
      tarnbeck::data::CreateSqliteDatabase(options.database, true, false);
    }
    tarnbeck::soak::Report report = tarnbeck::soak::RunSoak(options);
    std::cout << tarnbeck::soak::Describe(report, options);
    bool ok = report.Failures() == 0 && report.check.problems.empty();
    if (max_growth_kb >= 0) {
      const long long growth = report.LibraryKbEnd() - report.LibraryKbAfterWarmup(options.warmup_fraction);
      const bool steady = growth <= max_growth_kb;
      std::cout << "  library and engine heap growth after warm-up " << growth << " KiB (limit " << max_growth_kb
                << "): " << (steady ? "steady" : "GROWING") << "\n";
      ok = ok && steady;
    }
    std::cout << (ok ? "soak passed" : "soak FAILED") << "\n";
    tarnbeck::data::ClearSessionPool();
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
