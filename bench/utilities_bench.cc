// RegEx.TestRegExp of a typical e-mail pattern on 100-character texts: with the compiled-pattern
// cache warm (match cost) and with the cache emptied before every call (compile + match), directly
// and by name; and the time a runaway pattern takes to reach the match limit.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/regex_engine.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/error.h"
#include "tarnbeck/regex.h"

namespace tarnbeck {
namespace {

const std::u16string kPattern = u"^[\\w.%+-]+@[\\w-]+(\\.[\\w-]+)*\\.[a-z]{2,}$";

// 100 characters each: an address that matches, and a sentence with an "@" that does not.
std::u16string Address() {
  std::u16string local = u"firstname.middlename.lastname+newsletter";
  std::u16string address = local + u"@" + std::u16string(100 - local.size() - 1 - 12, u'm') + u".example.org";
  return address;
}
std::u16string Sentence() {
  std::u16string text =
      u"Please write to the membership office @ the usual address before the end of the month, thank you.";
  text.resize(100, u'.');
  return text;
}

void BM_TestRegExp_Cached(benchmark::State& state, std::u16string text) {
  RegEx regex;
  if (text.size() != 100) state.SkipWithError("text is not 100 characters");
  for (auto _ : state) benchmark::DoNotOptimize(regex.TestRegExp(kPattern, text));
}
BENCHMARK_CAPTURE(BM_TestRegExp_Cached, match, Address());
BENCHMARK_CAPTURE(BM_TestRegExp_Cached, no_match, Sentence());

void BM_TestRegExp_Uncached(benchmark::State& state, std::u16string text) {
  RegEx regex;
  for (auto _ : state) {
    platform::ClearRegexCache();
    benchmark::DoNotOptimize(regex.TestRegExp(kPattern, text));
  }
}
BENCHMARK_CAPTURE(BM_TestRegExp_Uncached, match, Address());
BENCHMARK_CAPTURE(BM_TestRegExp_Uncached, no_match, Sentence());

// As the host calls it: create by identifier once, then call by name with by-reference slots.
void BM_TestRegExp_ByName(benchmark::State& state) {
  std::shared_ptr<Object> regex = CreateObject(u"tarnbeck.RegEx");
  std::vector<Variant> args = {Variant(kPattern), Variant(Address())};
  for (auto _ : state) benchmark::DoNotOptimize(CallByName(regex, u"TestRegExp", CallKind::kMethod, args));
}
BENCHMARK(BM_TestRegExp_ByName);

// Exponential backtracking stopped by the default match limit (error 28).
void BM_RunawayPatternToLimit(benchmark::State& state) {
  const std::u16string text = std::u16string(40, u'a') + u"!";
  for (auto _ : state) {
    try {
      platform::RegexTest(u"^(a+)+$", text);
      state.SkipWithError("the runaway pattern was not stopped");
    } catch (const Error&) {
    }
  }
}
BENCHMARK(BM_RunawayPatternToLimit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnbeck

BENCHMARK_MAIN();
