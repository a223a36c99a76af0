/*
 * Moves each call from the store to the server and its result to a response object.
 * QueueAsyncInvoke writes a record on the caller's thread and then sets queued_event_;
 * ProcessTillStopped takes the record through WaitForQueuedRequest, SendQueuedRequest and
 * DeliverResponse, then deletes it or counts a retry. The sending and delivering steps pass
 * failures on through the thread's error record, so the places where it is cleared and read are
 * part of the logic. store_empty_ and queued_event_ let the queue's thread sleep while there is
 * nothing to read.
 */
#include "vexa/client/queue/client_queue.h"

#include "vexa/client/call/call_log.h"
#include "vexa/client/client/vexa_client.h"
#include "vexa/client/queue/queue_errors.h"
#include "vexa/client/queue/queue_time.h"
#include "vexa/client/queue/result_params.h"
#include "vexa/client/queue/server_connected_event.h"
#include "vexa/core/error/error_codes.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voClientQueue";
constexpr int32_t kNoRetry = CvexaAsyncResponse::kNoRetry;
constexpr uint32_t kStoreRetryPauseMs = 2000;
constexpr int64_t kMillisecondsPerSecond = 1000;

// Codes after which a call goes out again unchanged: the transport's and the connection's
// failures, memory, stream failures and a cancel.
constexpr int32_t kTransientFirst = 500;
// Both ends are included: 500 and 598 are transient, 599 is not.
constexpr int32_t kTransientLast = 598;
constexpr int32_t kTransientCodes[] = {1600, 1603, 5643, 6000, 6400, 6401, 6600};

std::u16string Text(int64_t number) { return NumberText(number); }

}  // namespace

CvexaProcessClientQueue::CvexaProcessClientQueue(CvexaClient* client, const QueueProfile& profile,
                                                 const char16_t* queue_name,
                                                 CvexaRequestStore* store)
    : CvexaProcessQueue(client, profile, queue_name, store) {}

// The thread uses this class's event, lock and map, which are destroyed when this body ends, so
// the wait for its end has to happen here and not be left to the base class.
CvexaProcessClientQueue::~CvexaProcessClientQueue() {
  CvexaProcessClientQueue::RequestStop();
  CvexaProcessQueue::Stop();
  WaitForThreadEnd();
}

// A second object with the same name replaces the first. The pointer is used after the lock is
// released, so a registered object must stay alive while the queue can still deliver.
void CvexaProcessClientQueue::RegisterResponseObject(CvexaAsyncResponse* object) {
  if (object == nullptr) return;
  std::lock_guard guard(lock_);
  response_objects_[object->name()] = object;
}

void CvexaProcessClientQueue::RequestStop() {
  // The flag is set before the wake-up, so that a thread woken by queued_event_ finds it set and
  // leaves its loop.
  stop_requested_ = true;
  StopOutstandingRequest();
  queued_event_.Set();
}

bool CvexaProcessClientQueue::IsTransientCode(int32_t code) {
  if (code >= kTransientFirst && code <= kTransientLast) return true;
  for (const int32_t transient : kTransientCodes) {
    if (code == transient) return true;
  }
  return false;
}

int32_t CvexaProcessClientQueue::QueueAsyncInvoke(const char16_t* object_name,
                                                  const char16_t* method_name,
                                                  int32_t timeout_seconds, CvoParams* params,
                                                  const char16_t* response_name) {
  // An error left over from earlier work on this thread would otherwise make the check after
  // WriteToBinary fail.
  ClearLastError();
  CvoBinary binary;
  if (params->WriteToBinary(&binary, false) != 0 || LastErrorCode() != 0) {
    const ThreadErrorState& error = GetThreadErrorState();
    Log(u"QueueAsyncInvoke failure.");
    LogError(error.Code(), error.NativeCode(), error.Text());
    return 0;
  }
  VexaRequestRecord record;
  record.timeout = timeout_seconds;
  record.object_name = object_name != nullptr ? object_name : u"";
  record.method_name = method_name != nullptr ? method_name : u"";
  // The count is taken before the list is cleared below; GetQueuedRequest needs it to read the
  // parameters back from the bytes.
  record.param_count = params->GetCount();
  record.retry_counter = 0;
  record.response_name = response_name != nullptr ? response_name : u"";
  record.data = binary.DetachData();
  int32_t request_id = 0;
  const int32_t result = store_->InsertVEXARequest(record, &request_id);
  params->Clear();
  if (result == kStoreOk) {
    // Set only once the record is in the store, so that the woken thread finds it.
    queued_event_.Set();
    return request_id;
  }
  ReportError(kErrDbStore, kSource, __LINE__, nullptr, result);
  Log(u"QueueAsyncInvoke failure.");
  LogError(kErrDbStore, result, GetThreadErrorState().Text());
  return 0;
}

// A record stays in the store through all of its attempts. If a response object asks for 30
// seconds, the record is kept, the next round disconnects and waits 30 seconds, and the same call
// is read again with its counter raised.
void CvexaProcessClientQueue::ProcessTillStopped() {
  // Kept from one round to the next; only a delivery changes it.
  int32_t retry_delay = kNoRetry;
  for (;;) {
    ClearLastError();
    if (retry_delay != kNoRetry) connection()->Disconnect();
    QueuedCall call;
    const bool ready = WaitForQueuedRequest(retry_delay, &call);
    if (stop_requested_.load()) return;
    // The store has run empty. The connection is dropped for the idle time, and the next
    // WaitForQueuedRequest sleeps until a call is queued.
    if (!ready) {
      connection()->Disconnect();
      continue;
    }
    // Stored bytes that cannot be read are delivered as a failed call, so that they do not
    // hold back the calls behind them.
    const bool malformed = LastErrorCode() != 0;
    if (!malformed) {
      ServerConnectedEvent().WaitInfinite();
      // The wait for the server queue's session has no time limit, so a stop may have been
      // requested meanwhile.
      if (stop_requested_.load()) return;
      if (!connection()->IsConnected() && connection()->Connect() != 0) {
        // Polls without blocking. The failure is logged only while the server queue still has its
        // session; without one, a failed connect is no news.
        if (ServerConnectedEvent().Wait(0) == CvoEvent::kSignalled) {
          const ThreadErrorState& error = GetThreadErrorState();
          Log(u"ClientQueue - failed to connect.");
          LogError(error.Code(), error.NativeCode(), error.Text());
        }
        connection()->Disconnect();
        WaitForStopEvent(kReconnectPauseMs);
        // Nothing was sent and the record is untouched, so the next round reads the same call
        // again.
        continue;
      }
      SendQueuedRequest(call);
      Log(u"Got Results from server for ReqID: " + Text(call.id));
      // Skips delivery, deletion and the retry counter. The record remains the next one to read,
      // and retry_delay keeps the value of the last delivery.
      if (IsTransientError()) {
        Log(u"Client side processing finished for ReqID: " + Text(call.id));
        continue;
      }
    }
    DeliverResponse(call, &retry_delay);
    if (const int32_t code = LastErrorCode(); code != 0) {
      LogError(code, GetThreadErrorState().NativeCode(), GetThreadErrorState().Text());
    }
    // Deletion comes after delivery, so a stop before this point leaves the record to be sent
    // again. A call whose response object is not registered also ends here, since DeliverResponse
    // then leaves retry_delay at kNoRetry.
    if (retry_delay == kNoRetry) {
      DeleteQueuedRequest(call.id);
      if (LastErrorCode() != 0) {
        Log(u"ClientQueue - failed to delete queued request.");
        LogError(LastErrorCode(), GetThreadErrorState().NativeCode(), GetThreadErrorState().Text());
      }
    } else {
      Log(u"ClientQueue - going to retry request in " + Text(retry_delay) + u" seconds.");
      RetryQueuedRequest(call.id);
    }
    params()->Clear();
    Log(u"Client side processing finished for ReqID: " + Text(call.id));
  }
}

// Returns false when the store is empty or a stop was requested; the caller tells the two apart by
// the stop flag. Without a retry the call is due at once.
bool CvexaProcessClientQueue::WaitForQueuedRequest(int32_t retry_delay, QueuedCall* call) {
  int64_t due = ClockSeconds();
  if (retry_delay != kNoRetry) {
    due += retry_delay;
    Log(u"WaitForQueuedRequest will honor RetryRequestDelay of " + Text(retry_delay) + u" seconds");
  }
  while (!stop_requested_.load()) {
    if (!store_empty_.load() && due <= ClockSeconds()) {
      switch (GetQueuedRequest(call)) {
        case QueuedRead::kEmpty:
          store_empty_ = true;
          // GetQueuedRequest recorded the missing row as an error, but an empty store is a normal
          // state.
          ClearLastError();
          return false;
        case QueuedRead::kStoreFailed:
          // The store may be busy or full for a while: read again a little later.
          ClearLastError();
          WaitOnClock(queued_event_, kStoreRetryPauseMs);
          continue;
        case QueuedRead::kReady:
        case QueuedRead::kMalformed:
          Log(u"Processing Queued request.  ReqID: " + Text(call->id) + u"  Obj: " +
              call->object_name + u"  Meth: " + call->method_name);
          return true;
      }
    }
    if (!store_empty_.load()) {
      int64_t remaining = due - ClockSeconds();
      // Guards against a changed clock. With a delay of 30 seconds and a clock set back by an
      // hour, remaining would be about 3630; as this exceeds the delay, the call becomes due now.
      if (remaining < 0 || remaining > retry_delay) {
        due = ClockSeconds();
        remaining = 0;
      }
      // A newly queued call ends this wait early, but the loop then finds the due time not reached
      // and waits for the rest, so new calls do not shorten a retry delay.
      WaitOnClock(queued_event_, static_cast<uint32_t>(remaining * kMillisecondsPerSecond));
    } else {
      queued_event_.WaitInfinite();
    }
    // Reset comes before the next read of the store. A call queued after it sets the event again;
    // resetting after the read could lose that wake-up.
    queued_event_.Reset();
    store_empty_ = false;
  }
  return false;
}

CvexaProcessClientQueue::QueuedRead CvexaProcessClientQueue::GetQueuedRequest(QueuedCall* call) {
  *call = QueuedCall();
  params()->Clear();
  ClearLastError();
  VexaRequestRecord record;
  const int32_t result = store_->ReadNextVEXARequest(&record);
  if (result == kStoreNoRow) {
    ReportError(kErrDbNoCurrentRecord, kSource, __LINE__);
    return QueuedRead::kEmpty;
  }
  if (result != kStoreOk) {
    ReportError(kErrDbStore, kSource, __LINE__, nullptr, result);
    Log(u"GetQueuedRequest failure.");
    LogError(kErrDbStore, result, GetThreadErrorState().Text());
    return QueuedRead::kStoreFailed;
  }
  // The id and names are filled in before the parameters are read, so that a call with unreadable
  // bytes can still be delivered and deleted.
  call->id = record.request_id;
  call->timeout = record.timeout;
  call->object_name = record.object_name;
  call->method_name = record.method_name;
  call->response_name = record.response_name;
  if (!record.data.empty()) {
    CvoBinary binary(std::move(record.data));
    params()->ReadFromBinary(&binary, record.param_count, kCallTypeQueued);
  }
  if (const int32_t code = LastErrorCode(); code != 0) {
    Log(u"GetQueuedRequest failure.");
    LogError(code, GetThreadErrorState().NativeCode(), GetThreadErrorState().Text());
    return QueuedRead::kMalformed;
  }
  // The stored id goes out with every attempt: a request-id parameter already in the list is
  // overwritten, otherwise one is added.
  if (CvoParam* id = FindRequestIdParam(params()); id != nullptr) {
    id->SetInt(call->id);
    params()->SetRequestId(id);
  } else {
    params()->SetRequestId(AddIntParam(params(), u"", kKindRequestId, call->id));
  }
  // A first attempt carries no counter, and neither does a resend after only transient failures,
  // as those are not counted.
  if (record.retry_counter > 0) {
    AddIntParam(params(), kRetryCountParam, kKindOutput, record.retry_counter);
  }
  return QueuedRead::kReady;
}

void CvexaProcessClientQueue::SendQueuedRequest(const QueuedCall& call) {
  // IsTransientError and DeliverResponse must see only the errors of this call.
  ClearLastError();
  request_options_.call_type = kCallSynchronous;
  request_options_.timeout_seconds =
      call.timeout != 0 ? static_cast<uint16_t>(call.timeout) : kDefaultCallTimeoutSeconds;
  Execute(&request_options_, call.object_name.c_str(), call.method_name.c_str());
}

// Judges the error that Execute left behind. No error gives false, so a success goes on to
// delivery just like a permanent failure.
bool CvexaProcessClientQueue::IsTransientError() {
  const ThreadErrorState& error = GetThreadErrorState();
  if (error.Code() == 0) return false;
  LogError(error.Code(), error.NativeCode(),
           u"ClientQueue error - " + error.Text() + u"  " + error.ExtraMessage() + u"  ");
  if (IsTransientCode(error.Code())) return true;
  Log(u"ClientQueue - Not going to retry.");
  return false;
}

void CvexaProcessClientQueue::DeliverResponse(const QueuedCall& call, int32_t* retry_delay) {
  if (const ThreadErrorState& error = GetThreadErrorState(); error.Code() != 0) {
    LogError(error.Code(), error.NativeCode(), error.Text() + u"  " + error.ExtraMessage());
  }
  CvexaAsyncResponse* object = nullptr;
  {
    // The lock covers only the lookup. OnResponse runs without it and may itself register an
    // object, which would deadlock on this mutex otherwise.
    std::lock_guard guard(lock_);
    if (auto it = response_objects_.find(call.response_name); it != response_objects_.end()) {
      object = it->second;
    }
  }
  if (object == nullptr) {
    // Copied because ReportError overwrites the record. The first report supplies the standard
    // text, from which the message of the second is built.
    const ThreadErrorState before = GetThreadErrorState();
    ReportError(kErrResponseObjectNotRegistered, kSource, __LINE__);
    const std::u16string message = GetThreadErrorState().Text() + u"  Object Name: '" +
                                   call.response_name + u"' " + before.ExtraMessage();
    ReportError(kErrResponseObjectNotRegistered, kSource, __LINE__, message.c_str());
    return;
  }
  // Taken before the callback, which may change this thread's error record, for example by
  // queueing another call.
  const bool had_error = LastErrorCode() != 0;
  const std::optional<ThreadErrorState> error =
      had_error ? std::optional<ThreadErrorState>(GetThreadErrorState()) : std::nullopt;
  *retry_delay = kNoRetry;
  object->set_retry_delay(kNoRetry);
  try {
    object->OnResponse(call.id, error ? &*error : nullptr, call.method_name.c_str(), params());
  } catch (...) {
    Log(u"Caught unhandled exception in response callback");
  }
  // A delay set after a successful call is ignored. One set before the callback threw still
  // counts.
  if (had_error) *retry_delay = object->retry_delay();
}

// The record keeps its id and so its place ahead of later calls. A failed update is logged, and
// the retry takes place all the same.
void CvexaProcessClientQueue::RetryQueuedRequest(int32_t request_id) {
  ClearLastError();
  if (const int32_t r = store_->IncrementRetryCounterForVEXARequest(request_id); r != kStoreOk) {
    ReportError(kErrDbStore, kSource, __LINE__, nullptr, r);
    Log(u"RetryQueuedRequest failure.");
    LogError(kErrDbStore, r, GetThreadErrorState().Text());
  }
}

void CvexaProcessClientQueue::DeleteQueuedRequest(int32_t request_id) {
  ClearLastError();
  if (const int32_t r = store_->DeleteVEXARequest(request_id); r != kStoreOk) {
    ReportError(kErrDbStore, kSource, __LINE__, nullptr, r);
    Log(u"DeleteQueuedRequest failure.");
    LogError(kErrDbStore, r, GetThreadErrorState().Text());
  }
}

}  // namespace vo
