#include "vexa/client/queue/server_queue.h"

#include <chrono>

#include "vexa/client/call/call_errors.h"
#include "vexa/client/call/call_log.h"
#include "vexa/client/client/vexa_client.h"
#include "vexa/client/queue/queue_errors.h"
#include "vexa/client/queue/queue_time.h"
#include "vexa/client/queue/result_params.h"
#include "vexa/client/queue/server_connected_event.h"
#include "vexa/core/crash/crash_handler.h"
#include "vexa/core/error/error_codes.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voServerQueue";
constexpr char16_t kServerInternalObject[] = u"VOInternalVO";
constexpr char16_t kEchoMethod[] = u"Echo";
constexpr uint16_t kEchoTimeoutSeconds = 40;
constexpr int32_t kTransportTimeout = -207;
constexpr int32_t kStatusDelayThreshold = 9;
constexpr int32_t kMarkerParamCount = 2;
constexpr int kWorkerStopRounds = 1000;
constexpr auto kWorkerStopPause = std::chrono::milliseconds(30);
constexpr auto kWorkerStartPause = std::chrono::milliseconds(2);
constexpr uint32_t kRequestFinishedWaitMs = 2000;
// When the next poll may go out while workers are busy: seconds since the last poll.
constexpr int64_t kWaitNoneFinished = 5;
constexpr int64_t kWaitManyFinished = 1;
constexpr int32_t kManyFinished = 10;
constexpr int64_t kWaitSomeFinished = 2;
constexpr char16_t kTimedOutText[] =
    u"Socket timed out. This is usually normal and the client will reconnect.";

std::u16string Text(int64_t number) { return NumberText(number); }

std::u16string TextOf(CvoParam* p) {
  if (p == nullptr) return {};
  return p->GetStringCopy().value_or(u"");
}

}  // namespace

CvexaProcessServerQueue::CvexaProcessServerQueue(CvexaClient* client, const QueueProfile& profile,
                                                 const char16_t* queue_name,
                                                 CvexaRequestStore* store)
    : CvexaProcessQueue(client, profile, queue_name, store) {
  ClearLastError();
  conditions_ = std::make_unique<CvoConnectionConditions>(&ConnectionConditionChange, this);
  CvexaProcessServerQueue::RegisterObject(&internal_object_);
}

CvexaProcessServerQueue::~CvexaProcessServerQueue() {
  CvexaProcessServerQueue::RequestStop();
  CvexaProcessServerQueue::Stop();
  WaitForThreadEnd();
  {
    std::lock_guard guard(objects_lock_);
    objects_.clear();
  }
  conditions_->Shutdown();
  conditions_.reset();
}

void CvexaProcessServerQueue::RegisterObject(CvexaObject* object) {
  if (object == nullptr) return;
  std::lock_guard guard(objects_lock_);
  objects_[object->name()] = object;
}

void CvexaProcessServerQueue::SetWorkerThreadCount(int32_t count) {
  if (!IsStopped()) {
    ReportError(kErrWorkerCountTooLate, kSource, __LINE__);
    return;
  }
  worker_count_ = count > 0 ? count : 0;
}

void CvexaProcessServerQueue::ResetBackoff() {
  if (conditions_ == nullptr) return;
  conditions_->Reset();
  stop_event_.Set();
}

void CvexaProcessServerQueue::RequestStop() {
  if (IsStopped()) return;
  Log(u"Stopping (CvexaProcessServerQueue)");
  stop_requested_ = true;
  connection()->StopOutstandingRequest();
}

void CvexaProcessServerQueue::Stop() {
  CvexaProcessQueue::Stop();
  if (LastErrorCode() == kErrQueueNotStarted) ClearLastError();
  const int32_t running = running_workers_.load();
  if (running > 0) {
    Log(u"CvexaProcessServerQueue::Stop -- some worker threads failed to stop -- running worker "
        u"threads = " +
        Text(running));
  } else {
    Log(u"CvexaProcessServerQueue::Stop -- all worker threads stopped");
  }
}

bool CvexaProcessServerQueue::IsLowStorage() {
  return conditions_ != nullptr && conditions_->IsLowStorage();
}

void CvexaProcessServerQueue::SendStatus(int32_t status, int32_t seconds, int32_t code,
                                         const char16_t* text) {
  client_->set_status(status);
  client_->OnConnectionStatus(status, seconds, code, text);
}

void CvexaProcessServerQueue::ProcessTillStopped() {
  conditions_->Reset();
  {
    std::lock_guard guard(results_lock_);
    in_progress_ids_.clear();
    batch_ids_.clear();
  }
  StartWorkers();
  while (!stop_requested_.load()) {
    conditions_->IsLowStorage();
    if (!connection()->IsConnected()) {
      ServerConnectedEvent().Reset();
      ClearLastError();
      const int32_t delay = conditions_->GetRetryConnectionDelay();
      if (const int32_t code = LastErrorCode(); code != 0) {
        ClearLastError();
        switch (code) {
          case kErrNoCoverage:
            SendStatus(kStatusNoCoverage, delay, 0, nullptr);
            break;
          case kErrFlightMode:
            SendStatus(kStatusFlightMode, delay, 0, nullptr);
            break;
          case kErrRoamingNotAllowed:
            SendStatus(kStatusRoamingNotAllowed, delay, 0, nullptr);
            break;
          case kErrLowStorage:
            SendStatus(kStatusLowStorage, delay, 0, nullptr);
            break;
          default:
            break;
        }
      } else if (delay > kStatusDelayThreshold) {
        SendStatus(kStatusWaitingToReconnect, delay, 0, nullptr);
      }
      Log(u"ProcessTillStopped:: About to wait for " + Text(delay) + u" seconds");
      const auto waited = WaitForStopEvent(static_cast<uint32_t>(delay) * 1000u);
      if (waited == CvoEvent::kSignalled && !stop_requested_.load()) stop_event_.Reset();
      if (stop_requested_.load()) break;
      if (!conditions_->CanConnect()) continue;
      if (!ConnectAndEcho()) continue;
    }
    if (stop_requested_.load()) break;
    ProcessNextRequest();
    if (LastErrorCode() == 0) continue;
    ServerConnectedEvent().Reset();
    if (stop_requested_.load()) break;
    ReportLostSession();
  }
  StopWorkers();
}

bool CvexaProcessServerQueue::ConnectAndEcho() {
  ClearLastError();
  if (connection()->Connect() == 0) {
    CvoObject echo(connection());
    CvoRequestOptions options;
    options.call_type = kCallSynchronous;
    options.timeout_seconds = kEchoTimeoutSeconds;
    echo.Execute(&options, kServerInternalObject, kEchoMethod);
    if (LastErrorCode() == 0) {
      SendStatus(kStatusConnected, 0, 0, nullptr);
      conditions_->Reset();
      Log(u"Connected.");
      Log(u"Successfully connected to server.");
    }
  }
  if (LastErrorCode() == 0) {
    ServerConnectedEvent().Set();
    return true;
  }
  const ThreadErrorState error = GetThreadErrorState();
  Log(u"Error connecting to server.");
  LogError(error.Code(), error.NativeCode(), u"Connect failed.");
  client_->OnError(error);
  conditions_->NextReconnectDelay();
  connection()->Disconnect();
  const std::u16string text = error.ComposeMessage().value_or(u"");
  if (stop_requested_.load() &&
      (error.Code() == kErrSendFailed || error.Code() == kErrConnectionCancelled)) {
    Log(u"Previous 516 or 6600 error has been ignored due to stopping");
    SendStatus(kStatusNotConnected, 0, 0, nullptr);
  } else {
    SendStatus(kStatusNotConnected, 0, error.Code(), text.c_str());
  }
  return false;
}

void CvexaProcessServerQueue::ReportLostSession() {
  ThreadErrorState& error = GetThreadErrorState();
  const int32_t code = error.Code();
  if (code != kErrConnectionCancelled && code != kErrClientTimedOut) client_->OnError(error);
  if (code == kErrClientTimedOut && error.NativeCode() == kTransportTimeout) {
    const ThreadErrorState before = error;
    const std::u16string& extra = before.ExtraMessage();
    error.Record(code, kTimedOutText, before.NativeCode(), extra.empty() ? nullptr : extra.c_str());
    error.SetSource(before.Source(), kNoSourceLine);
    Log(u"ProcessTillStopped::" + Text(code) + u" " + kTimedOutText);
  } else {
    LogError(code, error.NativeCode(), u"Connection lost.");
  }
  const ThreadErrorState saved = error;
  connection()->Disconnect();
  const std::u16string text = saved.ComposeMessage().value_or(u"");
  SendStatus(kStatusNotConnected, 0, saved.Code(), text.c_str());
}

void CvexaProcessServerQueue::ProcessNextRequest() {
  Request request;
  if (!PollServer(&request)) return;
  Log(u"Got request from server - RequestID = " + Text(request.id));
  std::unique_lock lock(results_lock_);
  if (in_progress_ids_.count(request.id) != 0) {
    Log(u"Client was already processing request on worker thread - RequestID = " +
        Text(request.id));
  } else if (store_->IsVEXAResponseInDB(request.id)) {
    Log(u"Found results from previous VEXA request for RequestID = " + Text(request.id));
  } else {
    in_progress_ids_.insert(request.id);
    lock.unlock();
    HandOffRequest(request);
  }
  // The outcome of the request travels in its stored result, not in the error record.
  ClearLastError();
}

void CvexaProcessServerQueue::WaitForBusyWorkers() {
  while (busy_workers_.load() > 0) {
    const int32_t finished = requests_read_ - busy_workers_.load();
    const int64_t elapsed = ClockSeconds() - last_poll_seconds_;
    if (finished < 1) {
      if (elapsed > kWaitNoneFinished) return;
    } else if ((elapsed > kWaitManyFinished && finished > kManyFinished) ||
               elapsed > kWaitSomeFinished) {
      return;
    }
    WaitOnClock(request_finished_event_, kRequestFinishedWaitMs);
    request_finished_event_.Reset();
  }
}

bool CvexaProcessServerQueue::PollServer(Request* request) {
  ClearLastError();
  if (HasPendingResponse()) {
    ++requests_read_;
    int32_t code = 0;
    ParseStreamedResponse(&code);
  } else {
    WaitForBusyWorkers();
    std::lock_guard lock(results_lock_);
    requests_read_ = 0;
    // A list from an earlier, failed poll must not follow a header that announces nothing.
    params()->Clear();
    const int32_t count = CountBatchedParameters();
    set_announced_count(count);
    ClearLastError();
    if (count != 0) LoadNextParameters();
    ClearLastError();
    Execute(&request_options_, u"", u"");
    if (LastErrorCode() != 0) return false;
    batch_ids_.clear();
    last_poll_seconds_ = ClockSeconds();
    requests_read_ = 1;
    CvoParam* id = params()->request_id();
    if (id == nullptr) {
      ReportError(kErrRequestNoId, kSource, __LINE__);
      LogError(kErrRequestNoId, 0, u"The server's answer has no request id.");
      return false;
    }
    if (!store_->IsVEXAResponseInDB(id->GetInt())) DeleteAllVEXAResponses();
    ClearLastError();
  }
  if (LastErrorCode() != 0) return false;
  CvoParams* list = params();
  if (list->special3() == nullptr) {
    ReportError(kErrRequestNoObject, kSource, __LINE__);
    LogError(kErrRequestNoObject, 0, u"The server's request has no object name.");
  } else if (list->special4() == nullptr) {
    ReportError(kErrRequestNoMethod, kSource, __LINE__);
    LogError(kErrRequestNoMethod, 0, u"The server's request has no method name.");
  } else if (list->request_id() == nullptr) {
    ReportError(kErrRequestNoId, kSource, __LINE__);
    LogError(kErrRequestNoId, 0, u"The server's request has no request id.");
  } else {
    request->object_name = TextOf(list->special3());
    request->method_name = TextOf(list->special4());
    request->id = list->request_id()->GetInt();
    std::lock_guard lock(results_lock_);
    batch_ids_.insert(request->id);
  }
  return LastErrorCode() == 0;
}

int32_t CvexaProcessServerQueue::CountBatchedParameters() {
  std::lock_guard lock(results_lock_);
  int32_t sum = 0;
  for (const int32_t id : batch_ids_) {
    if (in_progress_ids_.count(id) != 0) {
      sum += kMarkerParamCount;
      continue;
    }
    int32_t count = 0;
    if (const int32_t r = store_->ReadVEXAResponseParamCountFromDB(id, &count); r != kStoreOk) {
      ReportError(kErrStoredResultsUnreadable, kSource, __LINE__, nullptr, r);
      break;
    }
    sum += count;
  }
  if (const int32_t code = LastErrorCode(); code != 0) {
    Log(u"CountBatchedParameters failure.");
    LogError(code, GetThreadErrorState().NativeCode(), GetThreadErrorState().Text());
  }
  return sum;
}

bool CvexaProcessServerQueue::LoadNextParameters() {
  std::lock_guard lock(results_lock_);
  while (!batch_ids_.empty()) {
    const int32_t id = *batch_ids_.begin();
    batch_ids_.erase(batch_ids_.begin());
    if (store_->IsVEXAResponseInDB(id)) {
      GetVEXAResponse(id);
      // A result that cannot be read is left out; the next one goes in its place.
      if (LastErrorCode() == 0) return true;
      ClearLastError();
    } else if (in_progress_ids_.count(id) != 0) {
      SetRunningMarker(params(), id);
      return true;
    }
  }
  return false;
}

void CvexaProcessServerQueue::HandOffRequest(const Request& request) {
  if (worker_count_ == 0) {
    RunRequest(request, params());
    return;
  }
  Log(u"Handing off request to worker thread - RequestID = " + Text(request.id));
  handoff_ = request;
  work_event_.Set();
  handoff_event_.WaitInfinite();
}

void CvexaProcessServerQueue::RunRequest(const Request& request, CvoParams* params) {
  Log(u"Invoking ReqID: " + Text(request.id) + u"  Obj: " + request.object_name + u"  Meth:" +
      request.method_name);
  CvexaObject* object = nullptr;
  {
    std::lock_guard guard(objects_lock_);
    if (auto it = objects_.find(request.object_name); it != objects_.end()) object = it->second;
  }
  if (object == nullptr) {
    const std::u16string extra = u"Object Name: '" + request.object_name + u"'";
    ReportError(kErrObjectNotRegistered, kSource, __LINE__, nullptr, 0, extra.c_str());
    LogError(kErrObjectNotRegistered, 0,
             GetThreadErrorState().Text() + u"  " + extra +
                 u". This may not be an error since all clients do not register all objects");
    AddErrorParams(params, GetThreadErrorState());
  } else {
    ClearLastError();
    try {
      object->Invoke(request.method_name.c_str(), params);
    } catch (...) {
      ReportError(kErrExceptionCaught, kSource, __LINE__);
    }
    if (LastErrorCode() != 0) AddErrorParams(params, GetThreadErrorState());
    Log(u"After running Obj: " + request.object_name + u"  Meth:" + request.method_name);
  }
  SetRequestIdParam(params, request.id);
  std::lock_guard lock(results_lock_);
  in_progress_ids_.erase(request.id);
  StoreVEXAResponse(request.id, params);
  Log(u"Done processing and storing results for RequestID = " + Text(request.id));
  if (worker_count_ > 0) --busy_workers_;
  request_finished_event_.Set();
}

void CvexaProcessServerQueue::StoreVEXAResponse(int32_t request_id, CvoParams* params) {
  std::lock_guard lock(results_lock_);
  ClearLastError();
  CvoBinary binary;
  if (params->WriteToBinary(&binary, true) != 0 || LastErrorCode() != 0) {
    Log(u"StoreVEXAResponse failure.");
    LogError(LastErrorCode(), GetThreadErrorState().NativeCode(), GetThreadErrorState().Text());
    return;
  }
  VexaResponseRecord record;
  record.request_id = request_id;
  record.param_count = params->GetCount(true);
  record.data = binary.DetachData();
  if (const int32_t r = store_->AddVEXAResponseToDB(record); r != kStoreOk) {
    ReportError(kErrDbStore, kSource, __LINE__, nullptr, r);
    Log(u"StoreVEXAResponse failure.");
    LogError(kErrDbStore, r, GetThreadErrorState().Text());
  }
}

void CvexaProcessServerQueue::GetVEXAResponse(int32_t request_id) {
  std::lock_guard lock(results_lock_);
  ClearLastError();
  VexaResponseRecord record;
  if (const int32_t r = store_->ReadVEXAResponseFromDB(request_id, &record); r != kStoreOk) {
    ReportError(kErrStoredResultsMissing, kSource, __LINE__, nullptr, r);
    Log(u"GetVEXAResponse failure.");
    LogError(kErrStoredResultsMissing, r, GetThreadErrorState().Text());
    return;
  }
  params()->Clear();
  if (!record.data.empty()) {
    CvoBinary binary(std::move(record.data));
    params()->ReadFromBinary(&binary, record.param_count, kCallTypeQueued);
  }
  if (const int32_t code = LastErrorCode(); code != 0) {
    Log(u"GetVEXAResponse failure.");
    LogError(code, GetThreadErrorState().NativeCode(), GetThreadErrorState().Text());
  }
}

void CvexaProcessServerQueue::DeleteAllVEXAResponses() {
  std::lock_guard lock(results_lock_);
  if (const int32_t r = store_->DeleteAllVEXAResponsesFromDB(); r != kStoreOk) {
    ReportError(kErrDbStore, kSource, __LINE__, nullptr, r);
    Log(u"DeleteAllVEXAResponses failure.");
    LogError(kErrDbStore, r, GetThreadErrorState().Text());
  }
}

void CvexaProcessServerQueue::StartWorkers() {
  if (worker_count_ == 0) return;
  handoff_event_.Wait(0);
  work_event_.Wait(0);
  for (int32_t i = 0; i < worker_count_; ++i) {
    workers_.emplace_back(&CvexaProcessServerQueue::WorkerProcedure, this);
  }
  while (running_workers_.load() != worker_count_) std::this_thread::sleep_for(kWorkerStartPause);
}

void CvexaProcessServerQueue::StopWorkers() {
  for (int round = 0; round < kWorkerStopRounds && running_workers_.load() > 0; ++round) {
    work_event_.Set();
    std::this_thread::sleep_for(kWorkerStopPause);
  }
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
}

void CvexaProcessServerQueue::WorkerProcedure() {
  CrashGuard crash_guard;
  client_->OnThreadStart();
  auto list = std::make_unique<CvoParams>(kDefaultListCode);
  ++running_workers_;
  for (;;) {
    work_event_.WaitInfinite();
    Log(u"Worker thread woke");
    if (stop_requested_.load()) break;
    ++busy_workers_;
    list = SwapParams(std::move(list));
    const Request request = handoff_;
    handoff_event_.Set();
    Log(u"Worker Thread - Handoff complete for RequestID = " + Text(request.id));
    RunRequest(request, list.get());
  }
  handoff_event_.Set();
  list.reset();
  client_->OnThreadExit();
  Log(u"Worker thread stopping - stop was requested");
  --running_workers_;
}

void CvexaProcessServerQueue::ConnectionConditionChange(int32_t code, void* context) {
  auto* queue = static_cast<CvexaProcessServerQueue*>(context);
  if (queue == nullptr) {
    CallLog(kLogError,
            u"ConnectionConditionChange: pVexaProcessServerQueue is NULL. Event is ignored for "
            u"connection status: " +
                Text(code));
    return;
  }
  const bool connected = queue->client_->status() == kStatusConnected;
  switch (code) {
    case CC_READY_TO_CONNECT:
      if (connected) {
        queue->Log(
            u"ConnectionConditionChange(): CC_READY_TO_CONNECT-already connected-do nothing");
        return;
      }
      queue->Log(u"ConnectionConditionChange(): CC_READY_TO_CONNECT");
      break;
    case CC_CANNOT_CONNECT:
      queue->Log(u"ConnectionConditionChange(): CC_CANNOT_CONNECT");
      break;
    case CC_RECONNECT:
      queue->Log(u"ConnectionConditionChange(): CC_RECONNECT");
      break;
    case CC_CONNECTION_MGR_DROPPED_CONN:
      if (!connected) {
        queue->Log(
            u"ConnectionConditionChange(): CC_CONNECTION_MGR_DROPPED_CONN and was not connected. "
            u"do nothing.");
        return;
      }
      queue->Log(
          u"ConnectionConditionChange(): CC_CONNECTION_MGR_DROPPED_CONN and was currently "
          u"connected. reconnect");
      break;
    default:
      break;
  }
  queue->connection()->StopOutstandingRequest();
  queue->conditions_->Reset();
  queue->stop_event_.Set();
}

}  // namespace vo
