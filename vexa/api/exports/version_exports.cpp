// The server version functions: what the client knows of the server it talks to.

#include <memory>
#include <string>

#include "quorvane/vexa.h"
#include "quorvane/wayline.h"
#include "vexa/api/frame/export_guard.h"
#include "vexa/api/frame/port_log.h"
#include "vexa/api/frame/task_memory.h"
#include "vexa/api/handles/stored_profile.h"
#include "vexa/client/application/client_app.h"
#include "vexa/client/call/connection.h"
#include "vexa/client/version/server_version.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/settings/property_table.h"

namespace vo {
namespace {

// The object-call protocol version this client speaks.
constexpr int32_t kClientVoVersion = 12;

// A connection over the stored profile; none with the error recorded.
std::unique_ptr<CvoConnection> StoredConnection() {
  const StoredProfile profile = ReadStoredProfile(false);
  ClearLastError();
  auto connection = std::make_unique<CvoConnection>(
      profile.server.c_str(), profile.port, profile.company_id.c_str(),
      profile.activation_code.c_str(), profile.user_name.c_str(), u"");
  if (LastErrorCode() != 0) return nullptr;
  return connection;
}

void Store(int32_t* out, int32_t value) {
  if (out != nullptr) *out = value;
}

}  // namespace
}  // namespace vo

using namespace vo;  // NOLINT: the exported functions are the namespace's front

extern "C" {

VEXA_API int32_t DLL_ServerVersionInfo_getServerVersion(char16_t** version) {
  return GuardCode([&] {
    ClearLastError();
    CopyToTaskMemory(version, ServerVersionInfo::GetVersion());
    return 0;
  });
}

VEXA_API int32_t DLL_ServerVersionInfo_getVoProtocolVersion(int32_t* version) {
  return GuardCode([&] {
    Store(version, ServerVersionInfo::GetProtocolVersion());
    return 0;
  });
}

VEXA_API int32_t DLL_ServerVersionInfo_getLastRefreshTime(int32_t* year, int32_t* month,
                                                          int32_t* day, int32_t* hour,
                                                          int32_t* minute, int32_t* second) {
  return GuardCode([&] {
    const DateTime last = ServerVersionInfo::GetLastRefresh();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (last.GetValue() != 0.0) last.GetDateTime(&y, &mo, &d, &h, &mi, &s);
    Store(year, y);
    Store(month, mo);
    Store(day, d);
    Store(hour, h);
    Store(minute, mi);
    Store(second, s);
    return 0;
  });
}

VEXA_API int32_t DLL_ServerVersionInfo_setRefreshPeriod(int32_t seconds) {
  return GuardCode([&] {
    ServerVersionInfo::SetRefreshPeriod(seconds);
    return 0;
  });
}

VEXA_API int32_t DLL_ServerVersionInfo_getRefreshPeriod(int32_t* seconds) {
  return GuardCode([&] {
    Store(seconds, ServerVersionInfo::GetRefreshPeriod());
    return 0;
  });
}

VEXA_API int32_t DLL_ServerVersionInfo_refreshVersionInfo(void) {
  return GuardCode([]() -> int32_t {
    if (!RequireConfigured()) return VXERR_NotConfigured;
    ApplyHttpsSwitch();
    std::unique_ptr<CvoConnection> connection = StoredConnection();
    if (connection == nullptr) return LastErrorCode();
    ServerVersionInfo::RefreshVersionInfo(*connection);
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_ServerVersionInfo_reset(void) {
  return GuardCode([] {
    ServerVersionInfo::Reset();
    // Forgetting cannot fail: an earlier call's error must not come back with it.
    return 0;
  });
}

VEXA_API int32_t DLL_ServerVersionInfo_getClientVoVersion(int32_t* version) {
  return GuardCode([&] {
    Store(version, kClientVoVersion);
    return 0;
  });
}

VEXA_API int32_t DLL_ServerVersionInfo_getClientVersionString(char16_t** version) {
  return GuardCode([&] {
    ClearLastError();
    CopyToTaskMemory(version, kClientVersionText);
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_IsServerCapableOf(VXHandle /*proxy*/, const char16_t* feature,
                                       int32_t* capable) {
  return GuardCode([&]() -> int32_t {
    if (!RequireConfigured()) return VXERR_NotConfigured;
    std::unique_ptr<CvoConnection> connection = StoredConnection();
    if (connection == nullptr) return LastErrorCode();
    ClearLastError();
    Store(capable, ServerVersionInfo::IsServerCapableOf(TextOrEmpty(feature)) ? 1 : 0);
    return LastErrorCode();
  });
}

}  // extern "C"
