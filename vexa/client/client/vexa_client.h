#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "vexa/client/queue/client_queue.h"
#include "vexa/client/queue/device_objects.h"
#include "vexa/client/queue/queue_errors.h"
#include "vexa/client/queue/server_queue.h"
#include "vexa/client/store/request_store.h"
#include "vexa/core/error/thread_error.h"

namespace vo {

// The one object through which the library talks to the server in the background: it owns the
// request store and two queues, each with a thread and a connection of its own. The server
// queue ("S2D") serves the server's calls on registered device objects; the client queue ("D2S")
// sends the calls that the application queued. The application layer derives its client from
// this class and overrides the hooks, which run on the queue threads: an override must not wait
// for the client to stop.
//
// Only one client may exist at a time (a second records 5625 and still works as an object); the
// first becomes the current client, to which CvoObject::Execute hands calls of type 135. Start,
// Stop and the registrations are called from the application's threads. The destructor stops
// both queues and waits for their threads; a derived client calls Stop in its own destructor,
// so that no queue thread runs one of its hooks while it is taken apart.
class CvexaClient {
 public:
  // Server, port, company id, user name and activation code make each queue's connection; the
  // application passes "S2D" and "D2S" as the queue names.
  CvexaClient(const char16_t* server, uint16_t port, const char16_t* company_id,
              const char16_t* user_name, const char16_t* server_queue_name,
              const char16_t* client_queue_name, const char16_t* activation_code);
  virtual ~CvexaClient();
  CvexaClient(const CvexaClient&) = delete;
  CvexaClient& operator=(const CvexaClient&) = delete;

  virtual void Stop();
  // After every failed connect and every lost session but a time-out or a cancel.
  virtual void OnError(const ThreadErrorState& /*error*/) {}
  // Status (ConnectionStatus), seconds before the next attempt, error code and text (or none).
  virtual void OnConnectionStatus(int32_t /*status*/, int32_t /*seconds*/, int32_t /*error_code*/,
                                  const char16_t* /*error_text*/) {}
  // First and last on every queue and worker thread; the base's exit releases the thread's
  // error record.
  virtual void OnThreadStart() {}
  virtual void OnThreadExit();

  // Errors of the queues stay in the calling thread's error record (5621 when running).
  void Start();
  bool IsStopped() const;
  void RegisterObject(CvexaObject* object);
  void RegisterResponseObject(CvexaAsyncResponse* object);
  // The new request id, or 0 with the error recorded; the list is cleared.
  int32_t QueueAsyncInvoke(const char16_t* object_name, const char16_t* method_name,
                           int32_t timeout_seconds, CvoParams* params,
                           const char16_t* response_name);
  void ResetBackoff();
  void SetNameSuffix(const char16_t* suffix);
  bool IsLowStorage();

  int32_t status() const { return status_.load(); }
  void set_status(int32_t status) { status_.store(status); }
  CvexaRequestStore& request_store() { return store_; }
  CvexaProcessServerQueue* server_queue() { return server_queue_.get(); }
  CvexaProcessClientQueue* client_queue() { return client_queue_.get(); }

  // The current client, or none.
  static CvexaClient* Current();

 private:
  CvexaRequestStore store_;
  std::unique_ptr<CvexaProcessClientQueue> client_queue_;
  std::unique_ptr<CvexaProcessServerQueue> server_queue_;
  std::atomic<int32_t> status_{kStatusNotConnected};
};

}  // namespace vo
