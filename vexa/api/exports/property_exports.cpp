// The property functions: the application's numbered settings, the connection properties as
// one group, and the pinned server key.

#include <array>
#include <string>

#include "quorvane/vexa.h"
#include "quorvane/wayline.h"
#include "vexa/api/frame/export_guard.h"
#include "vexa/api/frame/port_log.h"
#include "vexa/api/frame/task_memory.h"
#include "vexa/client/application/client_app.h"
#include "vexa/client/settings_exchange/settings_exchange.h"
#include "vexa/client/version/server_version.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/folders/server_keys.h"
#include "vexa/core/settings/property_table.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr std::u16string_view kMaskedValue = u"XXXXX";

CClientSettings& Settings() { return CClientApp::GetInstance()->settings(); }

// A credential never reaches the log.
std::u16string Loggable(int32_t id, std::u16string_view value) {
  return std::u16string(IsCredentialProperty(static_cast<uint32_t>(id)) ? kMaskedValue : value);
}

int32_t GetProperty(int32_t id, char16_t** value, int32_t* type) {
  CClientSettings& settings = Settings();
  const auto property = static_cast<uint32_t>(id);
  std::u16string text;
  uint32_t r = settings.ReadText(property, &text);
  if (r != 0) r = settings.DefaultText(property, &text);
  if (r != 0) {
    const std::u16string line =
        u"VexaLibrary: getProperty FAILED -- id=" + DecimalText(id) + u" error=" + UnsignedText(r);
    PortLog(kPortLogError, line);
    ReportPortError(VXERR_ImportFailed, line, static_cast<int32_t>(r));
    return VXERR_ImportFailed;
  }
  PortLog(kPortLogTrace, u"CVexaPort: getProperty  id=" + DecimalText(id) + u" Value='" +
                             Loggable(id, text) + u"'");
  CopyToTaskMemory(value, text);
  if (type != nullptr) {
    const PropertyDescriptor* row = settings.FindProperty(property);
    *type = row != nullptr ? static_cast<int32_t>(row->type) : VXTYPE_String;
  }
  return 0;
}

int32_t SetProperty(int32_t id, const char16_t* value) {
  CClientApp* app = CClientApp::GetInstance();
  CClientSettings& settings = app->settings();
  const auto property = static_cast<uint32_t>(id);
  if (settings.GetDisplayMode(property) == kDisplayOnly) {
    const std::u16string line =
        u"VexaLibrary: setProperty FAILED -- property is locked - display only.";
    PortLog(kPortLogError, line);
    ReportPortError(VXERR_SetProperty, line);
    return VXERR_SetProperty;
  }
  PortLog(kPortLogTrace, u"CVexaPort: setProperty  id=" + DecimalText(id) + u" Value='" +
                             Loggable(id, TextOrEmpty(value)) + u"'");
  if (const uint32_t r = settings.SetValue(property, value); r != 0) {
    const std::u16string line = u"VexaLibrary: setProperty FAILED - error=" + UnsignedText(r);
    PortLog(kPortLogError, line);
    ReportPortError(VXERR_SetProperty, line, static_cast<int32_t>(r));
    return VXERR_SetProperty;
  }
  CQuilletVexaClient* client = app->client();
  if (client != nullptr && !client->IsStopped() && app->settings_client() != nullptr) {
    app->settings_client()->SetServerPropGroup();
  }
  return 0;
}

// The server's identity changed: what the client learnt of the old server goes.
void ForgetServer(CClientSettings& settings) {
  PortLog(kPortLogError,
          u"CVexaPort: setConnectionProperties - server configuration changes detected!");
  WLResetRsHomingCookie();
  WLResetSSLCertificates();
  SetServerPublicKey(u"");
  SetServerAuthKey(u"");
  if (settings.GetDisplayMode(kPropVerRefreshTime) != kDisplayOnly &&
      settings.Differs(kPropVerRefreshTime, u"") &&
      settings.Validate(kPropVerRefreshTime, u"") == 0) {
    settings.WriteValue(kPropVerRefreshTime, u"");
  }
  ServerVersionInfo::Reset();
}

int32_t SetConnectionProperties2(const char16_t* server, int32_t port, const char16_t* company,
                                 const char16_t* user, const char16_t* activation,
                                 uint8_t use_https, const char16_t* url_prefix) {
  CClientSettings& settings = Settings();
  struct Value {
    uint32_t id;
    std::u16string text;
  };
  const std::array<Value, 7> values = {{
      {kPropServerName, std::u16string(TextOrEmpty(server))},
      {kPropServerPort, DecimalText(port)},
      {kPropCompanyId, std::u16string(TextOrEmpty(company))},
      {kPropUserName, std::u16string(TextOrEmpty(user))},
      {kPropActivationCode, std::u16string(TextOrEmpty(activation))},
      {kPropUseHttps, use_https != 0 ? u"1" : u"0"},
      {kPropUrlPrefix, std::u16string(TextOrEmpty(url_prefix))},
  }};
  bool changed = false;
  if (settings.IsConfigured()) {
    for (const Value& value : values) changed = changed || settings.Differs(value.id, value.text);
  }
  if (changed) ForgetServer(settings);
  for (const Value& value : values) {
    const uint32_t e =
        settings.StoreChecked(value.id, value.text, value.id < kFirstLocalPropertyId);
    if (e != 0) {
      const std::u16string line =
          u"VexaLibrary: setConnectionProperties FAILED -- error=" + UnsignedText(e);
      PortLog(kPortLogError, line);
      ReportPortError(VXERR_SetProperty, line, static_cast<int32_t>(e));
      return VXERR_SetProperty;
    }
  }
  return changed ? VX_ServerSettingsChanged : 0;
}

int32_t ClearVerificationKey() {
  PortLog(kPortLogTrace, u"CVexaPort: clearServerVerificationKey");
  CClientSettings& settings = Settings();
  if (settings.GetDisplayMode(kPropServerVerificationKey) == kDisplayOnly) {
    return VXPROP_DisplayOnly;
  }
  if (settings.Differs(kPropServerVerificationKey, u"")) {
    if (const uint32_t r = settings.Validate(kPropServerVerificationKey, u""); r != 0) {
      return static_cast<int32_t>(r);
    }
    if (const uint32_t r = settings.WriteValue(kPropServerVerificationKey, u""); r != 0) {
      return static_cast<int32_t>(r);
    }
  }
  WLResetHTTPHeadersManager();
  WLResetCookies();
  if (const int32_t r = SetServerPublicKey(u""); r != 0) return r;
  if (const int32_t r = SetServerAuthKey(u""); r != 0) return r;
  PortLog(kPortLogTrace, u"clearServerVerificationKey: Server verification key cleared.");
  return 0;
}

}  // namespace
}  // namespace vo

using namespace vo;  // NOLINT: the exported functions are the namespace's front

extern "C" {

VEXA_API int32_t DLL_getProperty(int32_t property_id, char16_t** value, int32_t* type) {
  return GuardCode([&] { return GetProperty(property_id, value, type); });
}

VEXA_API int32_t DLL_setProperty(int32_t property_id, const char16_t* value) {
  return GuardCode([&] { return SetProperty(property_id, value); });
}

VEXA_API int32_t DLL_propertyIsDisplayOnly(int32_t property_id) {
  return GuardValue<int32_t>(0, [&] {
    return Settings().GetDisplayMode(static_cast<uint32_t>(property_id)) == kDisplayOnly ? 1 : 0;
  });
}

VEXA_API int32_t DLL_setConnectionProperties(const char16_t* server, int32_t port,
                                             const char16_t* company_id, const char16_t* user,
                                             const char16_t* activation_code) {
  return GuardCode([&] {
    CClientSettings& settings = Settings();
    const uint8_t use_https = settings.GetText(kPropUseHttps) == u"1" ? 1 : 0;
    const std::u16string prefix = settings.GetText(kPropUrlPrefix);
    return SetConnectionProperties2(server, port, company_id, user, activation_code, use_https,
                                    prefix.c_str());
  });
}

VEXA_API int32_t DLL_setConnectionProperties2(const char16_t* server, int32_t port,
                                              const char16_t* company_id, const char16_t* user,
                                              const char16_t* activation_code, uint8_t use_https,
                                              const char16_t* url_prefix) {
  return GuardCode([&] {
    return SetConnectionProperties2(server, port, company_id, user, activation_code, use_https,
                                    url_prefix);
  });
}

VEXA_API int32_t DLL_clearVerificationKey(void) {
  return GuardCode([] { return ClearVerificationKey(); });
}

}  // extern "C"
