// Package: the parts of an Office Open XML file (a zip archive), read whole into memory and written
// back as a new archive. Part names are the archive's entry names ("word/document.xml").
//
// Limits keep a hostile or broken file from exhausting memory: the file itself is at most
// kMaxPackageBytes and every part at most kMaxPartBytes once inflated.
#ifndef TARNBECK_DOCENGINE_PACKAGE_H_
#define TARNBECK_DOCENGINE_PACKAGE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnbeck::docengine {

inline constexpr size_t kMaxPackageBytes = size_t{16} << 20;
inline constexpr size_t kMaxPartBytes = size_t{64} << 20;
// All parts together, once inflated.
inline constexpr size_t kMaxInflatedBytes = size_t{128} << 20;

// Raises 5: the template at `path` is not a word-processing document, because of `why`.
[[noreturn]] void RaiseNotDocument(const std::string& path, std::u16string_view why);

class Package {
 public:
  // Reads every entry of the archive at `path`. Errors: 53 when there is no such file; 75 when it
  // cannot be read; 5 when it is larger than kMaxPackageBytes, is no zip archive, is damaged, or has
  // a part larger than kMaxPartBytes, parts larger than kMaxInflatedBytes together, or a part whose
  // name leaves the package ("/..." or a ".." step).
  static Package Read(const std::string& path);

  // The bytes of the part `name`, or null when the package has none.
  const std::string* Find(std::string_view name) const;
  // Replaces the part `name`, or adds it at the end.
  void Put(std::string_view name, std::string bytes);

  // The package as a zip archive: the parts in their order, deflated, with a fixed time stamp so that
  // the same parts always give the same bytes. Errors: 7 when memory runs out.
  std::string Archive() const;

 private:
  std::vector<std::pair<std::string, std::string>> parts_;
};

}  // namespace tarnbeck::docengine

#endif  // TARNBECK_DOCENGINE_PACKAGE_H_
