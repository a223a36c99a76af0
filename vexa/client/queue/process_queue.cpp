#include "vexa/client/queue/process_queue.h"

#include "vexa/client/call/call_log.h"
#include "vexa/client/client/vexa_client.h"
#include "vexa/client/queue/queue_errors.h"
#include "vexa/client/queue/queue_time.h"
#include "vexa/client/queue/server_connected_event.h"
#include "vexa/core/crash/crash_handler.h"
#include "vexa/core/error/error_codes.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voProcessQueue";
constexpr auto kDefaultStopWaitLimit = std::chrono::milliseconds(70000);
// While Stop waits, the outstanding request is cancelled again now and then: a stop that came
// while the thread was between two calls must still end the next one.
constexpr auto kCancelInterval = std::chrono::milliseconds(500);

std::atomic<int64_t> stop_wait_limit_ms{kDefaultStopWaitLimit.count()};

}  // namespace

void CvexaProcessQueue::SetStopWaitLimit(std::chrono::milliseconds limit) {
  stop_wait_limit_ms.store(limit.count());
}

CvexaProcessQueue::CvexaProcessQueue(CvexaClient* client, const QueueProfile& profile,
                                     const char16_t* queue_name, CvexaRequestStore* store)
    : CvoObject(profile.server.c_str(), profile.port, profile.company_id.c_str(),
                profile.activation_code.c_str(), profile.user_name.c_str()),
      client_(client),
      store_(store),
      queue_name_(queue_name != nullptr ? queue_name : u"") {
  connection()->SetConnectionName(queue_name_.c_str());
  ClearLastError();
  request_options_.call_type = kCallServerPoll;
  request_options_.timeout_seconds = kPollTimeoutSeconds;
  ServerConnectedEvent().Reset();
}

CvexaProcessQueue::~CvexaProcessQueue() {
  WaitForThreadEnd();
  if (LastErrorCode() == kErrQueueNotStarted) ClearLastError();
}

void CvexaProcessQueue::Log(std::u16string_view text) const { CallLog(kLogError, text); }

void CvexaProcessQueue::LogError(int32_t code, int32_t native_code,
                                 std::u16string_view text) const {
  CallLogError(code, native_code, text);
}

CvoEvent::WaitResult CvexaProcessQueue::WaitForStopEvent(uint32_t milliseconds) {
  return WaitOnClock(stop_event_, milliseconds);
}

void CvexaProcessQueue::JoinFinishedThread() {
  std::lock_guard guard(thread_lock_);
  if (!thread_.joinable()) return;
  if (thread_ended_.load()) {
    thread_.join();
  } else {
    retired_.push_back(std::move(thread_));
  }
}

// A thread that an earlier stop gave up on may still be inside a hook of the client. A stop that
// succeeds waits for it as well, up to the same limit, so that the client may go once Stop
// returns; one that still hangs stays retired until the queue is destroyed.
void CvexaProcessQueue::JoinRetiredThreads(std::chrono::steady_clock::time_point deadline) {
  {
    std::unique_lock guard(ended_lock_);
    if (!ended_changed_.wait_until(guard, deadline, [this] { return live_threads_ == 0; })) return;
  }
  std::lock_guard guard(thread_lock_);
  for (std::thread& retired : retired_) {
    if (retired.joinable()) retired.join();
  }
  retired_.clear();
}

void CvexaProcessQueue::WaitForThreadEnd() {
  std::lock_guard guard(thread_lock_);
  if (thread_.joinable()) thread_.join();
  for (std::thread& retired : retired_) {
    if (retired.joinable()) retired.join();
  }
  retired_.clear();
}

void CvexaProcessQueue::Start() {
  if (state_.load() != kStateStopped) {
    ReportError(kErrQueueAlreadyStarted, kSource, __LINE__);
    return;
  }
  JoinFinishedThread();
  stop_event_.Reset();
  stop_requested_ = false;
  uint64_t generation = 0;
  {
    std::lock_guard guard(ended_lock_);
    state_ = kStateRunning;
    thread_ended_ = false;
    generation = ++generation_;
    ++live_threads_;
  }
  {
    std::lock_guard guard(thread_lock_);
    thread_ = std::thread(&CvexaProcessQueue::ThreadProcedure, this, generation);
  }
  Log(u"CvexaProcessQueue( " + std::u16string(ClassName()) + u" ) Started");
}

void CvexaProcessQueue::ThreadProcedure(uint64_t generation) {
  CrashGuard crash_guard;
  client_->OnThreadStart();
  params()->Clear();
  const char16_t* name = connection()->GetConnectionName();
  const char16_t* user = connection()->GetUserName();
  Log(u"ProcessTillStopped started.  Connection ID: " + std::u16string(name ? name : u"") +
      u"   User: " + std::u16string(user ? user : u""));
  ProcessTillStopped();
  Log(u"ProcessTillStopped stopped");
  if (connection()->IsConnected()) {
    ServerConnectedEvent().Reset();
    connection()->Disconnect();
  }
  in_status_callback_ = true;
  client_->set_status(kStatusNotConnected);
  client_->OnConnectionStatus(kStatusNotConnected, 0, 0, nullptr);
  in_status_callback_ = false;
  // The exit hook runs before the queue counts as stopped: once Stop returns, no hook of the
  // client runs any more, and the client may go.
  client_->OnThreadExit();
  {
    // A thread that Stop gave up on must not touch the state of the one started after it.
    std::lock_guard guard(ended_lock_);
    if (generation_ == generation) {
      state_ = kStateStopped;
      thread_ended_ = true;
    }
    --live_threads_;
  }
  ended_changed_.notify_all();
}

void CvexaProcessQueue::Stop() {
  if (state_.load() != kStateRunning) {
    ReportError(kErrQueueNotStarted, kSource, __LINE__);
    return;
  }
  Log(u"Stopping (CvexaProcessQueue)");
  stop_event_.Set();
  ServerConnectedEvent().Set();
  const auto limit = std::chrono::milliseconds(stop_wait_limit_ms.load());
  const auto deadline = std::chrono::steady_clock::now() + limit;
  {
    std::unique_lock guard(ended_lock_);
    while (state_.load() != kStateStopped && std::chrono::steady_clock::now() < deadline) {
      const auto until = std::min(deadline, std::chrono::steady_clock::now() + kCancelInterval);
      if (ended_changed_.wait_until(guard, until,
                                    [this] { return state_.load() == kStateStopped; })) {
        break;
      }
      if (stop_requested_.load() && !in_status_callback_.load()) {
        guard.unlock();
        StopOutstandingRequest();
        guard.lock();
      }
    }
  }
  if (state_.load() != kStateStopped) {
    Log(u"Failed to stop CvexaProcessQueue");
    if (in_status_callback_.load()) {
      Log(u"WaitForStop timed out inside application OnConnectionStatus callback.  This "
          u"indicates a problem with the application connection state listener code.");
      state_ = kStateStopped;
    }
    return;
  }
  JoinFinishedThread();
  JoinRetiredThreads(std::chrono::steady_clock::now() + limit);
  Log(u"CvexaProcessQueue( " + std::u16string(ClassName()) + u" ) Stopped");
}

void CvexaProcessQueue::StopOutstandingRequest() {
  if (connection() != nullptr) connection()->StopOutstandingRequest();
}

}  // namespace vo
