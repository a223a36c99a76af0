#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vexa/client/call/object.h"
#include "vexa/client/call/request_options.h"
#include "vexa/client/queue/device_objects.h"
#include "vexa/client/store/request_store.h"
#include "vexa/core/sync/locks.h"

namespace vo {

class CvexaClient;

// What a queue's connection is made from: the client's profile (the password stays empty).
struct QueueProfile {
  std::u16string server;
  uint16_t port = 0;
  std::u16string company_id;
  std::u16string user_name;
  std::u16string activation_code;
};

// The base of the two queues of the client object: a proxy object with a connection of its own
// (named after the queue, which the transport sends as the connection id) and one thread that
// runs the queue's loop from Start until a stop is requested. Start and Stop are called by the
// client object from the application's threads; the loop runs on the queue's thread, under the
// crash guard. A thread that does not end within the stop limit is left running, and the queue
// frees nothing it uses before it has ended: the destructor waits for it.
class CvexaProcessQueue : public CvoObject {
 public:
  CvexaProcessQueue(CvexaClient* client, const QueueProfile& profile, const char16_t* queue_name,
                    CvexaRequestStore* store);
  ~CvexaProcessQueue() override;

  virtual void Start();
  virtual void RegisterObject(CvexaObject*) {}
  virtual void RegisterResponseObject(CvexaAsyncResponse*) {}
  virtual int32_t QueueAsyncInvoke(const char16_t*, const char16_t*, int32_t, CvoParams*,
                                   const char16_t*) {
    return -1;
  }
  virtual void SetWorkerThreadCount(int32_t) {}
  virtual void ResetBackoff() {}
  virtual void RequestStop() = 0;
  virtual void Stop();
  virtual void StopOutstandingRequest();
  virtual bool IsLowStorage() { return false; }

  bool IsStopped() const { return state_.load() == kStateStopped; }
  bool stop_requested() const { return stop_requested_.load(); }
  const std::u16string& queue_name() const { return queue_name_; }
  CvexaClient* client() const { return client_; }
  CvoRequestOptions& request_options() { return request_options_; }

  // How long Stop waits for the thread (70 seconds; tests shorten it).
  static void SetStopWaitLimit(std::chrono::milliseconds limit);

  static constexpr int32_t kStateRunning = 0;
  static constexpr int32_t kStateStopped = 1;
  static constexpr uint16_t kPollTimeoutSeconds = 600;

 protected:
  // The queue's loop; returns when a stop was requested.
  virtual void ProcessTillStopped() = 0;
  // "CvexaProcessServerQueue" or "CvexaProcessClientQueue", for the log.
  virtual const char16_t* ClassName() const = 0;
  // Waits on the stop event through the platform's clock.
  CvoEvent::WaitResult WaitForStopEvent(uint32_t milliseconds);

  // Waits, without a limit, until the queue's threads have ended; a derived destructor calls it
  // after Stop, before it frees anything that the thread uses.
  void WaitForThreadEnd();

  void Log(std::u16string_view text) const;
  void LogError(int32_t code, int32_t native_code, std::u16string_view text) const;

  CvexaClient* client_;
  CvexaRequestStore* store_;
  CvoRequestOptions request_options_;
  std::atomic<bool> stop_requested_{false};
  CvoEvent stop_event_{true, false};

 private:
  void ThreadProcedure(uint64_t generation);
  void JoinFinishedThread();
  void JoinRetiredThreads(std::chrono::steady_clock::time_point deadline);

  std::u16string queue_name_;
  std::atomic<int32_t> state_{kStateStopped};
  std::atomic<bool> in_status_callback_{false};
  std::mutex thread_lock_;
  std::thread thread_;
  // Threads that were marked stopped while still inside their final status callback.
  std::vector<std::thread> retired_;
  std::atomic<bool> thread_ended_{true};
  uint64_t generation_ = 0;  // of the thread last started; guarded by ended_lock_
  int live_threads_ = 0;     // started and not yet past their last hook; guarded by ended_lock_
  std::mutex ended_lock_;
  std::condition_variable ended_changed_;
};

}  // namespace vo
