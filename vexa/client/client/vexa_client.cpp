#include "vexa/client/client/vexa_client.h"

#include <mutex>
#include <new>

#include "vexa/client/call/call_log.h"
#include "vexa/client/call/object.h"
#include "vexa/client/queue/server_connected_event.h"
#include "vexa/core/error/error_codes.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voClient";

// Guards the current client.
std::mutex& ClientLock() {
  static std::mutex lock;
  return lock;
}
CvexaClient* current_client = nullptr;
std::atomic<int32_t> instance_count{0};

CvexaClient* CurrentClientHook() { return CvexaClient::Current(); }

int32_t QueueHook(CvexaClient* client, const char16_t* address, const char16_t* method,
                  uint16_t timeout_seconds, CvoParams* params, const char16_t* response_object_name,
                  int32_t* request_id) {
  *request_id =
      client->QueueAsyncInvoke(address, method, timeout_seconds, params, response_object_name);
  return LastErrorCode();
}

std::u16string OrEmpty(const char16_t* text) { return text != nullptr ? text : u""; }

}  // namespace

CvexaClient::CvexaClient(const char16_t* server, uint16_t port, const char16_t* company_id,
                         const char16_t* user_name, const char16_t* server_queue_name,
                         const char16_t* client_queue_name, const char16_t* activation_code) {
  std::lock_guard guard(ClientLock());
  status_ = kStatusNotConnected;
  // During construction only the base hook can run: nothing reaches the application.
  CvexaClient::OnConnectionStatus(kStatusNotConnected, 0, 0, nullptr);
  const QueueProfile profile{OrEmpty(server), port, OrEmpty(company_id), OrEmpty(user_name),
                             OrEmpty(activation_code)};
  try {
    server_queue_ =
        std::make_unique<CvexaProcessServerQueue>(this, profile, server_queue_name, &store_);
    client_queue_ =
        std::make_unique<CvexaProcessClientQueue>(this, profile, client_queue_name, &store_);
  } catch (const std::bad_alloc&) {
    ReportError(kErrMemory, kSource, __LINE__);
  }
  if (++instance_count > 1) ReportError(kErrSecondClient, kSource, __LINE__);
  if (current_client == nullptr) {
    current_client = this;
    SetQueuedCallHooks({&CurrentClientHook, &QueueHook});
  }
}

CvexaClient::~CvexaClient() {
  CallLog(kLogError, u"~CvexaClient--start");
  {
    std::lock_guard guard(ClientLock());
    if (current_client == this) current_client = nullptr;
  }
  server_queue_.reset();
  client_queue_.reset();
  --instance_count;
  CallLog(kLogError, u"~CvexaClient--done");
}

CvexaClient* CvexaClient::Current() {
  std::lock_guard guard(ClientLock());
  return current_client;
}

void CvexaClient::OnThreadExit() { ReleaseThreadErrorState(); }

void CvexaClient::Start() {
  if (server_queue_ == nullptr || client_queue_ == nullptr) return;
  // The client queue waits for the server queue's session: none is there yet.
  if (server_queue_->IsStopped()) ServerConnectedEvent().Reset();
  server_queue_->Start();
  client_queue_->Start();
  CallLog(kLogError, u"CvexaClient Started");
}

void CvexaClient::Stop() {
  if (server_queue_ == nullptr || client_queue_ == nullptr) return;
  client_queue_->RequestStop();
  server_queue_->RequestStop();
  client_queue_->Stop();
  server_queue_->Stop();
  CallLog(kLogError, u"CvexaClient Stopped");
}

bool CvexaClient::IsStopped() const {
  return server_queue_ == nullptr || server_queue_->IsStopped();
}

void CvexaClient::RegisterObject(CvexaObject* object) {
  if (server_queue_ != nullptr) server_queue_->RegisterObject(object);
}

void CvexaClient::RegisterResponseObject(CvexaAsyncResponse* object) {
  if (client_queue_ != nullptr) client_queue_->RegisterResponseObject(object);
}

int32_t CvexaClient::QueueAsyncInvoke(const char16_t* object_name, const char16_t* method_name,
                                      int32_t timeout_seconds, CvoParams* params,
                                      const char16_t* response_name) {
  if (client_queue_ == nullptr) {
    ReportError(kErrMemory, kSource, __LINE__);
    return 0;
  }
  return client_queue_->QueueAsyncInvoke(object_name, method_name, timeout_seconds, params,
                                         response_name);
}

void CvexaClient::ResetBackoff() {
  if (server_queue_ != nullptr) server_queue_->ResetBackoff();
}

void CvexaClient::SetNameSuffix(const char16_t* suffix) {
  if (suffix == nullptr) return;
  if (server_queue_ != nullptr) server_queue_->connection()->SetNameSuffix(suffix);
  if (client_queue_ != nullptr) client_queue_->connection()->SetNameSuffix(suffix);
}

bool CvexaClient::IsLowStorage() {
  return server_queue_ != nullptr && server_queue_->IsLowStorage();
}

}  // namespace vo
