#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "vexa/client/queue/process_queue.h"

namespace vo {

// The queue that sends the application's queued calls (type 135) to the server ("D2S").
// QueueAsyncInvoke stores a call and returns its request id at once; the queue's thread sends
// the stored calls one at a time in request-id order, only while the server queue holds a
// session, and hands each result to the response object named in the call. A call leaves the
// store only once it was delivered (or failed for good); a transport failure sends it again
// unchanged, and a response object may ask for a retry after a delay, which holds back the calls
// behind it. Any thread may queue and register; response objects are not owned.
class CvexaProcessClientQueue : public CvexaProcessQueue {
 public:
  CvexaProcessClientQueue(CvexaClient* client, const QueueProfile& profile,
                          const char16_t* queue_name, CvexaRequestStore* store);
  ~CvexaProcessClientQueue() override;

  void RegisterResponseObject(CvexaAsyncResponse* object) override;
  // The new request id, or 0 with the error recorded. The caller's list is cleared.
  int32_t QueueAsyncInvoke(const char16_t* object_name, const char16_t* method_name,
                           int32_t timeout_seconds, CvoParams* params,
                           const char16_t* response_name) override;
  void RequestStop() override;

  // Codes that send a call again at once without delivering or counting it.
  static bool IsTransientCode(int32_t code);

  static constexpr uint16_t kDefaultCallTimeoutSeconds = 3600;
  static constexpr uint32_t kReconnectPauseMs = 2000;

 protected:
  void ProcessTillStopped() override;
  const char16_t* ClassName() const override { return u"CvexaProcessClientQueue"; }

 private:
  struct QueuedCall {
    int32_t id = -1;
    std::u16string object_name;
    std::u16string method_name;
    int32_t timeout = 0;
    std::u16string response_name;
  };

  // How a read of the oldest stored call ended.
  enum class QueuedRead { kReady, kEmpty, kStoreFailed, kMalformed };

  // True with a call to send, or with a call whose stored bytes failed (the error recorded).
  bool WaitForQueuedRequest(int32_t retry_delay, QueuedCall* call);
  QueuedRead GetQueuedRequest(QueuedCall* call);
  void SendQueuedRequest(const QueuedCall& call);
  bool IsTransientError();
  void DeliverResponse(const QueuedCall& call, int32_t* retry_delay);
  void RetryQueuedRequest(int32_t request_id);
  void DeleteQueuedRequest(int32_t request_id);

  std::atomic<bool> store_empty_{false};
  std::map<std::u16string, CvexaAsyncResponse*> response_objects_;
  std::mutex lock_;
  CvoEvent queued_event_{true, false};
};

}  // namespace vo
