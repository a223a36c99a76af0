#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/vexa/api/library/served_library_fixture.h"

namespace vexa_library_test {
namespace {

struct Seen {
  std::mutex lock;
  std::vector<int32_t> statuses;
  std::vector<std::pair<int32_t, int32_t>> responses;  // request id, error code
  std::atomic<int> device_calls{0};
};
Seen seen;

void OnStatus(int32_t status, int32_t /*kind*/, int32_t /*code*/, const char16_t* /*text*/) {
  std::lock_guard<std::mutex> guard(seen.lock);
  seen.statuses.push_back(status);
}

int32_t OnResult(int32_t request_id, const char16_t* /*method*/, VXHandle params,
                 int32_t error_code, int32_t /*native*/, const char16_t* /*message*/,
                 uint8_t** /*retry*/) {
  int32_t echoed = 0;
  DLL_getIntParam(params, u"Count", &echoed);
  std::lock_guard<std::mutex> guard(seen.lock);
  seen.responses.emplace_back(request_id, error_code == 0 ? echoed : -error_code);
  return 0;
}

int32_t Double(const char16_t* /*method*/, VXHandle params) {
  int32_t in = 0;
  DLL_getIntParam(params, u"In", &in);
  DLL_setIntParam(params, u"Out", in * 2, VXMODE_Change);
  ++seen.device_calls;
  return 0;
}

class RunningClientTest : public ServedLibraryTest {
 protected:
  void SetUp() override {
    StartAs(u"App");
    Configure(server_->Port());
    calls_.SetMethodScript("m", [](const qv_peers::ObjectCall& call) {
      const qv_peers::CallParam* count = call.Find("Count");
      return qv_peers::CallAnswerWriter()
          .Int("Count",
               static_cast<int32_t>(count != nullptr ? count->Number().value_or(0) : 0) + 1)
          .Finish(101);
    });
    ASSERT_EQ(DLL_setVxlCallbacks(&OnStatus, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr),
              0);
    ASSERT_EQ(DLL_registerVexaObject(u"Calc", &Double), 0);
    ASSERT_EQ(DLL_registerVexaResponseObject(u"Resp", &OnResult), 0);
  }
};

TEST_F(RunningClientTest, QueueThreadsDeliverQueuedCallsAndServerCallsAndStopCleanly) {
  ASSERT_EQ(DLL_startClient(), 0);
  {
    std::lock_guard<std::mutex> guard(seen.lock);
    // Once by the client's initialisation and once by its start: not connected yet.
    ASSERT_GE(seen.statuses.size(), 2u);
    EXPECT_EQ(seen.statuses[0], VXSTATUS_NotConnected);
    EXPECT_EQ(seen.statuses[1], VXSTATUS_NotConnected);
  }
  // The start asked the server for its settings with the first day of 2001.
  ASSERT_TRUE(Eventually([&] {
    for (const auto& call : calls_.Calls()) {
      if (call.method == "GetDeviceSettings") return true;
    }
    return false;
  }));

  VXHandle proxy = 0;
  ASSERT_EQ(DLL_createVOObject(&proxy), 0);
  ASSERT_EQ(DLL_setIntParam(proxy, u"Count", 5, VXMODE_Input), 0);
  int32_t request_id = 0;
  ASSERT_EQ(
      DLL_execute(proxy, VXCALL_Queued, 30, u"Resp", 0, nullptr, nullptr, u"A", u"m", &request_id),
      0);
  EXPECT_GT(request_id, 0);
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> guard(seen.lock);
    return !seen.responses.empty();
  }));
  {
    std::lock_guard<std::mutex> guard(seen.lock);
    EXPECT_EQ(seen.responses[0], std::make_pair(request_id, int32_t{6}));
  }
  EXPECT_EQ(DLL_deleteVOObject(proxy), 0);

  peer_.Push({77, "Calc", "Double",
              [](qv_peers::CallAnswerWriter& writer) { writer.Int("In", 21).Int("Out", 0); }});
  ASSERT_TRUE(peer_.WaitForResults(77, 1, std::chrono::seconds(20)));
  const std::vector<qv_peers::PollResult> results = peer_.ResultsFor(77);
  const qv_peers::CallParam* out = results[0].Find("Out");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Number(), 42);
  EXPECT_EQ(seen.device_calls.load(), 1);

  EXPECT_EQ(DLL_suspendConnection(), 0);
  EXPECT_EQ(DLL_resumeConnection(), 0);
  EXPECT_EQ(DLL_shutdownClient(), 0);
  char16_t* path = nullptr;
  ASSERT_EQ(DLL_getVexaLogPath(&path), 0);
  const std::string log = ReadFile(Take(path));
  EXPECT_NE(log.find("   delete obj"), std::string::npos);
  EXPECT_NE(log.find("   delete resp"), std::string::npos);
  EXPECT_NE(log.find("CVexaPort: shutdownClient complete."), std::string::npos);
}

TEST(RunningClientDeathTest, AProcessEndingWithItsClientRunningEndsNormally) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The application need not shut the client down before its process ends, though the
  // client-queue thread is then still waiting for the server to be reached.
  EXPECT_EXIT(
      {
        // A process that hangs at its end dies of the alarm instead.
        constexpr unsigned kSecondsToEnd = 30;
        alarm(kSecondsToEnd);
        qv_test::TempHome home;
        constexpr int32_t kNoListener = 1;
        if (DLL_initInstance(u"App") != 0 ||
            DLL_setConnectionProperties2(u"127.0.0.1", kNoListener, u"c", u"user", u"activation", 0,
                                         u"/") != 0 ||
            DLL_startClient() != 0) {
          std::exit(1);
        }
        // Time for the client-queue thread to reach its wait, which nothing outside it shows;
        // a process that ends sooner passes either way.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vexa_library_test
