#include "vexa/api/handles/binary_handle.h"

#include <algorithm>
#include <cstring>

#include "vexa/api/frame/port_log.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"

namespace vo {
namespace {

constexpr int32_t kReadPiece = 65536;

}  // namespace

bool VoBinaryHandle::IsMaterialized() const {
  const CvoServerBinary* held = server();
  return held == nullptr || held->IsMaterialized();
}

int32_t VoBinaryHandle::Materialize() {
  CvoServerBinary* held = server();
  return held == nullptr ? 0 : held->Materialize();
}

int32_t VoBinaryHandle::CurrentOffset() const {
  if (KrStream* stream = binary_.stream(); stream != nullptr) {
    return static_cast<int32_t>(std::max<int64_t>(stream->GetPosition(), 0));
  }
  return static_cast<int32_t>(offset_);
}

void VoBinaryHandle::ReleaseCookie() {
  if (CvoServerBinary* held = server(); held != nullptr) held->ReleaseCookie();
}

std::u16string VoBinaryHandle::GetClientCookie() const {
  const CvoServerBinary* held = server();
  return held == nullptr ? std::u16string() : held->GetClientCookie();
}

int32_t VoBinaryHandle::GetData(std::vector<uint8_t>* out) {
  out->clear();
  if (CvoServerBinary* held = server(); held != nullptr) return held->GetData(out);
  KrStream* stream = binary_.stream();
  if (stream == nullptr) {
    *out = binary_.data();
    return 0;
  }
  if (stream->Seek(0) != 0) {
    ReportError(kErrStreamRead, kPortSource, __LINE__);
    return kErrStreamRead;
  }
  uint8_t piece[kReadPiece];
  for (int32_t n; (n = stream->Read(piece, kReadPiece)) > 0;)
    out->insert(out->end(), piece, piece + n);
  return LastErrorCode();
}

int32_t VoBinaryHandle::Read(uint8_t* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (KrStream* stream = binary_.stream(); stream != nullptr) {
    const int32_t got = stream->Read(buffer, count);
    return LastErrorCode() != 0 ? -1 : std::max(got, 0);
  }
  const std::vector<uint8_t>& data = binary_.data();
  if (offset_ >= data.size()) return 0;
  const size_t n = std::min<size_t>(static_cast<size_t>(count), data.size() - offset_);
  std::memcpy(buffer, data.data() + offset_, n);
  offset_ += static_cast<uint32_t>(n);
  return static_cast<int32_t>(n);
}

}  // namespace vo
