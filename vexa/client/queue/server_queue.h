#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vexa/client/queue/connection_conditions.h"
#include "vexa/client/queue/process_queue.h"

namespace vo {

// The device object "VOInternal_Obj": answers every method with its own arguments.
class CvexaInternalObject : public CvexaObject {
 public:
  CvexaInternalObject() : CvexaObject(u"VOInternal_Obj") {}
  void Invoke(const char16_t*, CvoParams*) override {}
};

// The queue through which the server calls objects of the device ("S2D"). Its thread keeps a
// session open (connect, then "Echo" on the server's internal object) and polls with calls of
// type 134; each answer brings the next request (object, method, request id, arguments), which
// runs on the registered object. Its result is stored before it travels back with the next
// poll, so a request that the server repeats is answered from the store and never run twice; a
// request still running is answered with "VEXA^PROC". Reconnects follow the connection
// conditions' back-off.
//
// RegisterObject may be called from any thread; objects are not owned and must stay alive while
// the queue runs. Lock order: the objects lock alone; the results lock, then the store's lock.
class CvexaProcessServerQueue : public CvexaProcessQueue {
 public:
  CvexaProcessServerQueue(CvexaClient* client, const QueueProfile& profile,
                          const char16_t* queue_name, CvexaRequestStore* store);
  ~CvexaProcessServerQueue() override;

  void RegisterObject(CvexaObject* object) override;
  void SetWorkerThreadCount(int32_t count) override;
  void ResetBackoff() override;
  void RequestStop() override;
  void Stop() override;
  bool IsLowStorage() override;

  // The type-134 poll's results: the next stored result (or running marker) of the batch.
  bool LoadNextParameters() override;

  CvoConnectionConditions* conditions() { return conditions_.get(); }

  // The callback of the connection conditions.
  static void ConnectionConditionChange(int32_t code, void* context);

 protected:
  void ProcessTillStopped() override;
  const char16_t* ClassName() const override { return u"CvexaProcessServerQueue"; }

 private:
  struct Request {
    int32_t id = 0;
    std::u16string object_name;
    std::u16string method_name;
  };

  bool ConnectAndEcho();
  void ReportLostSession();
  void ProcessNextRequest();
  bool PollServer(Request* request);
  void WaitForBusyWorkers();
  void HandOffRequest(const Request& request);
  void RunRequest(const Request& request, CvoParams* params);
  void StoreVEXAResponse(int32_t request_id, CvoParams* params);
  void GetVEXAResponse(int32_t request_id);
  void DeleteAllVEXAResponses();
  int32_t CountBatchedParameters();
  void StartWorkers();
  void StopWorkers();
  void WorkerProcedure();
  void SendStatus(int32_t status, int32_t seconds, int32_t code, const char16_t* text);

  std::map<std::u16string, CvexaObject*> objects_;
  std::mutex objects_lock_;
  std::recursive_mutex results_lock_;
  std::set<int32_t> batch_ids_;
  std::set<int32_t> in_progress_ids_;
  std::unique_ptr<CvoConnectionConditions> conditions_;
  CvexaInternalObject internal_object_;

  int32_t worker_count_ = 0;
  std::atomic<int32_t> running_workers_{0};
  std::atomic<int32_t> busy_workers_{0};
  std::vector<std::thread> workers_;
  CvoEvent work_event_{false, false};
  CvoEvent handoff_event_{false, false};
  CvoEvent request_finished_event_{true, true};
  Request handoff_;
  int32_t requests_read_ = 0;
  int64_t last_poll_seconds_ = 0;
};

}  // namespace vo
