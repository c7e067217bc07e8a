// TempDir: a new empty directory under $TMPDIR (or /tmp), removed with everything in it at the end.
#ifndef TARNBECK_TESTS_SUPPORT_TEMP_DIR_H_
#define TARNBECK_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>

namespace tarnbeck::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_SUPPORT_TEMP_DIR_H_
