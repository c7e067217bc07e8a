// Fuzz entry point for the page-script reader: any bytes as a script. Steps are read and decoded
// only (ParsePageScript, ReadStep with a resolver that knows one object), never run, so that no
// input reaches a database or a file. Checks: no crash; every refusal is an Error numbered 5 or 424
// whose message names the step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "host/page_script.h"
#include "tarnbeck/error.h"
#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tarnbeck::host::ReadStep;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  nlohmann::json document;
  std::string message;
  if (!tarnbeck::host::ParsePageScript(text, document, message)) {
    Check(!message.empty());
    return 0;
  }
  auto known = std::make_shared<tarnbeck::MemoryHostDictionary>();
  tarnbeck::host::ObjectResolver resolve = [&](const std::string& name) -> std::shared_ptr<tarnbeck::Object> {
    if (name == "d") return known;
    throw tarnbeck::Error(424, u"no object named '" + tarnbeck::FromUtf8(name) + u"'");
  };
  size_t number = 0;
  for (const nlohmann::json& step : document) {
    ++number;
    try {
      ReadStep(step, number, resolve);
    } catch (const tarnbeck::Error& error) {
      Check(error.number() == 5 || error.number() == 424);
      Check(error.description().rfind(u"step " + tarnbeck::FromUtf8(std::to_string(number)) + u": ", 0) == 0);
    }
  }
  return 0;
}
