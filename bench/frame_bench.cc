// Late-bound calls against direct typed calls, and HtmlEncode against a plain copy.
#include <benchmark/benchmark.h>

#include <array>
#include <random>

#include "frame/binder.h"
#include "frame/general_text.h"

namespace tarnbeck {
namespace {

// Measures what calling by name costs over a plain C++ call, and what HtmlEncode costs over
// copying the same text. Target offers one method under three names through its member table; the
// benchmarks call it directly, through Invoke with arguments of the exact kinds, and through
// Invoke with arguments that must be converted. The text benchmarks share MakeText, which
// generates input of a fixed length with a chosen share of special characters, and they report
// throughput by input size so that their rates can be compared.
class Target final : public BoundObject {
 public:
  // noinline keeps the direct call a real call, so the difference is the binder's own work.
  [[gnu::noinline]] int32_t Five(int16_t& a, int32_t& b, std::u16string& c, bool& d, double& e) {
    // Every argument enters the sum, so none can be dropped. All three call benchmarks come to 11:
    // 1 + 2 + 5 characters + 1 + 2.
    return a + b + static_cast<int32_t>(c.size()) + (d ? 1 : 0) + static_cast<int32_t>(e);
  }
  const frame::MemberTable& Members() const override {
    // Built on the first call and returned by reference afterwards, so the loops do not pay for it
    // beyond the first use. The two extra names give the lookup more than one entry to choose
    // from.
    static const frame::MemberTable table(
        u"Target", {
                       frame::Method<&Target::Five>(u"FiveArguments", {frame::Arg(u"a"), frame::Arg(u"b"),
                                                                        frame::Arg(u"c"), frame::Arg(u"d"),
                                                                        frame::Arg(u"e")}),
                       frame::Method<&Target::Five>(u"Other1", {frame::Arg(u"a"), frame::Arg(u"b"), frame::Arg(u"c"),
                                                                frame::Arg(u"d"), frame::Arg(u"e")}),
                       frame::Method<&Target::Five>(u"Other2", {frame::Arg(u"a"), frame::Arg(u"b"), frame::Arg(u"c"),
                                                                frame::Arg(u"d"), frame::Arg(u"e")}),
                   });
    return table;
  }
};

void BM_DirectCall(benchmark::State& state) {
  Target target;
  int16_t a = 1;
  int32_t b = 2;
  std::u16string c = u"Smith";
  bool d = true;
  double e = 2.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(target.Five(a, b, c, d, e));
  }
}
BENCHMARK(BM_DirectCall);

void BM_LateBoundCall(benchmark::State& state) {
  Target target;
  Object& object = target;
  // The kinds match the parameters of Five one by one, so this loop measures lookup and binding
  // without conversions.
  std::array<Variant, 5> args{Variant(int16_t{1}), Variant(int32_t{2}), Variant(u"Smith"), Variant(true),
                              Variant(2.0)};
  for (auto _ : state) {
    // The name starts with a small f while the table says FiveArguments, so the call depends on
    // names matching regardless of case.
    benchmark::DoNotOptimize(object.Invoke(u"fiveArguments", CallKind::kMethod, args));
  }
}
BENCHMARK(BM_LateBoundCall);

// Arguments of other kinds than the parameters: every one converts.
void BM_LateBoundCallConverting(benchmark::State& state) {
  Target target;
  Object& object = target;
  // These convert to the same values as in the exact case: 12345 becomes a text of 5 characters,
  // the number 1 becomes true and the text 2 becomes 2.0.
  std::array<Variant, 5> args{Variant(u"1"), Variant(2.0), Variant(int32_t{12345}), Variant(int32_t{1}),
                              Variant(u"2")};
  for (auto _ : state) {
    benchmark::DoNotOptimize(object.Invoke(u"FiveArguments", CallKind::kMethod, args));
  }
}
BENCHMARK(BM_LateBoundCallConverting);

constexpr size_t kTextLength = 32767;  // the longest text HtmlEncode takes, 64 KiB of UTF-16

std::u16string MakeText(double encoded_share) {
  // The fixed seed makes repeated runs of one build work on the same text.
  std::mt19937 random(42);
  std::uniform_real_distribution<double> pick(0, 1);
  const std::u16string plain = u"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ 0123456789.,;:";
  const std::u16string special = u"<>&\"\u00E9\r\n\u00A0";
  std::u16string text;
  for (size_t i = 0; i < kTextLength; ++i) {
    // The draw lies in [0, 1), so a share of 0 never picks a special character, and a share of
    // 0.10 picks about 3,277 of the 32,767.
    text += pick(random) < encoded_share ? special[random() % special.size()] : plain[random() % plain.size()];
  }
  return text;
}

void BM_PlainCopy(benchmark::State& state) {
  std::u16string text = MakeText(0);
  for (auto _ : state) {
    std::u16string copy(text);
    benchmark::DoNotOptimize(copy.data());
  }
  // Counts input bytes at two per character, 65,534 an iteration. The HtmlEncode benchmarks count
  // the same way, leaving out any growth of their output.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_PlainCopy);

void BM_HtmlEncodeAscii(benchmark::State& state) {
  std::u16string text = MakeText(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame::HtmlEncode(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_HtmlEncodeAscii);

void BM_HtmlEncodeTenPercent(benchmark::State& state) {
  std::u16string text = MakeText(0.10);
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame::HtmlEncode(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_HtmlEncodeTenPercent);

}  // namespace
}  // namespace tarnbeck

BENCHMARK_MAIN();
