// The lifetime and callback functions: start the library under an application id, configure
// and run the client, register the application's callbacks, and shut down.

#include <string>

#include "platform/file/path_status.h"
#include "quorvane/vexa.h"
#include "quorvane/wayline.h"
#include "vexa/api/frame/export_guard.h"
#include "vexa/api/frame/port_log.h"
#include "vexa/api/frame/port_state.h"
#include "vexa/api/handles/stored_profile.h"
#include "vexa/client/application/client_app.h"
#include "vexa/client/call/connection.h"
#include "vexa/client/call/initialize.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/log/client_log.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/settings/client_provision.h"
#include "vexa/core/settings/property_table.h"
#include "vexa/core/text/native_path.h"

namespace vo {
namespace {

// The request store's first line may come before any export ran: it starts the library then.
struct InstallDbLogHook {
  InstallDbLogHook() { SetVexaDbLogFirstUseHook(&VOInitialize); }
} install_db_log_hook;

CClientApp* App() { return CClientApp::GetInstance(); }

void StartLogFor(const std::u16string& app_id) {
  CClientSettings& settings = App()->settings();
  StartClientLog(settings.GetNumber(kPropVexaTraceSize),
                 static_cast<int32_t>(settings.GetNumber(kPropVexaTraceLevel)), app_id);
}

int32_t InitInstance(const char16_t* app_id) {
  WLSetSslValidateCallback(&OnServerCertificate);
  VOInitialize();
  const std::u16string_view id = TextOrEmpty(app_id);
  if (id.empty()) {
    ReportPortError(VXERR_ClientInit, u"App ID empty.");
    return VXERR_ClientInit;
  }
  const std::u16string stored = GetApplicationId();
  if (stored.empty()) {
    SetApplicationId(id);
    StartLogFor(std::u16string(id));
    PortLog(kPortLogTrace, u"CVexaPort: DLL_initInstance : AppID=" + std::u16string(id));
    return 0;
  }
  if (stored == id) {
    PortLog(kPortLogError, u"CVexaPort: initInstance called AGAIN with same app ID");
    return 0;
  }
  PortLog(kPortLogError, u"CVexaPort: ERROR DLL_initInstance called with new App ID");
  ReportPortError(VXERR_ClientInit, u"App ID cannot be modified.");
  return VXERR_ClientInit;
}

int32_t InitInstance2(const char16_t* prefix, const char16_t* instance) {
  SetApplicationPrefix(TextOrEmpty(prefix));
  const std::u16string id =
      std::u16string(TextOrEmpty(prefix)) + u"__" + std::u16string(TextOrEmpty(instance));
  const int32_t result = InitInstance(id.c_str());
  PortLog(kPortLogTrace,
          u"CVexaPort: DLL_initInstance2 : inst=" + std::u16string(TextOrEmpty(instance)));
  return result;
}

bool FileExists(std::u16string_view path) { return platform::PathExists(NativePath(path)); }

int32_t ProvisionIfRequired(const char16_t* path, int32_t flag) {
  CClientSettings& settings = App()->settings();
  const bool configured = settings.IsConfigured();
  std::u16string text =
      u"CVexaPort: provisionApplicationIfRequired (" + std::u16string(TextOrEmpty(path));
  if (configured) {
    const bool invalid = flag != 0;
    text += invalid ? u") Already configured. Operation invalid."
                    : u") Already configured - Reprovision not supported";
    PortLog(kPortLogTrace, text);
    const int32_t code = invalid ? VXERR_AlreadyProvisioned : VXERR_ReprovisionRefused;
    ReportPortError(code, text);
    return code;
  }
  if (!TextOrEmpty(path).empty() && !FileExists(TextOrEmpty(path))) {
    text += u") File not found.";
    PortLog(kPortLogTrace, text);
    ReportPortError(VXERR_ProvisionFileMissing, text);
    return VXERR_ProvisionFileMissing;
  }
  PortLog(kPortLogTrace, text + u") Not yet configured. Try to provision.");
  CClientProvision provision(&settings, GetApplicationId());
  if (provision.ProvisionDevice(path)) return 0;
  ReportPortError(VXERR_ImportFailed, u"Error importing file data.");
  return VXERR_ImportFailed;
}

int32_t ShutdownClient() {
  PortLog(kPortLogError, u"CVexaPort: shutdownClient.");
  // A rejected certificate's thread may still be stopping the client that goes now.
  JoinSuspendThreads();
  if (!App()->Uninitialize()) {
    PortLog(kPortLogError, u"VexaLibrary: client Uninitialize failed");
    ReportPortError(VXERR_Shutdown, u"VexaLibrary: client Uninitialize failed");
    return VXERR_Shutdown;
  }
  PortLog(kPortLogError, u"CClientApp Uninitialized");
  PortState& port = Port();
  for (auto& object : port.objects) {
    PortLog(kPortLogError, u"   delete obj");
    object.reset();
  }
  port.objects.clear();
  for (auto& receiver : port.receivers) {
    PortLog(kPortLogError, u"   delete resp");
    receiver.reset();
  }
  port.receivers.clear();
  PortLog(kPortLogError, u"CVexaPort: shutdownClient complete.");
  return 0;
}

void StoreCallbacks(VXStatusCallback status, VXPropertyCallback property, VXRefreshCallback refresh,
                    VXSpareCallback fourth, VXSpareCallback fifth) {
  AppCallbacks& callbacks = App()->callbacks();
  callbacks.status = status;
  callbacks.refresh = refresh;
  callbacks.fourth = fourth;
  callbacks.fifth = fifth;
  App()->SetPropertyCallback(property);
}

}  // namespace
}  // namespace vo

using namespace vo;  // NOLINT: the exported functions are the namespace's front

extern "C" {

VEXA_API void DLL_globalInit(void) {}

VEXA_API int32_t DLL_initInstance(const char16_t* app_id) {
  return GuardCode([&] { return InitInstance(app_id); });
}

VEXA_API int32_t DLL_initInstance2(const char16_t* prefix, const char16_t* instance) {
  return GuardCode([&] { return InitInstance2(prefix, instance); });
}

VEXA_API int32_t DLL_initInstance3(const char16_t* prefix, const char16_t* base_path,
                                   const char16_t* instance) {
  return GuardCode([&] {
    SetApplicationBasePath(TextOrEmpty(base_path));
    const int32_t result = InitInstance2(prefix, instance);
    PortLog(kPortLogTrace,
            u"CVexaPort: DLL_initInstance3 : path=" + std::u16string(TextOrEmpty(base_path)));
    return result;
  });
}

VEXA_API int32_t DLL_isConfigured(void) {
  return GuardValue<int32_t>(0, [] {
    const bool configured = App()->settings().IsConfigured();
    PortLog(kPortLogTrace, std::u16string(u"CVexaPort: isConfigured. returned ") +
                               (configured ? u"TRUE" : u"FALSE"));
    return configured ? 1 : 0;
  });
}

VEXA_API int32_t DLL_provisionApplicationIfRequired(const char16_t* path, int32_t flag) {
  return GuardCode([&] { return ProvisionIfRequired(path, flag); });
}

VEXA_API int32_t DLL_initClient(void) {
  return GuardCode([]() -> int32_t {
    PortLog(kPortLogTrace, u"CVexaPort: init_Client.");
    if (!App()->settings().IsConfigured()) {
      ReportPortError(VXERR_NotConfigured, u"Connection not configured.");
      return VXERR_NotConfigured;
    }
    if (App()->Init()) return 0;
    ReportPortError(VXERR_ClientInit, u"Client initialization failed.");
    return VXERR_ClientInit;
  });
}

VEXA_API int32_t DLL_startClient(void) {
  return GuardCode([]() -> int32_t {
    PortLog(kPortLogTrace, u"CVexaPort: startClient.");
    const int32_t result = App()->Start();
    if (result == 0) return 0;
    PortLog(kPortLogError, u"VexaLibrary: startClient failed");
    ReportPortError(VXERR_StartClient, u"VexaLibrary: startClient failed", result);
    return VXERR_StartClient;
  });
}

VEXA_API int32_t DLL_shutdownClient(void) {
  return GuardCode([] { return ShutdownClient(); });
}

VEXA_API int32_t DLL_suspendConnection(void) {
  return GuardCode([] {
    PortLog(kPortLogTrace, u"CVexaPort: suspendConnection.");
    if (CQuilletVexaClient* client = App()->client(); client != nullptr && !client->IsStopped()) {
      client->Stop();
    }
    return 0;
  });
}

VEXA_API int32_t DLL_resumeConnection(void) {
  return GuardCode([] {
    PortLog(kPortLogTrace, u"CVexaPort: resumeConnection.");
    if (CQuilletVexaClient* client = App()->client(); client != nullptr && client->IsStopped()) {
      // The queues' connections follow the stored switch, as a start does.
      ApplyHttpsSwitch();
      client->Start();
    }
    return 0;
  });
}

VEXA_API int32_t DLL_resetBackoff(void) {
  return GuardCode([] {
    if (CQuilletVexaClient* client = App()->client(); client != nullptr) client->ResetBackoff();
    return 0;
  });
}

VEXA_API int16_t DLL_setPlatform(int32_t device_type) {
  return GuardValue<int16_t>(static_cast<int16_t>(kErrMemory), [&] {
    return static_cast<int16_t>(CvoConnection::setDeviceType(device_type));
  });
}

VEXA_API int32_t DLL_prepareForSystemTest(void) {
  return GuardCode([] {
    PortLog(kPortLogError, u"CVexaPort: prepareForSystemTest.");
    return 0;
  });
}

VEXA_API uint8_t DLL_isFullZarnInstalled(void) {
  return GuardValue<uint8_t>(0, []() -> uint8_t {
    PortLog(kPortLogError, u"CVexaPort: isFullZarnInstalled.");
    return 0;
  });
}

VEXA_API int32_t DLL_resetBasicAuthState(void) {
  return GuardCode([] {
    PortLog(kPortLogError, u"CVexaPort: resetBasicAuthState.");
    ResetBasicAuthState();
    return 0;
  });
}

VEXA_API int32_t DLL_setCallbacks(VXStatusCallback status, VXPropertyCallback property,
                                  VXRefreshCallback refresh, VXSpareCallback fourth) {
  return GuardCode([&] {
    PortLog(kPortLogTrace, u"CVexaPort: setCallbacks");
    StoreCallbacks(status, property, refresh, fourth, nullptr);
    return 0;
  });
}

VEXA_API int32_t DLL_setVxlCallbacks(VXStatusCallback status, VXPropertyCallback property,
                                     VXRefreshCallback refresh, VXSpareCallback fourth,
                                     VXSpareCallback fifth, VXCertificateCallback certificate,
                                     VXBasicAuthCallback basic_auth, VXHttpErrorCallback http_error,
                                     VXSpareCallback ninth,
                                     VXClientCertCallback client_certificate) {
  return GuardCode([&] {
    PortLog(kPortLogTrace, u"CVexaPort: setCallbacks");
    StoreCallbacks(status, property, refresh, fourth, fifth);
    Port().certificate = certificate;
    SetHttpErrorCallback(http_error);
    App()->callbacks().ninth = ninth;
    SetBasicAuthCallback(basic_auth);
    SetClientCertCallback(client_certificate);
    return 0;
  });
}

}  // extern "C"
