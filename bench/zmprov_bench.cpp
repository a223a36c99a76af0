// zmprov against SQLite: twelve workloads over a table of three integers and a short text,
// through prepared statements with UTF-16 text in and out and durable commits on both sides.
//
// Each variant (collation, encryption, size, cache) runs in a child process of its own, so that
// its peak memory is its own; without --variant=NAME the program runs them all in turn. A run's
// answer is a checksum of what the statements returned or changed, the same on both sides.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "bench/support/comparison.h"
#include "bench/zmprov_sides.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kMegabyte = 1 << 20;
constexpr int64_t kRows = 200000;
constexpr int64_t kLargeRows = 2000000;
constexpr int64_t kCacheBytes = 64 * kMegabyte;
constexpr int64_t kSmallCacheBytes = 8 * kMegabyte;
constexpr int kLargeRepetitions = 3;
constexpr int64_t kGroups = 1000;             // distinct values of column a
constexpr int64_t kLookupShare = 4;           // a quarter of the rows are looked up
constexpr int64_t kRangeShare = 200;          // one range per 200 rows
constexpr int64_t kRangeWidth = 50;           // values of b in one range
constexpr int64_t kUpdateShare = 20;          // a twentieth of the rows are updated
constexpr int64_t kDeleteShare = 40;          // and a fortieth deleted, other ones each run
constexpr int64_t kSingleCommits = 200;       // one-row commits a run
constexpr uint64_t kScrambler = 2654435761u;  // odd, so that k -> k * it mod 2^32 is one-to-one
constexpr uint64_t kHashPrime = 1099511628211u;
constexpr char kVariantFlag[] = "--variant=";
constexpr char kCpuTimeFlag[] = "--cpu-time";
constexpr char kZmprovOnlyFlag[] = "--zmprov-only";
constexpr char kDatabaseKey[] = "bench-key";

uint32_t Scramble(int64_t k) {
  return static_cast<uint32_t>(static_cast<uint64_t>(k) * kScrambler);
}

// The row of key k in a table of n rows: a has kGroups values, b spreads over 0..n-1 and the
// text is unique.
int64_t ColumnA(int64_t k) { return k % kGroups; }
int64_t ColumnB(int64_t k, int64_t n) { return Scramble(k) % n; }
std::u16string ColumnS(int64_t k) {
  const std::string text = "r" + std::to_string(Scramble(k));
  return {text.begin(), text.end()};
}
// The text an update writes; runs alternate between two values of the same length, so that
// every run really changes its rows.
std::u16string UpdatedS(int64_t k, int64_t run) {
  const std::string text = (run % 2 == 0 ? "u" : "w") + std::to_string(Scramble(k) / 3);
  return {text.begin(), text.end()};
}

uint64_t Mix(uint64_t hash, uint64_t value) { return (hash ^ value) * kHashPrime; }
uint64_t Mix(uint64_t hash, std::u16string_view text) {
  for (const char16_t c : text) hash = Mix(hash, c);
  return Mix(hash, text.size());
}

struct Sizes {
  int64_t rows;
  int64_t lookups, ranges, updates, deletes, commits;
  std::vector<int64_t> scattered;  // every key once, in a scattered order

  explicit Sizes(int64_t n, const bench::Options& options)
      : rows(n),
        lookups(std::max<int64_t>(1, n / kLookupShare)),
        ranges(std::max<int64_t>(1, n / kRangeShare)),
        updates(std::max<int64_t>(1, n / kUpdateShare)),
        deletes(std::max<int64_t>(1, n / kDeleteShare)),
        commits(options.Scale(kSingleCommits)),
        scattered(static_cast<size_t>(n)) {
    std::iota(scattered.begin(), scattered.end(), 0);
    std::sort(scattered.begin(), scattered.end(),
              [](int64_t x, int64_t y) { return Scramble(x) < Scramble(y); });
  }
};

constexpr char16_t kCreateOrdered[] =
    u"CREATE TABLE t (k INTEGER PRIMARY KEY, a INTEGER NOT NULL, b INTEGER NOT NULL, "
    u"s VARCHAR(32) NOT NULL)";
constexpr char16_t kCreateScattered[] =
    u"CREATE TABLE u (k INTEGER PRIMARY KEY, a INTEGER NOT NULL, b INTEGER NOT NULL, "
    u"s VARCHAR(32) NOT NULL)";
constexpr char16_t kIndexScattered[] = u"CREATE INDEX u_b ON u (b)";

// One side's database and the state its runs move forward: the tables that exist and which
// run of the changing workloads comes next.
template <typename Db>
struct Side {
  std::unique_ptr<Db> db;
  bool has_t = false, has_u = false;
  int64_t update_run = 0, delete_run = 0, commit_run = 0;

  void Recreate(bool& exists, const char16_t* table, const char16_t* create,
                const char16_t* index) {
    db->Begin();
    if (exists) db->Exec(std::u16string(u"DROP TABLE ") + table);
    db->Exec(create);
    if (index != nullptr) db->Exec(index);
    db->Commit();
    exists = true;
  }
};

template <typename Db>
uint64_t InsertRows(Db& db, const char16_t* table, const Sizes& sizes, bool scattered);

// Fills the two tables when a run chose (--only) workloads that read them without the inserts.
template <typename Db>
void EnsureTables(Side<Db>& side, const Sizes& sizes) {
  if (!side.has_t) {
    side.Recreate(side.has_t, u"t", kCreateOrdered, nullptr);
    InsertRows(*side.db, u"t", sizes, false);
  }
  if (!side.has_u) {
    side.Recreate(side.has_u, u"u", kCreateScattered, kIndexScattered);
    InsertRows(*side.db, u"u", sizes, true);
  }
}

template <typename Db>
uint64_t InsertRows(Db& db, const char16_t* table, const Sizes& sizes, bool scattered) {
  typename Db::Statement insert(
      db.Handle(), std::u16string(u"INSERT INTO ") + table + u" (k, a, b, s) VALUES (?, ?, ?, ?)");
  db.Begin();
  uint64_t changed = 0;
  for (int64_t i = 0; i < sizes.rows; ++i) {
    const int64_t k = scattered ? sizes.scattered[static_cast<size_t>(i)] : i;
    const std::u16string s = ColumnS(k);
    insert.Bind(0, k);
    insert.Bind(1, ColumnA(k));
    insert.Bind(2, ColumnB(k, sizes.rows));
    insert.Bind(3, s);
    changed += static_cast<uint64_t>(insert.Run());
  }
  db.Commit();
  return changed;
}

template <typename Db>
uint64_t LookUp(Db& db, const Sizes& sizes) {
  typename Db::Statement query(db.Handle(), u"SELECT a, b, s FROM t WHERE k = ?");
  db.Begin();
  uint64_t hash = 0;
  for (int64_t i = 0; i < sizes.lookups; ++i) {
    query.Bind(0, sizes.scattered[static_cast<size_t>(i)]);
    while (query.Step()) {
      hash = Mix(Mix(Mix(hash, query.Int(0)), query.Int(1)), query.Text(2));
    }
  }
  db.Commit();
  return hash;
}

template <typename Db>
uint64_t IndexRanges(Db& db, const Sizes& sizes) {
  typename Db::Statement query(db.Handle(), u"SELECT k, a, s FROM u WHERE b BETWEEN ? AND ?");
  db.Begin();
  uint64_t sum = 0;
  for (int64_t i = 0; i < sizes.ranges; ++i) {
    const int64_t low = Scramble(i) % sizes.rows;
    query.Bind(0, low);
    query.Bind(1, low + kRangeWidth - 1);
    // The order within a range of equal values is free, so the rows are summed.
    while (query.Step()) sum += Mix(Mix(Mix(0, query.Int(0)), query.Int(1)), query.Text(2));
  }
  db.Commit();
  return sum;
}

// Runs a query without parameters; with `ordered` the checksum follows the order of the rows.
template <typename Db>
uint64_t Query(Db& db, const char16_t* sql, int integers, bool with_text, bool ordered) {
  typename Db::Statement query(db.Handle(), sql);
  db.Begin();
  uint64_t hash = 0, sum = 0;
  while (query.Step()) {
    uint64_t row = 0;
    for (int c = 0; c < integers; ++c) row = Mix(row, static_cast<uint64_t>(query.Int(c)));
    if (with_text) row = Mix(row, query.Text(integers));
    hash = Mix(hash, row);
    sum += row;
  }
  db.Commit();
  return ordered ? hash : sum;
}

template <typename Db>
uint64_t UpdateByKey(Side<Db>& side, const Sizes& sizes) {
  Db& db = *side.db;
  typename Db::Statement update(db.Handle(), u"UPDATE t SET b = ?, s = ? WHERE k = ?");
  db.Begin();
  uint64_t changed = 0;
  // Both sides run as often, so that they leave the same table.
  const int64_t run = side.update_run;
  for (int64_t i = 0; i < sizes.updates; ++i) {
    const int64_t k = sizes.scattered[static_cast<size_t>(sizes.rows - 1 - i)];
    const std::u16string s = UpdatedS(k, run);
    update.Bind(0, ColumnB(k, sizes.rows) + 1 + run % 2);
    update.Bind(1, s);
    update.Bind(2, k);
    changed += static_cast<uint64_t>(update.Run());
  }
  db.Commit();
  ++side.update_run;
  return changed;
}

template <typename Db>
uint64_t DeleteByKey(Side<Db>& side, const Sizes& sizes) {
  Db& db = *side.db;
  typename Db::Statement erase(db.Handle(), u"DELETE FROM t WHERE k = ?");
  db.Begin();
  uint64_t changed = 0;
  const int64_t first = (side.delete_run++ % kDeleteShare) * sizes.deletes;
  for (int64_t i = first; i < first + sizes.deletes && i < sizes.rows; ++i) {
    erase.Bind(0, sizes.scattered[static_cast<size_t>(i)]);
    changed += static_cast<uint64_t>(erase.Run());
  }
  db.Commit();
  return changed;
}

template <typename Db>
uint64_t SingleCommits(Side<Db>& side, const Sizes& sizes) {
  Db& db = *side.db;
  typename Db::Statement insert(db.Handle(), u"INSERT INTO t (k, a, b, s) VALUES (?, ?, ?, ?)");
  uint64_t changed = 0;
  const int64_t first = sizes.rows + side.commit_run++ * sizes.commits;
  for (int64_t k = first; k < first + sizes.commits; ++k) {
    const std::u16string s = ColumnS(k);
    db.Begin();
    insert.Bind(0, k);
    insert.Bind(1, ColumnA(k));
    insert.Bind(2, ColumnB(k, sizes.rows));
    insert.Bind(3, s);
    changed += static_cast<uint64_t>(insert.Run());
    db.Commit();
  }
  return changed;
}

// The peak resident memory since the last Reset, from the kernel's high-water mark.
class PeakMemory {
 public:
  static void Reset() { std::ofstream("/proc/self/clear_refs") << "5"; }
  static int64_t KilobytesNow() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + sizeof("VmHWM:"));
    }
    return 0;
  }
};

struct Variant {
  const char* name;
  const char* title;
  int64_t rows;
  int64_t cache_bytes;
  bool binary_collation;
  bool encrypted;
};

constexpr Variant kVariants[] = {
    {"utf8bin", "zmprov (collation=UTF8BIN) against SQLite", kRows, kCacheBytes, true, false},
    {"default", "zmprov (default collation) against SQLite", kRows, kCacheBytes, false, false},
    {"encrypted", "zmprov (collation=UTF8BIN, encrypted) against SQLite", kRows, kCacheBytes, true,
     true},
    {"large", "zmprov (collation=UTF8BIN) against SQLite, 2,000,000 rows", kLargeRows,
     kLargeRows / kRows* kCacheBytes, true, false},
    {"small-cache", "zmprov (collation=UTF8BIN) against SQLite, 2,000,000 rows, 8 MB cache",
     kLargeRows, kSmallCacheBytes, true, false},
};

struct Runner {
  const Variant& variant;
  Sizes sizes;
  Side<bench::ZmDatabase> ours;
  Side<bench::LiteDatabase> theirs;
  bool measure_memory;
  // With --zmprov-only the SQLite side does nothing and repeats zmprov's answer, so that the
  // process's memory and time are zmprov's alone.
  bool zmprov_only = false;
  int64_t peak_kb[2] = {0, 0};

  template <typename Fn>
  std::function<uint64_t()> Measured(bench::Side side, Fn body) {
    return [this, side, body]() mutable {
      if (measure_memory) PeakMemory::Reset();
      const uint64_t answer = body();
      if (measure_memory) {
        int64_t& peak = peak_kb[side == bench::Side::kOurs ? 0 : 1];
        peak = std::max(peak, PeakMemory::KilobytesNow());
      }
      return answer;
    };
  }

  // A workload whose two sides are the same template run on each database.
  template <typename Fn>
  void Add(std::vector<bench::Workload>& workloads, const std::string& name, Fn body,
           std::function<void(bench::Side)> prepare = nullptr) {
    if (prepare == nullptr) {
      prepare = [this](bench::Side s) {
        s == bench::Side::kOurs ? EnsureTables(ours, sizes) : EnsureTables(theirs, sizes);
      };
    }
    auto answer = std::make_shared<uint64_t>(0);
    workloads.push_back(
        {name, Measured(bench::Side::kOurs, [this, body, answer] { return *answer = body(ours); }),
         Measured(bench::Side::kYardstick,
                  [this, body, answer] { return zmprov_only ? *answer : body(theirs); }),
         [this, prepare](bench::Side s) {
           if (s == bench::Side::kOurs || !zmprov_only) prepare(s);
         }});
  }

  std::vector<bench::Workload> Workloads() {
    std::vector<bench::Workload> w;
    const Sizes& n = sizes;
    Add(
        w, "insert in key order", [&n](auto& side) { return InsertRows(*side.db, u"t", n, false); },
        [this](bench::Side s) {
          s == bench::Side::kOurs ? ours.Recreate(ours.has_t, u"t", kCreateOrdered, nullptr)
                                  : theirs.Recreate(theirs.has_t, u"t", kCreateOrdered, nullptr);
        });
    Add(
        w, "insert scattered, second index",
        [&n](auto& side) { return InsertRows(*side.db, u"u", n, true); },
        [this](bench::Side s) {
          s == bench::Side::kOurs
              ? ours.Recreate(ours.has_u, u"u", kCreateScattered, kIndexScattered)
              : theirs.Recreate(theirs.has_u, u"u", kCreateScattered, kIndexScattered);
        });
    Add(w, "lookup by key", [&n](auto& side) { return LookUp(*side.db, n); });
    Add(w, "index ranges", [&n](auto& side) { return IndexRanges(*side.db, n); });
    Add(w, "scan, arithmetic and LIKE", [](auto& side) {
      return Query(*side.db, u"SELECT k, s FROM t WHERE (a * 3 + b) % 7 = 2 AND s LIKE '%77%'", 1,
                   true, false);
    });
    Add(w, "GROUP BY", [](auto& side) {
      return Query(*side.db, u"SELECT a, count(*), sum(b) FROM t GROUP BY a", 3, false, false);
    });
    Add(w, "ORDER BY a text", [](auto& side) {
      return Query(*side.db, u"SELECT k, s FROM t ORDER BY s", 1, true, true);
    });
    Add(w, "join on a key", [](auto& side) {
      return Query(*side.db, u"SELECT t.a, u.b FROM t JOIN u ON u.k = t.k", 2, false, false);
    });
    Add(w, "update by key", [&n](auto& side) { return UpdateByKey(side, n); });
    Add(w, "delete by key", [&n](auto& side) { return DeleteByKey(side, n); });
    Add(w, "one-row commits", [&n](auto& side) { return SingleCommits(side, n); });
    Add(w, "scan after the changes",
        [](auto& side) { return Query(*side.db, u"SELECT k, a, b, s FROM t", 3, true, false); });
    return w;
  }
};

std::string CreationParameters(const Variant& variant) {
  return variant.binary_collation ? "collation=UTF8BIN" : "";
}

// With cpu_time the table holds the CPU time of the benchmark's thread, which a loaded machine
// disturbs less than the elapsed time (but which leaves out the waits for the disk).
int RunVariant(const Variant& variant, bench::Options options, bool cpu_time, bool zmprov_only) {
  char folder[] = "/tmp/zmprov-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  setenv("QUORVANE_HOME", folder, 1);
  const fs::path home(folder);
  const bool large = variant.rows > kRows;
  if (large) options.repetitions = std::min(options.repetitions, kLargeRepetitions);
  const int64_t rows = options.Scale(variant.rows);
  // The cache may not grow past its size either (by default it stops at a share of memory).
  const std::string start = "cache_size=" + std::to_string(variant.cache_bytes) +
                            ";cache_max_size=" + std::to_string(variant.cache_bytes) +
                            (variant.encrypted ? std::string(";DBKEY=") + kDatabaseKey : "");
  int result = 0;
  {
    Runner runner{
        variant, Sizes(rows, options), {}, {}, variant.cache_bytes < kCacheBytes, zmprov_only, {}};
    runner.ours.db = std::make_unique<bench::ZmDatabase>((home / "bench.zdb").string(),
                                                         CreationParameters(variant), start);
    runner.theirs.db =
        std::make_unique<bench::LiteDatabase>((home / "bench.db").string(), variant.cache_bytes);
    std::printf("%lld rows, %lld MB cache\n", static_cast<long long>(rows),
                static_cast<long long>(variant.cache_bytes / kMegabyte));
    std::vector<bench::Workload> workloads = runner.Workloads();
    for (bench::Workload& workload : workloads) workload.thread_cpu_time = cpu_time;
    result = bench::RunComparison(std::string(variant.title) + (cpu_time ? ", CPU time" : ""),
                                  "SQLite", workloads, options);
    if (runner.measure_memory) {
      std::printf("peak resident memory during a workload: zmprov %.1f MB, SQLite %.1f MB\n\n",
                  static_cast<double>(runner.peak_kb[0]) / 1024,
                  static_cast<double>(runner.peak_kb[1]) / 1024);
    }
  }
  std::error_code error;
  fs::remove_all(home, error);
  return result;
}

// Runs each variant in a child process and reports its peak memory.
int RunAll(char* self, const std::vector<char*>& args) {
  int result = 0;
  for (const Variant& variant : kVariants) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      std::string flag = std::string(kVariantFlag) + variant.name;
      std::vector<char*> argv = {self};
      argv.insert(argv.end(), args.begin(), args.end());
      argv.push_back(flag.data());
      argv.push_back(nullptr);
      execv("/proc/self/exe", argv.data());
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      std::printf("variant %s failed\n\n", variant.name);
      result = 1;
      continue;
    }
    std::printf("peak resident memory of the variant's process: %.1f MB\n\n",
                static_cast<double>(usage.ru_maxrss) / 1024);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  const char* chosen = nullptr;
  bool cpu_time = false;
  bool zmprov_only = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kVariantFlag, sizeof(kVariantFlag) - 1) == 0) {
      chosen = argv[i] + sizeof(kVariantFlag) - 1;
    } else if (std::strcmp(argv[i], kCpuTimeFlag) == 0) {
      cpu_time = true;
      args.push_back(argv[i]);
    } else if (std::strcmp(argv[i], kZmprovOnlyFlag) == 0) {
      zmprov_only = true;
      args.push_back(argv[i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (chosen == nullptr) return RunAll(argv[0], args);
  std::vector<char*> rest = {argv[0]};
  for (char* arg : args) {
    if (std::strcmp(arg, kCpuTimeFlag) != 0 && std::strcmp(arg, kZmprovOnlyFlag) != 0) {
      rest.push_back(arg);
    }
  }
  const bench::Options options = bench::ParseOptions(static_cast<int>(rest.size()), rest.data());
  for (const Variant& variant : kVariants) {
    if (std::strcmp(variant.name, chosen) == 0)
      return RunVariant(variant, options, cpu_time, zmprov_only);
  }
  std::fprintf(stderr, "unknown variant %s\n", chosen);
  return 2;
}
