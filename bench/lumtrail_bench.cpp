// Lumtrail's trace engine against a rotating-file logger that a server module would otherwise
// use: records written from one thread and from eight, and records filtered out by level. Both
// write every record to the system at once (the logger flushes after each one), and both rotate
// at the same size; a run's answer is the number of record lines that reached the files.
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/comparison.h"
#include "quorvane/lumtrail.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kRecords = 200000;
constexpr int kThreads = 8;
constexpr int kRotationMegabytes = 64;
constexpr size_t kRotationFiles = 50;
constexpr char kMarker[] = "record ";

struct Setup {
  fs::path home;
  fs::path trace_dir;
  fs::path yardstick_dir;
};

bool RunSql(const fs::path& database, const char* sql) {
  sqlite3* db = nullptr;
  int result = sqlite3_open(database.c_str(), &db);
  if (result == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    result = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  }
  if (result != SQLITE_OK) std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
  sqlite3_close(db);
  return result == SQLITE_OK;
}

// A child process creates the configuration database; the settings are stored before this
// process traces, so its engine starts with them.
bool Configure(Setup& setup) {
  char folder[] = "/tmp/lumtrail-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return false;
  setup.home = folder;
  setenv("QUORVANE_HOME", folder, 1);
  const pid_t child = fork();
  if (child == 0) _exit(GetTraceLevel(nullptr, nullptr, 0) >= LT_LEVEL_DISABLE ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  const std::string sql =
      "INSERT INTO CFG_TRACE (TRACE_MODULE_NAME, TRACE_PROP_NAME, VALUE) VALUES "
      "('Default', 'Level', 'Info'), ('Default', 'Size', '" +
      std::to_string(kRotationMegabytes) + "');";
  if (!RunSql(setup.home / "state" / "lumtrail.db", sql.c_str())) return false;
  if (GetTraceLevel(u"Bench", nullptr, 0) != LT_LEVEL_INFO) {
    std::fprintf(stderr, "lumtrail: the benchmark's settings were not read\n");
    return false;
  }
  char16_t buffer[LT_PATH_CHARS];
  GetModuleTraceDir(buffer);
  setup.trace_dir = fs::path(std::u16string(buffer));
  setup.yardstick_dir = setup.home / "yardstick";
  fs::create_directories(setup.yardstick_dir);
  return true;
}

uint64_t CountRecordLines(const fs::path& folder) {
  uint64_t lines = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::ifstream in(it->path());
    for (std::string line; std::getline(in, line);) {
      if (line.find(kMarker) != std::string::npos) ++lines;
    }
  }
  return lines;
}

// Each run writes into a module (and a yardstick file) of its own, so that runs do not meet.
class Runs {
 public:
  explicit Runs(const Setup& setup) : setup_(setup) {}

  void Next() { ++number_; }
  std::u16string Module() const {
    const std::string name = "Bench" + std::to_string(number_);
    return std::u16string(name.begin(), name.end());
  }
  fs::path ModuleDir() const { return setup_.trace_dir / ("Bench" + std::to_string(number_)); }
  fs::path YardstickDir() const { return setup_.yardstick_dir / std::to_string(number_); }

  std::shared_ptr<spdlog::logger> YardstickLogger() const {
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        (YardstickDir() / "bench.txt").string(), size_t{kRotationMegabytes} << 20, kRotationFiles);
    auto logger = std::make_shared<spdlog::logger>("bench", sink);
    logger->set_pattern("%Y%m%dT%H%M%S.%e|%l|%v|%t");
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::trace);
    return logger;
  }

 private:
  const Setup& setup_;
  int number_ = 0;
};

void TraceRecords(const std::u16string& module, int32_t level, int64_t first, int64_t count) {
  for (int64_t i = first; i < first + count; ++i) {
    Trace(module.c_str(), level, u"lumtrail_bench.cpp", __LINE__, u"record %d of %s",
          static_cast<int32_t>(i), u"the benchmark");
  }
}

void LogRecords(spdlog::logger& logger, spdlog::level::level_enum level, int64_t first,
                int64_t count) {
  for (int64_t i = first; i < first + count; ++i) {
    logger.log(level, "record {} of {}", static_cast<int32_t>(i), "the benchmark");
  }
}

template <typename Body>
void OnThreads(int threads, int64_t records, Body body) {
  std::vector<std::thread> workers;
  const int64_t share = records / threads;
  for (int t = 0; t < threads; ++t) workers.emplace_back(body, t * share, share);
  for (auto& worker : workers) worker.join();
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  Setup setup;
  if (!Configure(setup)) return 1;
  Runs runs(setup);
  const int64_t records = options.Scale(kRecords);
  const auto prepare = [&](bench::Side) { runs.Next(); };

  std::vector<bench::Workload> workloads;
  for (const int threads : {1, kThreads}) {
    const std::string name =
        "written, " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    workloads.push_back({name,
                         [&runs, threads, records] {
                           const std::u16string module = runs.Module();
                           OnThreads(threads, records, [&](int64_t first, int64_t count) {
                             TraceRecords(module, LT_LEVEL_INFO, first, count);
                           });
                           return CountRecordLines(runs.ModuleDir());
                         },
                         [&runs, threads, records] {
                           auto logger = runs.YardstickLogger();
                           OnThreads(threads, records, [&](int64_t first, int64_t count) {
                             LogRecords(*logger, spdlog::level::info, first, count);
                           });
                           logger.reset();
                           return CountRecordLines(runs.YardstickDir());
                         },
                         prepare});
  }
  workloads.push_back({"filtered out by level, 1 thread",
                       [&runs, records] {
                         TraceRecords(runs.Module(), LT_LEVEL_DEBUG, 0, records);
                         return CountRecordLines(runs.ModuleDir());
                       },
                       [&runs, records] {
                         auto logger = runs.YardstickLogger();
                         LogRecords(*logger, spdlog::level::debug, 0, records);
                         logger.reset();
                         return CountRecordLines(runs.YardstickDir());
                       },
                       prepare});

  std::printf("%lld records a run\n", static_cast<long long>(records));
  const int result =
      bench::RunComparison("Lumtrail against a rotating-file logger", "logger", workloads, options);
  std::error_code error;
  fs::remove_all(setup.home, error);
  return result;
}
