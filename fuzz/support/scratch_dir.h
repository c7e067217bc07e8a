// ScratchDir: a fuzz target's own temporary directory, made on first use and removed with what it
// holds when the process exits normally (a crashing run leaves it, with the files it crashed on).
#ifndef TARNBECK_FUZZ_SUPPORT_SCRATCH_DIR_H_
#define TARNBECK_FUZZ_SUPPORT_SCRATCH_DIR_H_

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tarnbeck::fuzzing {

// REQUIRES: the same `name` on every call of one process. The directory is /tmp/tarnbeck-<name>-XXXXXX.
inline const std::string& ScratchDir(const std::string& name) {
  static const std::string dir = [&] {
    std::string pattern = "/tmp/tarnbeck-" + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  static const bool cleaned = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return true;
  }();
  (void)cleaned;
  return dir;
}

}  // namespace tarnbeck::fuzzing

#endif  // TARNBECK_FUZZ_SUPPORT_SCRATCH_DIR_H_
