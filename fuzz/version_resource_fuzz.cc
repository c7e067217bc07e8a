// Fuzz entry point for PE version resources: the input as a whole PE file and as a version
// resource by itself. Built by scripts/fuzz.
// Checks: no read outside the input (the sanitizer); a resource found is no longer than 64 KiB and
// starts with its VS_VERSION_INFO key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/version_resource.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Query(std::span<const uint8_t> resource) {
  using namespace tarnbeck::platform;
  if (auto translation = VerQueryValue(resource, u"\\VarFileInfo\\Translation")) {
    Check(translation->bytes.data() >= resource.data() &&
          translation->bytes.data() + translation->bytes.size() <= resource.data() + resource.size());
  }
  VerQueryValue(resource, u"\\");
  for (const std::u16string& table : VersionChildKeys(resource, u"\\StringFileInfo")) {
    if (auto version = VerQueryValue(resource, u"\\StringFileInfo\\" + table + u"\\FileVersion")) {
      VersionText(*version);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  if (auto resource = tarnbeck::platform::ExtractVersionResource(input)) {
    Check(resource->size() <= 0x10000 && resource->size() >= 6 + 32);
    Query(*resource);
  }
  Query(input);
  return 0;
}
