#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "quorvane/vexa.h"
#include "vexa/api/handles/messaging_client_object.h"
#include "vexa/client/call/connection.h"
#include "vexa/client/queue/device_objects.h"

namespace vo {

// A device object that the application registered: the server's calls for its name reach the
// application's function with the parameter holder, in which the call's list is in place while
// the function runs. Owned by the interface's list until shutdown.
class MessagingClientVexaObject : public CvexaObject {
 public:
  MessagingClientVexaObject(const char16_t* name, VXObjectFunction function);
  ~MessagingClientVexaObject() override;
  void Invoke(const char16_t* method, CvoParams* params) override;

 private:
  VXObjectFunction function_;
  std::unique_ptr<CvoConnection> connection_;
  CvoMessagingClientObject holder_;
};

// A receiver of queued calls' results that the application registered. A failed call for which
// the application asks a retry is sent again after a delay that doubles from 5 s up to 1800 s;
// any delivery without a retry starts the delay afresh.
class MessagingClientVexaAsyncResponseObject : public CvexaAsyncResponse {
 public:
  MessagingClientVexaAsyncResponseObject(const char16_t* name, VXResponseFunction function);
  ~MessagingClientVexaAsyncResponseObject() override;
  void OnResponse(int32_t request_id, const ThreadErrorState* error, const char16_t* method,
                  CvoParams* results) override;

  int32_t backoff() const { return backoff_; }

  static constexpr int32_t kFirstRetrySeconds = 5;
  static constexpr int32_t kMaxRetrySeconds = 1800;

 private:
  int32_t backoff_ = 0;
  VXResponseFunction function_;
  std::unique_ptr<CvoConnection> connection_;
  CvoMessagingClientObject holder_;
};

}  // namespace vo
