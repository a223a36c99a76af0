// The binary functions: values that came with a call, and values that the server keeps and
// the client fetches by their cookie.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "quorvane/vexa.h"
#include "vexa/api/frame/export_guard.h"
#include "vexa/api/frame/port_log.h"
#include "vexa/api/frame/task_memory.h"
#include "vexa/api/handles/binary_handle.h"
#include "vexa/api/handles/handle_cast.h"
#include "vexa/api/handles/stored_profile.h"
#include "vexa/client/call/server_binary.h"
#include "vexa/core/error/thread_error.h"

namespace vo {
namespace {

VoBinaryHandle* BinaryOf(VXHandle handle) { return FromHandle<VoBinaryHandle>(handle); }

// The trace line of a binary function, then a cleared record.
void Enter(std::u16string_view function, VXHandle handle) {
  PortLog(kPortLogTrace, u"CVexaPort: " + std::u16string(function) + u".  handle=" +
                             HandleText(FromHandle<void>(handle)));
  ClearLastError();
}

}  // namespace
}  // namespace vo

using namespace vo;  // NOLINT: the exported functions are the namespace's front

extern "C" {

VEXA_API int32_t DLL_createVOBinary(const char16_t* cookie, int32_t offset, VXHandle* binary) {
  return GuardCode([&]() -> int32_t {
    PortLog(kPortLogTrace, u"CVexaPort: createVOBinary with cookie.");
    ClearLastError();
    if (!RequireConfigured()) return LastErrorCode();
    ApplyHttpsSwitch();
    const StoredProfile profile = ReadStoredProfile(false);
    auto handle = std::make_unique<VoBinaryHandle>();
    handle->binary().AttachStream(std::make_unique<CvoServerBinary>(
        TextOrEmpty(cookie), 0, static_cast<uint32_t>(std::max(offset, 0)), profile.server.c_str(),
        profile.port, profile.company_id.c_str(), profile.activation_code.c_str(),
        profile.user_name.c_str(), u""));
    if (LastErrorCode() != 0) return LastErrorCode();
    VoBinaryHandle* made = handle.release();
    if (binary != nullptr) *binary = ToHandle(made);
    PortLog(kPortLogTrace, u"CVexaPort: createVOBinary.  Handle=" + HandleText(made));
    return 0;
  });
}

VEXA_API int32_t DLL_deleteVOBinary(VXHandle binary) {
  return GuardValue<int32_t>(0, [&] {
    PortLog(kPortLogTrace,
            u"CVexaPort: deleteVOBinary.  handle=" + HandleText(FromHandle<void>(binary)));
    delete BinaryOf(binary);
    return 0;
  });
}

VEXA_API int32_t DLL_VOBinaryIsMaterialized(VXHandle binary, int32_t* materialized) {
  return GuardCode([&] {
    Enter(u"VOBinaryIsMaterialized", binary);
    if (materialized != nullptr) *materialized = BinaryOf(binary)->IsMaterialized() ? 1 : 0;
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_VOBinaryMaterialize(VXHandle binary) {
  return GuardCode([&] {
    Enter(u"VOBinaryMaterialize", binary);
    BinaryOf(binary)->Materialize();
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_VOBinaryGetSize(VXHandle binary, int32_t* size) {
  return GuardCode([&] {
    Enter(u"VOBinaryGetSize", binary);
    if (size != nullptr) *size = BinaryOf(binary)->GetSize();
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_VOBinaryGetCurrentOffset(VXHandle binary, int32_t* offset) {
  return GuardCode([&] {
    Enter(u"VOBinaryGetCurrentOffset", binary);
    if (offset != nullptr) *offset = BinaryOf(binary)->CurrentOffset();
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_VOBinaryReleaseCookie(VXHandle binary) {
  return GuardCode([&] {
    Enter(u"VOBinaryReleaseCookie", binary);
    BinaryOf(binary)->ReleaseCookie();
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_VOBinaryGetCookie(VXHandle binary, char16_t** cookie) {
  return GuardCode([&] {
    Enter(u"VOBinaryGetCookie", binary);
    const std::u16string text = BinaryOf(binary)->GetClientCookie();
    if (LastErrorCode() == 0) CopyToTaskMemory(cookie, text);
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_VOBinaryGetData(VXHandle binary, uint8_t* buffer, int32_t* size) {
  return GuardCode([&]() -> int32_t {
    ClearLastError();
    VoBinaryHandle* handle = BinaryOf(binary);
    const int32_t announced = handle->GetSize();
    if (size != nullptr) *size = announced;
    std::vector<uint8_t> data;
    // A failed fetch copies nothing: the buffer would otherwise hold bytes of no value.
    if (handle->GetData(&data) != 0) return LastErrorCode();
    if (buffer != nullptr) {
      const size_t n = std::min(data.size(), static_cast<size_t>(std::max(announced, 0)));
      if (n > 0) std::memcpy(buffer, data.data(), n);
    }
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_VOBinaryReadStream(VXHandle binary, uint8_t* buffer, int32_t* count) {
  return GuardCode([&]() -> int32_t {
    ClearLastError();
    if (count == nullptr || buffer == nullptr) return 0;
    const int32_t got = BinaryOf(binary)->Read(buffer, *count);
    if (got >= 0 && LastErrorCode() == 0) *count = got;
    return LastErrorCode();
  });
}

}  // extern "C"
