#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>
#include <vector>

#include "tests/lumtrail/trace/trace_fixture.h"

namespace lumtrail {
namespace {

constexpr int kThreads = 6;
constexpr int kRecordsPerThread = 300;

// Writers on many threads, rotating after every line, while the configuration reloads and the
// clean-up runs: every line arrives whole, exactly once.
TEST(TraceConcurrentTest, ManyThreadsThroughRotationsAndReloadsLoseNoLine) {
  lt_trace_test::TraceEnvironment env;
  env.SetProperty(u"C", u"Size", u"0");
  env.SetProperty(u"C", u"Count", u"100000");
  CTraceManager& manager = env.Start();

  std::atomic<bool> writing{true};
  std::thread reloader([&] {
    while (writing.load()) {
      manager.LoadConfiguration();
      manager.RequestCleanup();
    }
  });
  std::vector<std::thread> writers;
  writers.reserve(kThreads);
  std::atomic<int> written{0};
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      if (t % 2 == 1)
        manager.SetUserDevice(u"C", u"user" + platform::Utf8ToUtf16(std::to_string(t)), u"dev", 1);
      for (int n = 0; n < kRecordsPerThread; ++n) {
        const std::u16string message = u"t" + platform::Utf8ToUtf16(std::to_string(t)) + u" n" +
                                       platform::Utf8ToUtf16(std::to_string(n));
        written += manager.WriteRecord(u"C", kLevelError, u"", 0, message, u"");
      }
      manager.FreeThreadData();
    });
  }
  for (auto& writer : writers) writer.join();
  writing = false;
  reloader.join();
  EXPECT_EQ(written.load(), kThreads * kRecordsPerThread);

  const std::regex line_shape(R"(\d{8}T\d{6}\.\d{3}\|1\|t(\d+) n(\d+)\|\|\|\|\|\d+\r)");
  std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kRecordsPerThread, 0));
  for (const auto& file : lt_trace_test::FilesIn(env.Logs() / "C")) {
    std::string text = lt_trace_test::ReadFile(file);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(line, match, line_shape)) << line;
      ++seen[std::stoi(match[1])][std::stoi(match[2])];
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    for (int n = 0; n < kRecordsPerThread; ++n) EXPECT_EQ(seen[t][n], 1) << t << " " << n;
  }
}

}  // namespace
}  // namespace lumtrail
