#include "vexa/client/call/send_stream.h"

#include "vexa/client/call/object.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voClient";

bool SkippedInPoll(const CvoParam& param) {
  return param.kind() == kKindOutput || param.kind() == kKindSpecial3 ||
         param.kind() == kKindSpecial4;
}

}  // namespace

CvoSendStream::CvoSendStream(CvoObject* object, const CvoRequestOptions& options)
    : object_(object), options_(options), wrapper_(&pending_) {}

bool CvoSendStream::Refill(int32_t needed) {
  CvoParams* params = object_->params();
  while (next_index_ < params->GetCount() && pending_.GetSize() < needed) {
    CvoParam* param = params->GetAt(next_index_);
    if (param == nullptr) {
      ReportError(kErrParamNotFound, kSource, __LINE__);
      return false;
    }
    if (options_.call_type == kCallServerPoll && SkippedInPoll(*param)) {
      ++next_index_;
      continue;
    }
    if (param->Write(&wrapper_, &write_state_) != 0 || LastErrorCode() != 0) {
      if (LastErrorCode() == 0) ReportError(kErrStreamWrite, kSource, __LINE__);
      return false;
    }
    if (write_state_ == kWriteDone) {
      ++next_index_;
      write_state_ = kWriteHead;
    }
  }
  return true;
}

int32_t CvoSendStream::Read(uint8_t* buffer, int32_t n) {
  if (n <= 0) return 0;
  int32_t served = pending_.Read(buffer, n);
  if (served < 0) served = 0;
  if (served == n) return n;
  pending_.ReleaseBackingStore();
  const int32_t needed = n - served;
  if (!Refill(needed)) {
    // A cut body must never pass for a whole one: the transport sees a failure.
    object_->body_failure_ = GetThreadErrorState();
    return -1;
  }
  if (served == 0 && pending_.GetSize() == 0 && next_index_ >= object_->params()->GetCount() &&
      object_->LoadNextParameters()) {
    next_index_ = 0;
    write_state_ = kWriteHead;
    return Read(buffer, n);
  }
  const int32_t rest = pending_.Read(buffer + served, needed);
  return served + (rest > 0 ? rest : 0);
}

int32_t SendStreamReadCallback(void* state, void* buffer, int32_t size) {
  auto* stream = static_cast<CvoSendStream*>(state);
  if (stream == nullptr) return 0;
  if (buffer == nullptr && size == -1) {
    delete stream;
    return 0;
  }
  if (buffer == nullptr) return stream->GetSize();
  return stream->Read(static_cast<uint8_t*>(buffer), size);
}

}  // namespace vo
