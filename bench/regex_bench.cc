// platform::RegexTest: ordinary patterns on short and long texts (what every call pays), and
// patterns whose search backtracks heavily at every start position (what the one budget per call
// bounds: these end with error 28 once the budget is spent).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/regex_engine.h"
#include "tarnbeck/error.h"

namespace tarnbeck::platform {
namespace {

// A text of `length` units made of words, with an e-mail address at the very end.
std::u16string Prose(size_t length) {
  std::u16string text;
  while (text.size() < length) text += u"the members met on tuesday in the hall ";
  text.resize(length);
  return text + u" write to office@example.org";
}

void BM_Ordinary(benchmark::State& state, std::u16string pattern, std::u16string text) {
  for (auto _ : state) benchmark::DoNotOptimize(RegexTest(pattern, text, RegexOptions{true, false}));
}
BENCHMARK_CAPTURE(BM_Ordinary, word_100, u"ab", std::u16string(96, u'x') + u"ABxx");
BENCHMARK_CAPTURE(BM_Ordinary, email_100, u"^[\\w.%+-]+@[\\w-]+(\\.[\\w-]+)*\\.[a-z]{2,}$",
                  u"firstname.middlename.lastname+newsletter@" + std::u16string(47, u'm') + u".example.org");
BENCHMARK_CAPTURE(BM_Ordinary, email_anywhere_10k, u"\\w+@\\w+\\.\\w+", Prose(10'000));
BENCHMARK_CAPTURE(BM_Ordinary, no_match_10k, u"zq[0-9]", Prose(10'000));
BENCHMARK_CAPTURE(BM_Ordinary, end_anchor_200k, u"b$", std::u16string(200'000, u'a') + u"b");
BENCHMARK_CAPTURE(BM_Ordinary, words_200k, u"tuesday\\s+in\\s+the\\s+office", Prose(200'000));

// The same searches as one anchored match (what a search falls back to when a start position needs
// more than its share of the budget).
void BM_OneSearch(benchmark::State& state, std::u16string pattern, std::u16string text) {
  for (auto _ : state) benchmark::DoNotOptimize(RegexTestAsOneSearch(pattern, text, RegexOptions{true, false}));
}
BENCHMARK_CAPTURE(BM_OneSearch, word_100, u"ab", std::u16string(96, u'x') + u"ABxx");
BENCHMARK_CAPTURE(BM_OneSearch, email_anywhere_10k, u"\\w+@\\w+\\.\\w+", Prose(10'000));
BENCHMARK_CAPTURE(BM_OneSearch, end_anchor_200k, u"b$", std::u16string(200'000, u'a') + u"b");

// Runs until the search ends; the counter error28 is 1 when it ended with error 28.
void BM_Runaway(benchmark::State& state, std::u16string pattern, std::u16string text) {
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(RegexTest(pattern, text));
      state.counters["error28"] = 0;
    } catch (const Error& error) {
      state.counters["error28"] = error.number() == kRegexTooComplex ? 1 : -1;
    }
  }
}
BENCHMARK_CAPTURE(BM_Runaway, two_stars_4k, u"(?:a|b)*(?:a|b)*c", std::u16string(4000, u'a') + u"bxc")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Runaway, one_star_100k, u"(?:a|b)*c", std::u16string(100'000, u'a') + u"xc")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Runaway, nested_plus_40, u"^(a+)+$", std::u16string(40, u'a') + u"!")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace tarnbeck::platform

BENCHMARK_MAIN();
