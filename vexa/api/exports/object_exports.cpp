// The object functions: proxies of server objects and their calls, and the device objects and
// result receivers that the application registers.

#include <memory>
#include <new>
#include <string>

#include "quorvane/vexa.h"
#include "quorvane/wayline.h"
#include "vexa/api/frame/export_guard.h"
#include "vexa/api/frame/port_log.h"
#include "vexa/api/frame/port_state.h"
#include "vexa/api/handles/handle_cast.h"
#include "vexa/api/handles/messaging_client_object.h"
#include "vexa/api/handles/registered_objects.h"
#include "vexa/api/handles/stored_profile.h"
#include "vexa/client/application/client_app.h"
#include "vexa/client/call/call_log.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/settings/property_table.h"

namespace vo {
namespace {

CvoMessagingClientObject* ProxyOf(VXHandle handle) {
  return FromHandle<CvoMessagingClientObject>(handle);
}

// The options of one call, as DLL_execute gives them; a null text keeps the option as it was.
void FillRequestOptions(CvoRequestOptions& options, int32_t call_type, uint16_t timeout,
                        const char16_t* response_object, int32_t no_authentication,
                        const char16_t* zarnid, const char16_t* trace_passport) {
  options.call_type = call_type;
  options.timeout_seconds = timeout;
  if (response_object != nullptr) options.response_object_name = response_object;
  if (zarnid != nullptr) options.zarnid = zarnid;
  if (trace_passport != nullptr) options.trace_passport = trace_passport;
  options.no_authentication = no_authentication != 0;
}

int32_t Execute(VXHandle handle, int32_t call_type, uint16_t timeout,
                const char16_t* response_object, int32_t no_authentication, const char16_t* zarnid,
                const char16_t* trace_passport, const char16_t* address, const char16_t* method,
                int32_t* request_id) {
  PortLog(kPortLogCall, u"CVexaPort: execute");
  ApplyHttpsSwitch();
  ClearLastError();
  CvoMessagingClientObject* proxy = ProxyOf(handle);
  CvoRequestOptions& options = proxy->options();
  FillRequestOptions(options, call_type, timeout, response_object, no_authentication, zarnid,
                     trace_passport);
  // A queued call goes to the client queue, whose thread sends it over a session of its own.
  if (call_type != kCallQueuedAsync && !proxy->connection()->IsConnected()) proxy->Connect();
  if (LastErrorCode() == 0) proxy->Execute(&options, address, method);
  if (LastErrorCode() != 0) return LastErrorCode();
  if (request_id != nullptr) *request_id = call_type == kCallQueuedAsync ? options.request_id : 0;
  return 0;
}

// Appends the object to its list, then registers it with the client, made when needed.
template <typename Object, typename Register>
int32_t RegisterWith(std::vector<std::unique_ptr<Object>>& list, std::u16string_view line,
                     std::unique_ptr<Object> object, Register&& register_object) {
  PortLog(kPortLogCall, std::u16string(line));
  if (object == nullptr) return VXERR_NoMemoryForObject;
  Object* registered = object.get();
  list.push_back(std::move(object));
  CClientApp* app = CClientApp::GetInstance();
  if (!app->Init() || app->client() == nullptr) {
    CallLog(kLogError, u"ClientApp: failed to Initialize Client App.");
    // The object stays listed but cannot be called: the caller must learn of it.
    ReportPortError(VXERR_ClientInit, u"Client initialization failed.");
    return VXERR_ClientInit;
  }
  register_object(*app->client(), registered);
  return 0;
}

template <typename Object, typename Function>
std::unique_ptr<Object> MakeObject(const char16_t* name, Function function) {
  try {
    return std::make_unique<Object>(name, function);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace
}  // namespace vo

using namespace vo;  // NOLINT: the exported functions are the namespace's front

extern "C" {

VEXA_API int32_t DLL_createVOObject(VXHandle* proxy) {
  return GuardCode([&]() -> int32_t {
    PortLog(kPortLogTrace, u"CVexaPort: createVOObject.");
    if (proxy != nullptr) *proxy = 0;
    const StoredProfile profile = ReadStoredProfile(true);
    ClearLastError();
    auto object = std::make_unique<CvoMessagingClientObject>(
        profile.server.c_str(), profile.port, profile.company_id.c_str(),
        profile.activation_code.c_str(), profile.user_name.c_str());
    CvoMessagingClientObject* made = object.release();
    if (proxy != nullptr) *proxy = ToHandle(made);
    if (LastErrorCode() != 0) return LastErrorCode();
    PortLog(kPortLogTrace, u"CVexaPort: createVOObject.  Handle=" + HandleText(made));
    return 0;
  });
}

VEXA_API int32_t DLL_deleteVOObject(VXHandle proxy) {
  return GuardValue<int32_t>(0, [&] {
    PortLog(kPortLogTrace,
            u"CVexaPort: deleteVOObject.  handle=" + HandleText(FromHandle<void>(proxy)));
    delete ProxyOf(proxy);
    return 0;
  });
}

VEXA_API int32_t DLL_execute(VXHandle proxy, int32_t call_type, uint16_t timeout,
                             const char16_t* response_object, int32_t no_authentication,
                             const char16_t* zarnid, const char16_t* trace_passport,
                             const char16_t* address, const char16_t* method, int32_t* request_id) {
  return GuardCode([&] {
    return Execute(proxy, call_type, timeout, response_object, no_authentication, zarnid,
                   trace_passport, address, method, request_id);
  });
}

VEXA_API int32_t DLL_clearParams(VXHandle proxy) {
  return GuardCode([&] {
    ClearLastError();
    CvoMessagingClientObject* object = ProxyOf(proxy);
    // The parameters borrow the readers: they go first.
    object->Params()->Clear();
    object->ClearStreamedBinaries();
    return 0;
  });
}

VEXA_API int32_t DLL_registerVexaObject(const char16_t* name, VXObjectFunction function) {
  return GuardCode([&] {
    return RegisterWith(Port().objects,
                        u"VexaLibrary: registerVexaObject: " + std::u16string(TextOrEmpty(name)),
                        MakeObject<MessagingClientVexaObject>(name, function),
                        [](CQuilletVexaClient& client, MessagingClientVexaObject* object) {
                          client.RegisterObject(object);
                        });
  });
}

VEXA_API int32_t DLL_registerVexaResponseObject(const char16_t* name, VXResponseFunction function) {
  return GuardCode([&] {
    return RegisterWith(
        Port().receivers,
        u"VexaLibrary: registerVexaResponseObject: " + std::u16string(TextOrEmpty(name)),
        MakeObject<MessagingClientVexaAsyncResponseObject>(name, function),
        [](CQuilletVexaClient& client, MessagingClientVexaAsyncResponseObject* object) {
          client.RegisterResponseObject(object);
        });
  });
}

}  // extern "C"
