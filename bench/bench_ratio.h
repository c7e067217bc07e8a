// Ratios of benchmarks to their baselines, printed after the usual table: a console reporter that
// keeps each benchmark's time per iteration (the median when there are repetitions) and a main that
// runs the benchmarks with it.
//
//   int main(int argc, char** argv) {
//     return tarnbeck::bench::RunWithRatios(argc, argv, {{"BM_Library", "BM_Raw", 1.15}});
//   }
//
// prints, for each pair both of whose benchmarks ran,
//   ratio BM_Library / BM_Raw = 1.08 (aim <= 1.15)
#ifndef TARNBECK_BENCH_BENCH_RATIO_H_
#define TARNBECK_BENCH_BENCH_RATIO_H_

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tarnbeck::bench {

struct Ratio {
  std::string measured;  // benchmark names as reported, arguments included ("BM_X/1")
  std::string baseline;
  double aim = 0;  // printed when not 0
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = run.GetAdjustedRealTime();
      } else {
        singles_[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median of the repetitions, or the one run; 0 when it did not run.
  double TimeOf(const std::string& name) const {
    if (auto it = medians_.find(name); it != medians_.end()) return it->second;
    if (auto it = singles_.find(name); it != singles_.end()) return it->second;
    return 0;
  }

 private:
  std::map<std::string, double> medians_;
  std::map<std::string, double> singles_;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Ratio& ratio : ratios) {
    const double measured = reporter.TimeOf(ratio.measured);
    const double baseline = reporter.TimeOf(ratio.baseline);
    if (measured == 0 || baseline == 0) continue;
    std::printf("ratio %s / %s = %.2f", ratio.measured.c_str(), ratio.baseline.c_str(), measured / baseline);
    if (ratio.aim != 0) std::printf(" (aim <= %.2f)", ratio.aim);
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace tarnbeck::bench

#endif  // TARNBECK_BENCH_BENCH_RATIO_H_
