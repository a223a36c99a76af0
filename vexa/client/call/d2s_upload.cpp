#include <vector>

#include "vexa/client/call/call_log.h"
#include "vexa/client/call/object.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voBinary";
constexpr int32_t kFragmentBytes = 131072;
constexpr char16_t kJvoInternalObject[] = u"jvo:com.quorvane.zarn.jvo.services.JvoInternal";
constexpr char16_t kInternalObject[] = u"VOInternalVO";

// Fills the buffer from the source until it is full or a read gives less than one byte.
int32_t Fill(VoBinaryStreamReader& source, std::vector<uint8_t>& buffer) {
  int32_t filled = 0;
  while (filled < kFragmentBytes) {
    const int32_t got = source.Read(buffer.data() + filled, kFragmentBytes - filled);
    if (got < 1) break;
    filled += std::min(got, kFragmentBytes - filled);
  }
  return filled;
}

// Sends the value in fragments; the total sent, or -1 after an error (recorded).
int64_t SendFragments(CvoObject& object, const CvoRequestOptions& options,
                      VoBinaryStreamReader& source, std::vector<uint8_t>& buffer, int32_t filled,
                      const std::u16string& guid) {
  const char16_t* target = options.jvo_channel ? kJvoInternalObject : kInternalObject;
  int64_t total = 0;
  uint32_t sequence = 1;
  for (; filled > 0; filled = Fill(source, buffer), ++sequence) {
    ClearLastError();
    CvoObject fragment(object.connection());
    CvoBinary data(std::vector<uint8_t>(buffer.begin(), buffer.begin() + filled));
    fragment.AddParam(u"Data", kCodeBinary, false, &data);
    fragment.AddParam(u"SeqNum", kCodeNumber32, false, &sequence);
    fragment.AddParam(u"GUID", kCodeString, false, guid.c_str());
    CvoRequestOptions copy = options;
    fragment.Execute(&copy, target, u"SaveD2sData");
    if (const int32_t code = LastErrorCode(); code != 0) {
      CallLog(kLogTrace, u"CvoObject::HandleD2sStreaming: ERROR fragment:" + NumberText(sequence) +
                             u" error:" + NumberText(code));
      return -1;
    }
    total += filled;
  }
  CallLog(kLogTrace, u"CvoObject::HandleD2sStreaming: fragments:" + NumberText(sequence - 1) +
                         u" size:" + NumberText(total));
  return total;
}

}  // namespace

void HandleD2sStreaming(CvoObject& object, const CvoRequestOptions& options) {
  CvoParams* params = object.params();
  const int32_t count = params->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    CvoParam* param = params->GetAt(i);
    if (param == nullptr || param->type() != kCodeChunked) continue;
    const std::u16string guid = CreateGuidText();
    if (guid.empty()) {
      ReportError(kErrInvalidCommandLine, kSource, __LINE__);
      return;
    }
    std::unique_ptr<VoBinaryStreamReader> source = param->TakeChunkSource();
    if (source == nullptr) {
      ReportError(kErrInvalidCommandLine, kSource, __LINE__);
      return;
    }
    std::vector<uint8_t> buffer;
    try {
      buffer.resize(kFragmentBytes);
    } catch (const std::bad_alloc&) {
      ReportError(kErrMemory, kSource, __LINE__);
      return;
    }
    const int32_t filled = Fill(*source, buffer);
    if (filled < kFragmentBytes) {
      // A small value travels inline; later streams of the call keep their readers.
      param->SetBinary(buffer.data(), static_cast<size_t>(filled));
      return;
    }
    const int64_t total = SendFragments(object, options, *source, buffer, filled, guid);
    if (total < 0) return;
    const std::u16string reference = guid + u"^" + NumberText(total);
    param->SetStreamedReference(reference.c_str());
  }
}

}  // namespace vo
