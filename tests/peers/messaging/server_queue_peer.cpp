#include "tests/peers/messaging/server_queue_peer.h"

namespace qv_peers {
namespace {

constexpr uint16_t kAnswerBatch = 134;
constexpr uint8_t kKindObject = 3;
constexpr uint8_t kKindMethod = 4;
constexpr uint8_t kKindRequestId = 5;
constexpr uint16_t kCallPoll = 134;

}  // namespace

const CallParam* PollResult::Find(const std::string& name) const {
  for (const CallParam& p : params) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

ServerQueuePeer::ServerQueuePeer(ObjectCallServer& calls) : calls_(calls) {
  // Polls carry neither an object nor a method name.
  calls.SetMethodScript("", [this](const ObjectCall& call) { return Answer(call); });
}

ServerQueuePeer::~ServerQueuePeer() {
  calls_.SetMethodScript("", nullptr);
  std::unique_lock guard(lock_);
  closing_ = true;
  changed_.notify_all();
  changed_.wait(guard, [this] { return active_ == 0; });
}

std::string ServerQueuePeer::Build(const std::vector<ServerRequest>& requests) {
  CallAnswerWriter writer;
  for (const ServerRequest& r : requests) {
    writer.Text("", r.object, kKindObject).Text("", r.method, kKindMethod);
    if (r.arguments) r.arguments(writer);
    writer.Int("", r.id, kKindRequestId);
  }
  return writer.Finish(kAnswerBatch);
}

void ServerQueuePeer::Push(ServerRequest request) { PushBatch({std::move(request)}); }

void ServerQueuePeer::PushBatch(const std::vector<ServerRequest>& requests) {
  PushRaw(Build(requests));
}

void ServerQueuePeer::PushRaw(std::string answer) {
  std::lock_guard guard(lock_);
  answers_.push_back(std::move(answer));
  changed_.notify_all();
}

void ServerQueuePeer::SetHold(std::chrono::milliseconds hold) {
  std::lock_guard guard(lock_);
  hold_ = hold;
}

std::string ServerQueuePeer::Answer(const ObjectCall& call) {
  if (call.call_type != kCallPoll) return CallAnswerWriter().Finish(0);
  PollRecord record;
  record.announced_count = call.count;
  // The count of a poll wraps: its results are split where each request id ends them.
  PollResult current;
  for (const CallParam& p : call.params) {
    current.params.push_back(p);
    if (p.kind == kKindRequestId) {
      current.request_id = p.Number();
      record.results.push_back(std::move(current));
      current = PollResult();
    }
  }
  if (!current.params.empty()) record.results.push_back(std::move(current));
  std::unique_lock guard(lock_);
  if (closing_) return CallAnswerWriter().Finish(0);
  ++active_;
  polls_.push_back(std::move(record));
  changed_.notify_all();
  changed_.wait_for(guard, hold_, [this] { return closing_ || !answers_.empty(); });
  std::string answer;
  if (!answers_.empty()) {
    answer = std::move(answers_.front());
    answers_.pop_front();
  } else {
    answer = Build({{kIdleRequestId, kIdleObject, "Ping", nullptr}});
  }
  --active_;
  changed_.notify_all();
  return answer;
}

std::vector<PollRecord> ServerQueuePeer::Polls() const {
  std::lock_guard guard(lock_);
  return polls_;
}

std::vector<PollResult> ServerQueuePeer::ResultsFor(int64_t request_id) const {
  std::lock_guard guard(lock_);
  std::vector<PollResult> found;
  for (const PollRecord& poll : polls_) {
    for (const PollResult& r : poll.results) {
      if (r.request_id == request_id) found.push_back(r);
    }
  }
  return found;
}

bool ServerQueuePeer::WaitForResults(int64_t request_id, size_t count,
                                     std::chrono::milliseconds limit) const {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, limit, [&] {
    size_t n = 0;
    for (const PollRecord& poll : polls_) {
      for (const PollResult& r : poll.results) n += r.request_id == request_id ? 1 : 0;
    }
    return n >= count;
  });
}

bool ServerQueuePeer::WaitForPolls(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, limit, [&] { return polls_.size() >= count; });
}

}  // namespace qv_peers
