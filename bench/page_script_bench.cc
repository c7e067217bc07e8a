// Reading a page script: one call step with N omitted arguments ({"missing": true}, 16 bytes each),
// as a valid script and with a syntax error at its very end (the reader then says which step the
// error is in); the time should grow in proportion to N.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "host/page_script.h"

namespace tarnbeck::host {
namespace {

std::string OneStepScript(int64_t arguments, bool broken) {
  std::string text = R"([{"call": "a.Member", "args": [)";
  for (int64_t i = 0; i < arguments; ++i) {
    text += i == 0 ? R"({"missing": true})" : R"(,{"missing": true})";
  }
  text += broken ? "]}" : "]}]";
  return text;
}

void BM_ParsePageScript(benchmark::State& state, bool broken) {
  const std::string text = OneStepScript(state.range(0), broken);
  for (auto _ : state) {
    nlohmann::json document;
    std::string message;
    bool read = ParsePageScript(text, document, message);
    if (read == broken) state.SkipWithError("unexpected outcome");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK_CAPTURE(BM_ParsePageScript, valid, false)->Arg(10'000)->Arg(100'000)->Arg(250'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParsePageScript, syntax_error_at_end, true)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(250'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnbeck::host

BENCHMARK_MAIN();
