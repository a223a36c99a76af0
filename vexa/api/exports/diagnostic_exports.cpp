// Identity, diagnostics, trace files, free space, and the transport's HTTP headers and cookies.

#include <string>

#include "platform/file/free_space.h"
#include "quorvane/vexa.h"
#include "quorvane/wayline.h"
#include "vexa/api/frame/export_guard.h"
#include "vexa/api/frame/port_log.h"
#include "vexa/api/frame/task_memory.h"
#include "vexa/client/trace_upload/file_transfer.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/folders/device_id.h"
#include "vexa/core/log/client_log.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/text/native_path.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr std::u16string_view kLogFileName = u"vexaLog.txt";
constexpr std::u16string_view kCurrentFolder = u".";

// A failure inside one of the identity functions: logged and recorded as 14815.
template <typename Body>
int32_t IdentityCall(std::u16string_view failure_line, Body&& body) {
  try {
    body();
    return 0;
  } catch (...) {
    PortLog(kPortLogError, failure_line);
    ReportPortError(VXERR_ImportFailed, failure_line);
    return VXERR_ImportFailed;
  }
}

}  // namespace
}  // namespace vo

using namespace vo;  // NOLINT: the exported functions are the namespace's front

extern "C" {

VEXA_API int32_t DLL_getDeviceId(char16_t** device_id) {
  return GuardCode([&] {
    PortLog(kPortLogTrace, u"CVexaPort: getDeviceId");
    return IdentityCall(u"VexaLibrary: getDeviceId FAILED",
                        [&] { CopyToTaskMemory(device_id, ComposeDeviceId()); });
  });
}

VEXA_API int32_t DLL_getAppId(char16_t** app_id) {
  return GuardCode([&] {
    PortLog(kPortLogTrace, u"CVexaPort: getAppId");
    CopyToTaskMemory(app_id, GetApplicationId());
    return 0;
  });
}

VEXA_API int32_t DLL_getLastErr(int32_t* code, char16_t** message) {
  return GuardCode([&] {
    const ThreadErrorState& error = GetThreadErrorState();
    if (code != nullptr) *code = error.Code();
    const std::u16string text = !error.ExtraMessage().empty() ? error.ExtraMessage() : error.Text();
    if (error.Code() != 0) {
      PortLog(kPortLogCall,
              u"CVexaPort: getLastErr. Error: " + DecimalText(error.Code()) + u" : " + text);
    }
    CopyToTaskMemory(message, text);
    return 0;
  });
}

VEXA_API uint8_t DLL_vexaLog(const char16_t* text, int32_t level) {
  return GuardValue<uint8_t>(0, [&]() -> uint8_t {
    CvexaLog* log = CvexaLog::Get();
    if (log == nullptr) return 0;
    return log->Write(TextOrEmpty(text), level) ? 1 : 0;
  });
}

VEXA_API int32_t DLL_getVexaLogPath(char16_t** path) {
  return GuardCode([&] {
    PortLog(kPortLogTrace, u"CVexaPort: getVexaLogPath");
    return IdentityCall(u"VexaLibrary: getVexaLogPath FAILED", [&] {
      CopyToTaskMemory(path, GetDataFolder() + u"/" + SanitizeName(GetApplicationId()) + u"_" +
                                 std::u16string(kLogFileName));
    });
  });
}

VEXA_API int32_t DLL_addTraceFileForUpload(const char16_t* folder, const char16_t* file) {
  return GuardCode([&]() -> int32_t {
    if (folder == nullptr || file == nullptr) return VXERR_NullArgument;
    PortLog(kPortLogTrace, u"CVexaPort: addTraceFileForUpload: " + std::u16string(folder) + u"  " +
                               std::u16string(file));
    AddTraceFileForUpload(folder, file);
    return 0;
  });
}

VEXA_API uint8_t DLL_GetDiskFreeSpaceEx(const char16_t* folder, uint64_t* free_to_caller,
                                        uint64_t* total, uint64_t* free_total) {
  return GuardValue<uint8_t>(0, [&]() -> uint8_t {
    platform::FreeSpace space;
    // No folder names the current one's file system.
    const std::u16string_view named = TextOrEmpty(folder);
    if (platform::FreeSpaceOf(NativePath(named.empty() ? kCurrentFolder : named), &space) !=
        platform::SystemError::kSuccess) {
      return 0;
    }
    if (free_to_caller != nullptr) *free_to_caller = space.available;
    if (total != nullptr) *total = space.capacity;
    if (free_total != nullptr) *free_total = space.free;
    return 1;
  });
}

VEXA_API int32_t DLL_setHTTPHeaders(const char16_t* headers, const char16_t* cookies) {
  return GuardCode([&] {
    PortLog(kPortLogTrace, u"CVexaPort: DLL_setHTTPHeaders");
    if (headers != nullptr) WLSetHeaders(headers);
    if (cookies != nullptr) WLSetCookies(cookies);
    return 0;
  });
}

VEXA_API int32_t DLL_getCookiesByHostPath(const char16_t* host, const char16_t* path,
                                          char16_t** cookies) {
  return GuardCode([&] {
    PortLog(kPortLogTrace, u"CVexaPort: DLL_getCookiesByHostPath");
    char16_t* text = WLGetCookieByDomainPath(host, path);
    CopyToTaskMemory(cookies, TextOrEmpty(text));
    WLFreeCookieText(text);
    return 0;
  });
}

}  // extern "C"
