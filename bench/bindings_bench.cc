// A late-bound call of a five-argument member (OleDB.fAssembleString) from C++, through the C
// interface, and the C interface's own parts: the difference is the overhead per call of the C host.
// bench/bindings_bench.py measures the same call from Python against C++ in one process.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "tarnbeck/c_api.h"
#include "tarnbeck/catalogue.h"

namespace tarnbeck {
namespace {

void BM_CxxLateBoundFiveArguments(benchmark::State& state) {
  std::shared_ptr<Object> object = CreateObject(u"tarnbeck.OleDB");
  std::array<Variant, 5> args{Variant(u"db.example.org"), Variant(u"web"), Variant(u"secret"), Variant(u"members"),
                              Variant(false)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(object->Invoke(u"fAssembleString", CallKind::kMethod, args));
  }
}
BENCHMARK(BM_CxxLateBoundFiveArguments);

void SetText(tarnbeck_variant& slot, const char* text) { tarnbeck_variant_set_string(&slot, text, std::strlen(text)); }

void BM_CInterfaceFiveArguments(benchmark::State& state) {
  tarnbeck_object object = 0;
  if (tarnbeck_create("tarnbeck.OleDB", &object) != 0) {
    state.SkipWithError(tarnbeck_last_error_description());
    return;
  }
  std::array<tarnbeck_variant, 5> args;
  for (tarnbeck_variant& arg : args) {
    tarnbeck_variant_init(&arg);
  }
  SetText(args[0], "db.example.org");
  SetText(args[1], "web");
  SetText(args[2], "secret");
  SetText(args[3], "members");
  tarnbeck_variant_set_boolean(&args[4], 0);
  tarnbeck_variant result;
  tarnbeck_variant_init(&result);
  for (auto _ : state) {
    if (tarnbeck_invoke(object, "fAssembleString", TARNBECK_METHOD, args.data(), args.size(), &result) != 0) {
      state.SkipWithError(tarnbeck_last_error_description());
      break;
    }
    benchmark::DoNotOptimize(result.value.string.data);
  }
  tarnbeck_variant_clear(&result);
  for (tarnbeck_variant& arg : args) {
    tarnbeck_variant_clear(&arg);
  }
  tarnbeck_release(object);
}
BENCHMARK(BM_CInterfaceFiveArguments);

}  // namespace
}  // namespace tarnbeck

BENCHMARK_MAIN();
