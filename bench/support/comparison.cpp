#include "bench/support/comparison.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace bench {
namespace {

constexpr int64_t kTinyDivisor = 100;
constexpr char kTinyFlag[] = "--tiny";
constexpr char kRepetitionsFlag[] = "--repetitions=";
constexpr char kOnlyFlag[] = "--only=";
constexpr char kOursSuffix[] = "/ours";
constexpr char kYardstickSuffix[] = "/yardstick";
constexpr char kMedian[] = "median";

// What the runs of one side of one workload answered.
struct Answers {
  uint64_t first = 0;
  int runs = 0;
  bool consistent = true;

  void Add(uint64_t answer) {
    if (runs++ == 0) {
      first = answer;
    } else if (answer != first) {
      consistent = false;
    }
  }
};

// Keeps the median of each benchmark instead of printing Google Benchmark's own report.
class MedianCollector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  explicit MedianCollector(std::set<std::string> cpu_timed) : cpu_timed_(std::move(cpu_timed)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      const double time =
          cpu_timed_.count(name) != 0 ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == kMedian) {
        medians_[name] = time;
      } else if (run.run_type == Run::RT_Iteration) {
        singles_[name] = time;
      }
    }
  }
  // In milliseconds; a single run is its own median; 0 when the benchmark did not run.
  double MedianOf(const std::string& name) const {
    for (const auto* times : {&medians_, &singles_}) {
      if (const auto found = times->find(name); found != times->end()) return found->second;
    }
    return 0;
  }

 private:
  std::set<std::string> cpu_timed_;
  std::map<std::string, double> medians_;
  std::map<std::string, double> singles_;
};

void Register(const Workload& workload, Side side, Answers& answers, int repetitions) {
  const bool ours = side == Side::kOurs;
  const std::string name = workload.name + (ours ? kOursSuffix : kYardstickSuffix);
  benchmark::RegisterBenchmark(name.c_str(),
                               [&workload, side, ours, &answers](benchmark::State& state) {
                                 for (auto _ : state) {
                                   if (workload.prepare) {
                                     state.PauseTiming();
                                     workload.prepare(side);
                                     state.ResumeTiming();
                                   }
                                   answers.Add(ours ? workload.ours() : workload.yardstick());
                                 }
                               })
      ->Iterations(1)
      ->Repetitions(repetitions)
      ->ReportAggregatesOnly(true)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int64_t Options::Scale(int64_t full) const {
  return tiny ? std::max<int64_t>(1, full / kTinyDivisor) : full;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  // What is not ours goes to Google Benchmark (its --benchmark_* flags).
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], kTinyFlag) == 0) {
      options.tiny = true;
      options.repetitions = 1;
    } else if (std::strncmp(argv[i], kRepetitionsFlag, sizeof(kRepetitionsFlag) - 1) == 0) {
      options.repetitions = std::max(1, std::atoi(argv[i] + sizeof(kRepetitionsFlag) - 1));
    } else if (std::strncmp(argv[i], kOnlyFlag, sizeof(kOnlyFlag) - 1) == 0) {
      options.only = argv[i] + sizeof(kOnlyFlag) - 1;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  return options;
}

int RunComparison(const std::string& title, const std::string& yardstick_name,
                  const std::vector<Workload>& workloads, const Options& options) {
  std::vector<const Workload*> chosen;
  for (const Workload& workload : workloads) {
    if (workload.name.find(options.only) != std::string::npos) chosen.push_back(&workload);
  }
  std::vector<Answers> ours(chosen.size()), theirs(chosen.size());
  std::set<std::string> cpu_timed;
  for (size_t i = 0; i < chosen.size(); ++i) {
    Register(*chosen[i], Side::kOurs, ours[i], options.repetitions);
    Register(*chosen[i], Side::kYardstick, theirs[i], options.repetitions);
    if (chosen[i]->thread_cpu_time) {
      cpu_timed.insert(chosen[i]->name + kOursSuffix);
      cpu_timed.insert(chosen[i]->name + kYardstickSuffix);
    }
  }
  MedianCollector collector(std::move(cpu_timed));
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::ClearRegisteredBenchmarks();

  std::printf("%s (median of %d runs, milliseconds)\n\n", title.c_str(), options.repetitions);
  std::printf("| %-36s | %10s | %10s | %6s |\n", "workload", "ours", yardstick_name.c_str(),
              "ratio");
  std::printf("|%s|%s|%s|%s|\n", std::string(38, '-').c_str(), std::string(12, '-').c_str(),
              std::string(12, '-').c_str(), std::string(8, '-').c_str());
  int exit_code = 0;
  double log_sum = 0;
  int counted = 0;
  for (size_t i = 0; i < chosen.size(); ++i) {
    const std::string& name = chosen[i]->name;
    const double our_ms = collector.MedianOf(name + kOursSuffix);
    const double their_ms = collector.MedianOf(name + kYardstickSuffix);
    const double ratio = their_ms > 0 ? our_ms / their_ms : 0;
    std::printf("| %-36s | %10.2f | %10.2f | %6.2f |\n", name.c_str(), our_ms, their_ms, ratio);
    if (!ours[i].consistent || !theirs[i].consistent || ours[i].first != theirs[i].first) {
      std::printf("  answers differ: ours %llu, %s %llu%s\n",
                  static_cast<unsigned long long>(ours[i].first), yardstick_name.c_str(),
                  static_cast<unsigned long long>(theirs[i].first),
                  ours[i].consistent && theirs[i].consistent ? "" : " (not the same every run)");
      exit_code = 1;
    }
    if (ratio > 0) {
      log_sum += std::log(ratio);
      ++counted;
    }
  }
  if (counted > 0) {
    std::printf("| %-36s | %10s | %10s | %6.2f |\n", "geometric mean", "", "",
                std::exp(log_sum / counted));
  }
  std::printf("\n");
  return exit_code;
}

}  // namespace bench
