#include "vexa/api/handles/registered_objects.h"

#include <algorithm>

#include "vexa/api/frame/port_log.h"
#include "vexa/api/handles/handle_cast.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

std::u16string NameOf(const char16_t* name) { return std::u16string(TextOrEmpty(name)); }

// Puts a queue's list into the holder for the length of one callback.
class InstalledList {
 public:
  InstalledList(CvoMessagingClientObject& holder, CvoParams* list) : holder_(holder) {
    holder_.InstallParams(list);
  }
  ~InstalledList() { holder_.InstallParams(nullptr); }
  InstalledList(const InstalledList&) = delete;
  InstalledList& operator=(const InstalledList&) = delete;

 private:
  CvoMessagingClientObject& holder_;
};

}  // namespace

MessagingClientVexaObject::MessagingClientVexaObject(const char16_t* name,
                                                     VXObjectFunction function)
    : CvexaObject(NameOf(name)),
      function_(function),
      connection_(std::make_unique<CvoConnection>()),
      holder_(connection_.get()) {}

MessagingClientVexaObject::~MessagingClientVexaObject() {
  PortLog(kPortLogTrace, u"~MessagingClientVexaObject---");
}

void MessagingClientVexaObject::Invoke(const char16_t* method, CvoParams* params) {
  if (function_ == nullptr) return;
  // The list belongs to the queue: it is in place only while the application reads it.
  InstalledList installed(holder_, params);
  const int32_t result = function_(method, ToHandle(&holder_));
  // A failure the application answers goes back to the server as the call's error, unless one
  // of its parameter calls left a more telling one.
  if (result != 0 && LastErrorCode() == 0) {
    ReportPortError(result, u"Device object '" + name() + u"' failed in " + NameOf(method) + u": " +
                                DecimalText(result));
  }
}

MessagingClientVexaAsyncResponseObject::MessagingClientVexaAsyncResponseObject(
    const char16_t* name, VXResponseFunction function)
    : CvexaAsyncResponse(NameOf(name)),
      function_(function),
      connection_(std::make_unique<CvoConnection>()),
      holder_(connection_.get()) {}

MessagingClientVexaAsyncResponseObject::~MessagingClientVexaAsyncResponseObject() {
  PortLog(kPortLogTrace, u"~MessagingClientVexaAsyncResponseObject---");
}

void MessagingClientVexaAsyncResponseObject::OnResponse(int32_t request_id,
                                                        const ThreadErrorState* error,
                                                        const char16_t* method,
                                                        CvoParams* results) {
  if (function_ == nullptr) return;
  InstalledList installed(holder_, results);
  // The application's getters clear the thread's record: the message it reads must be a copy.
  const std::u16string message = error != nullptr ? error->ExtraMessage() : std::u16string();
  uint8_t retry = 0;
  uint8_t* retry_cell = &retry;
  function_(request_id, method, ToHandle(&holder_), error != nullptr ? error->Code() : 0,
            error != nullptr ? error->NativeCode() : 0,
            error != nullptr ? message.c_str() : nullptr, &retry_cell);
  const bool retry_asked = retry_cell != nullptr && *retry_cell != 0;
  if (error != nullptr && retry_asked) {
    backoff_ = backoff_ == 0 ? kFirstRetrySeconds : std::min(backoff_ * 2, kMaxRetrySeconds);
    set_retry_delay(backoff_);
  } else {
    backoff_ = 0;
  }
}

}  // namespace vo
