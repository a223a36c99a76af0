#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/messaging/object_calls.h"

namespace qv_peers {

// A call that the server makes on an object of the device, as it goes out in a poll's answer:
// object name (kind 3), method name (kind 4), the arguments, and the request id (kind 5) last.
struct ServerRequest {
  int32_t id = 0;
  std::string object;
  std::string method;
  std::function<void(CallAnswerWriter&)> arguments;
};

// The results that one poll carried back for one request: every parameter up to and including
// the request id (kind 5) that ends them.
struct PollResult {
  std::optional<int64_t> request_id;
  std::vector<CallParam> params;

  const CallParam* Find(const std::string& name) const;
};

// One poll (call type 134) as the server saw it.
struct PollRecord {
  uint8_t announced_count = 0;
  std::vector<PollResult> results;
};

// The server-queue half of the loopback messaging server: answers the device's polls with the
// requests pushed to it, one answer per push (several requests when pushed as a batch), and
// records the results each poll carries. With nothing pushed it holds the poll open for a moment
// and then sends the idle request ("VOInternal_Obj", always the same id), since an answer
// without a request ends the device's session. Thread-safe.
class ServerQueuePeer {
 public:
  explicit ServerQueuePeer(ObjectCallServer& calls);
  ~ServerQueuePeer();
  ServerQueuePeer(const ServerQueuePeer&) = delete;
  ServerQueuePeer& operator=(const ServerQueuePeer&) = delete;

  void Push(ServerRequest request);
  void PushBatch(const std::vector<ServerRequest>& requests);
  // A poll answer of raw bytes (an answer without object, method or id, say).
  void PushRaw(std::string answer);
  void SetHold(std::chrono::milliseconds hold);

  std::vector<PollRecord> Polls() const;
  // Every result the polls carried for a request id, in order.
  std::vector<PollResult> ResultsFor(int64_t request_id) const;
  // Waits (real time) until the polls carried `count` results for the id.
  bool WaitForResults(int64_t request_id, size_t count, std::chrono::milliseconds limit) const;
  // Waits until `count` polls have arrived.
  bool WaitForPolls(size_t count, std::chrono::milliseconds limit) const;

  static constexpr int32_t kIdleRequestId = 1999999999;
  static constexpr const char* kIdleObject = "VOInternal_Obj";

 private:
  std::string Answer(const ObjectCall& call);
  static std::string Build(const std::vector<ServerRequest>& requests);

  ObjectCallServer& calls_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::deque<std::string> answers_;
  std::vector<PollRecord> polls_;
  std::chrono::milliseconds hold_{100};
  bool closing_ = false;
  int active_ = 0;  // polls being answered
};

}  // namespace qv_peers
