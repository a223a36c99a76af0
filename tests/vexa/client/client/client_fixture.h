#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/path.h"
#include "tests/peers/messaging/messaging_server.h"
#include "tests/peers/messaging/object_calls.h"
#include "tests/peers/messaging/server_queue_peer.h"
#include "tests/support/temp_home.h"
#include "vexa/client/call/connection_settings.h"
#include "vexa/client/call/initialize.h"
#include "vexa/client/client/vexa_client.h"
#include "vexa/client/version/server_version.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/folders/data_folders.h"
#include "vexa/core/log/client_log.h"

namespace vexa_client_test {

using namespace std::chrono_literals;

// Waits (real time) until a condition holds; false when the limit passed first.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

struct StatusEvent {
  int32_t status;
  int32_t seconds;
  int32_t code;
  std::u16string text;
};

// A client that records its status events. It stops in its own destructor, so that no queue
// thread calls a hook of a half-destroyed object.
class RecordingClient : public vo::CvexaClient {
 public:
  RecordingClient(uint16_t port, const char16_t* user = u"u")
      : CvexaClient(u"127.0.0.1", port, u"c", user, u"S2D", u"D2S", u"act") {}
  ~RecordingClient() override { Stop(); }

  void OnConnectionStatus(int32_t status, int32_t seconds, int32_t code,
                          const char16_t* text) override {
    std::lock_guard guard(lock_);
    events_.push_back({status, seconds, code, text != nullptr ? text : u""});
  }
  std::vector<StatusEvent> Events() const {
    std::lock_guard guard(lock_);
    return events_;
  }
  size_t CountStatus(int32_t status) const {
    size_t n = 0;
    for (const StatusEvent& e : Events()) n += e.status == status ? 1 : 0;
    return n;
  }

 private:
  mutable std::mutex lock_;
  std::vector<StatusEvent> events_;
};

// A response object that records what it receives and asks for the retries it is given.
class RecordingResponse : public vo::CvexaAsyncResponse {
 public:
  struct Received {
    int32_t request_id;
    int32_t error_code;
    std::u16string method;
    int32_t total;  // the "Total" result, or -1
  };

  explicit RecordingResponse(std::u16string name) : CvexaAsyncResponse(std::move(name)) {}

  void OnResponse(int32_t request_id, const vo::ThreadErrorState* error, const char16_t* method,
                  vo::CvoParams* results) override {
    vo::CvoParam* total = results->Find(u"Total", false);
    std::lock_guard guard(lock_);
    received_.push_back({request_id, error != nullptr ? error->Code() : 0, method,
                         total != nullptr ? total->GetInt() : -1});
    if (error != nullptr && !retries_.empty()) {
      set_retry_delay(retries_.front());
      retries_.erase(retries_.begin());
    }
  }
  void SetRetries(std::vector<int32_t> seconds) {
    std::lock_guard guard(lock_);
    retries_ = std::move(seconds);
  }
  std::vector<Received> Got() const {
    std::lock_guard guard(lock_);
    return received_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<Received> received_;
  std::vector<int32_t> retries_;
};

// The loopback messaging server with its object-call and server-queue halves, the client's
// settings in memory, and a state folder of the test's own.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vo::VOInitialize();
    // Initialising happens once a process; the folders follow each test's own home.
    vo::BuildDataFolders();
    settings_.SetApplicationId(u"App");
    settings_.SetDeviceId(u"dev");
    vo::SetConnectionSettings(&settings_);
    vo::ServerVersionInfo::Reset();
    vo::CvexaProcessQueue::SetStopWaitLimit(20s);
    vo::StartClientLog(kLogLimitKb, vo::kLogTrace, u"App");
    vo::ClearLastError();
  }
  void TearDown() override {
    // A failure shows the client's own account of it.
    if (HasFailure() && vo::CvexaLog::Get() != nullptr) {
      std::ifstream log(platform::NativePath(vo::CvexaLog::Get()->path()));
      std::cerr << log.rdbuf();
    }
    vo::CvexaLog::Stop();
    // The server's threads may still be answering a poll that the client gave up: they end
    // before the halves of the server that they call.
    owned_server_.reset();
    vo::ServerVersionInfo::Reset();
    vo::SetConnectionSettings(nullptr);
  }

  // The calls the server received for a method.
  std::vector<qv_peers::ObjectCall> CallsOf(const std::string& method) const {
    std::vector<qv_peers::ObjectCall> found;
    for (qv_peers::ObjectCall& call : calls_.Calls()) {
      if (call.method == method) found.push_back(std::move(call));
    }
    return found;
  }

  static constexpr uint32_t kLogLimitKb = 4096;

  qv_test::TempHome home_;
  std::unique_ptr<qv_peers::MessagingServer> owned_server_ =
      std::make_unique<qv_peers::MessagingServer>();
  qv_peers::MessagingServer& server_ = *owned_server_;
  qv_peers::ObjectCallServer calls_{server_};
  qv_peers::ServerQueuePeer peer_{calls_};
  vo::MemoryConnectionSettings settings_;
};

// The request id (kind 5) that a call or a result carries.
inline std::optional<int64_t> RequestIdOf(const std::vector<qv_peers::CallParam>& params) {
  for (const qv_peers::CallParam& p : params) {
    if (p.kind == 5) return p.Number();
  }
  return std::nullopt;
}

}  // namespace vexa_client_test
