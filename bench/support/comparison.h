// Runs each workload through our library and through its yardstick, several times each, checks
// that both sides give the same answer, and prints the medians side by side with their ratio.
//
// A workload's functions return an answer (a count, a checksum) computed from what the run
// produced; a workload whose two answers differ fails the program. Preparation that is not to be
// measured goes into `prepare`, which runs before every timed run of either side.
#ifndef BENCH_SUPPORT_COMPARISON_H_
#define BENCH_SUPPORT_COMPARISON_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

enum class Side { kOurs, kYardstick };

struct Workload {
  std::string name;
  std::function<uint64_t()> ours;
  std::function<uint64_t()> yardstick;
  std::function<void(Side)> prepare;  // optional, not timed
  // Measures the CPU time of the thread that runs the workload instead of the elapsed time,
  // for work that waits on another process.
  bool thread_cpu_time = false;
};

struct Options {
  int repetitions = 5;
  bool tiny = false;  // --tiny: a size that only shows that everything runs
  std::string only;   // --only=TEXT: just the workloads whose name holds TEXT

  // `full` rows normally, a hundredth of them (at least one) with --tiny.
  int64_t Scale(int64_t full) const;
};

// Reads --tiny, --repetitions=N and --only=TEXT (QV_BENCH_ARGS of ./run passes them), and hands
// any other argument to Google Benchmark (its --benchmark_* flags).
Options ParseOptions(int argc, char** argv);

// Measures every workload and prints the table under `title`, with the geometric mean of the
// ratios. Returns the process exit code: 0, or 1 when a workload's answers differ.
int RunComparison(const std::string& title, const std::string& yardstick_name,
                  const std::vector<Workload>& workloads, const Options& options);

}  // namespace bench

#endif  // BENCH_SUPPORT_COMPARISON_H_
