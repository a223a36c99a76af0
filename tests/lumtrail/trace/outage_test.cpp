// Tracing lives through the outages of what it stands on: the configuration database and the
// disk. Neither fails nor holds up the caller, and both are used again once they are back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lumtrail/trace/config/poll_interval.h"
#include "platform/file/append_file.h"
#include "tests/lumtrail/trace/trace_fixture.h"
#include "tests/support/postgres_cluster.h"

namespace lumtrail {
namespace {

constexpr int32_t kFastPollMs = 10;

size_t CountLines(const std::string& text, const std::string& message) {
  size_t count = 0;
  for (size_t at = text.find(message); at != std::string::npos; at = text.find(message, at + 1)) {
    ++count;
  }
  return count;
}

TEST(TraceOutageTest, WithTheDatabaseDownTracingGoesOnAndReloadsWhenItIsBack) {
  lt_trace_test::TraceEnvironment env;
  qv_test::PostgresCluster cluster;
  env.UsePostgres(cluster);
  WriteTracePollInterval(kFastPollMs);
  env.SetProperty(u"Live", u"Level", u"Debug");
  CTraceManager& manager = env.Start();
  ASSERT_EQ(manager.GetLevel(u"Live"), kLevelDebug);
  // The monitor reads its poll interval when it starts: let it do so, and poll once, before the
  // database goes away.
  ASSERT_TRUE(lt_trace_test::Eventually([&] { return manager.LoadCount() >= 2; }));

  cluster.Stop();
  // The outage reads as version 0: one reload, which falls back to the defaults, and no more
  // while it lasts. Records go on under those.
  ASSERT_TRUE(lt_trace_test::Eventually([&] { return manager.GetLevel(u"Live") == kLevelError; }));
  const uint64_t loads = manager.LoadCount();
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(manager.WriteRecord(u"Live", kLevelError, u"", 0, u"during the outage", u""), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(kFastPollMs));
  }
  EXPECT_EQ(manager.LoadCount(), loads);

  cluster.Start();
  ASSERT_TRUE(lt_trace_test::Eventually([&] { return manager.GetLevel(u"Live") == kLevelDebug; }))
      << env.DebugText();
  EXPECT_EQ(manager.WriteRecord(u"Live", kLevelDebug, u"", 0, u"back again", u""), 1);
  const auto files = lt_trace_test::FilesIn(env.Logs() / "Live");
  ASSERT_EQ(files.size(), 1u);
  const std::string text = lt_trace_test::ReadFile(files[0]);
  EXPECT_EQ(CountLines(text, "during the outage"), 50u);
  EXPECT_EQ(CountLines(text, "back again"), 1u);
}

// The free space that trace files see: none while `full` is set.
class SwitchableSpace : public platform::AppendSpace {
 public:
  bool Fits(size_t) override { return !full.load(); }
  std::atomic<bool> full{false};
};

TEST(TraceOutageTest, ConcurrentWritersOnAFullDiskAreNeitherFailedNorHeld) {
  constexpr int kThreads = 4;
  constexpr int kRecords = 200;
  lt_trace_test::TraceEnvironment env;
  CTraceManager& manager = env.Start();
  SwitchableSpace space;
  platform::SetAppendSpaceForTesting(&space);
  ASSERT_EQ(manager.WriteRecord(u"Disk", kLevelError, u"", 0, u"before", u""), 1);

  space.full = true;
  std::vector<std::thread> writers;
  writers.reserve(kThreads);
  std::atomic<int> written{0};
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < kRecords; ++i) {
        written += manager.WriteRecord(u"Disk", kLevelError, u"", 0, u"lost", u"");
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(written.load(), 0);
  EXPECT_NE(env.DebugText().find("ERROR: 112, WriteFile"), std::string::npos) << env.DebugText();

  space.full = false;
  writers.clear();
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < kRecords; ++i) {
        written += manager.WriteRecord(u"Disk", kLevelError, u"", 0, u"after", u"");
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  platform::SetAppendSpaceForTesting(nullptr);
  EXPECT_EQ(written.load(), kThreads * kRecords);

  const auto files = lt_trace_test::FilesIn(env.Logs() / "Disk");
  ASSERT_EQ(files.size(), 1u);
  const std::string text = lt_trace_test::ReadFile(files[0]);
  EXPECT_EQ(CountLines(text, "|1|before|"), 1u);
  EXPECT_EQ(CountLines(text, "lost"), 0u);
  EXPECT_EQ(CountLines(text, "|1|after|"), static_cast<size_t>(kThreads * kRecords));
  EXPECT_EQ(CountLines(text, "\r\n"), static_cast<size_t>(1 + kThreads * kRecords));
}

}  // namespace
}  // namespace lumtrail
