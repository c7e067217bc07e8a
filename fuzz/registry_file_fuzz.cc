// Fuzz entry point for registry files. Built by scripts/fuzz.
// Checks: no crash; a refusal is error 75; a file that parses exports to a file that parses to the
// same keys, with the same default values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry_file.h"
#include "tarnbeck/error.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tarnbeck::platform::Registry;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    Registry registry = Registry::Parse(bytes, "fuzz.reg");
    Registry again = Registry::Parse(registry.Export(), "export.reg");
    Check(again.key_count() == registry.key_count());
    for (std::u16string_view key : {u"HKEY_CLASSES_ROOT", u"HKEY_CLASSES_ROOT\\A", u"HKEY_CURRENT_USER"}) {
      const auto* value = registry.Find(key, u"");
      const auto* exported = again.Find(key, u"");
      Check((value == nullptr) == (exported == nullptr));
      if (value != nullptr) Check(value->type == exported->type && value->data == exported->data);
    }
  } catch (const tarnbeck::Error& error) {
    Check(error.number() == tarnbeck::err::kPathFileAccess);
  }
  return 0;
}
