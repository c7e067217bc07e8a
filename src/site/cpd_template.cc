/*
 * Works out where the default CPD template should be from the path of the running program, and
 * tests a candidate by opening it. The search uses the same test as a named template, so both
 * agree on what counts as readable.
 */
#include "site/cpd_template.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <system_error>

#ifndef TARNBECK_DATA_FROM_BINDIR
#define TARNBECK_DATA_FROM_BINDIR "../share/tarnbeck"
#endif

namespace tarnbeck::site {

namespace fs = std::filesystem;

std::vector<fs::path> DefaultCpdTemplatePlaces(const fs::path& program) {
  const fs::path bin = program.parent_path();
  return {(bin / TARNBECK_DATA_FROM_BINDIR / "cpd_template.dotx").lexically_normal(),
          (bin.parent_path() / "examples" / "cpd_template.dotx").lexically_normal()};
}

std::string DefaultCpdTemplate(std::ostream& err) {
  std::error_code error;
  // The error_code form does not throw. On failure `self` is empty, and both places become
  // relative to the current directory.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  const std::vector<fs::path> places = DefaultCpdTemplatePlaces(self);
  for (const fs::path& place : places) {
    if (UnreadableTemplate(place.string()).empty()) return place.string();
  }
  err << "tarnbeck serve: no CPD template at " << places[0].string() << " or " << places[1].string()
      << "; CPD statements fail until one is put there or --cpd-template names one\n";
  return places[0].string();
}

std::string UnreadableTemplate(const std::string& path) {
  const auto failure = [](int number) {
    return std::string(std::strerror(number)) + " (errno " + std::to_string(number) + ")";
  };
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return failure(errno);
  struct stat status {};
  // errno is saved here because close may overwrite it.
  const int stat_error = ::fstat(fd, &status) != 0 ? errno : 0;
  ::close(fd);
  if (stat_error != 0) return failure(stat_error);
  // A read-only open of a directory succeeds, so it needs its own test.
  if (S_ISDIR(status.st_mode)) return failure(EISDIR);
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  return {};
}

}  // namespace tarnbeck::site
