// The context's lifetime and its numbered settings.
#include <cstdlib>
#include <cstring>
#include <new>

#include "wayline/connect/connect_method.h"
#include "wayline/session/context.h"
#include "wayline/session/setting_kinds.h"
#include "wayline/support/log.h"

namespace wayline {
namespace {

constexpr int32_t kFingerprintMinimum = 50;

// A copy the caller releases with WLFree.
char16_t* CopyOut(const std::u16string& text) {
  auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
  copy[text.size()] = u'\0';
  return copy;
}

int32_t GetText(const WLContext::Text& text, void* out) {
  if (!text.has_value()) return WLERR_NotYet;
  char16_t* copy = CopyOut(*text);
  if (copy == nullptr) return WLERR_NoMemory;
  *static_cast<char16_t**>(out) = copy;
  return 0;
}

int32_t GetInteger(int32_t value, void* out) {
  *static_cast<int32_t*>(out) = value;
  return 0;
}

// A null text clears the setting.
int32_t SetText(WLContext::Text* text, const void* value) {
  if (value == nullptr) {
    text->reset();
    return 0;
  }
  try {
    *text = std::u16string(static_cast<const char16_t*>(value));
  } catch (const std::bad_alloc&) {
    text->reset();
    return WLERR_NoMemory;
  }
  return 0;
}

int32_t SetInteger(int32_t* field, const void* value) {
  if (value == nullptr) return WLERR_BadArgument;
  *field = *static_cast<const int32_t*>(value);
  return 0;
}

void LogKey(const char16_t* line, const WLContext::Text& key) {
  WLLog(line);
  if (key.has_value()) WLLog(u"%s", key->c_str());
}

int32_t Fingerprint(WLContext* context, void* out) {
  *static_cast<char16_t**>(out) = nullptr;
  if (!context->public_key.has_value()) return WLERR_NotYet;
  if (context->provider == nullptr || context->provider->fingerprint == nullptr) {
    return WLERR_BadArgument;
  }
  const int32_t result =
      context->provider->fingerprint(context->provider_handle, context->public_key->c_str(),
                                     static_cast<char16_t**>(out), kFingerprintMinimum);
  return result == 0 ? 0 : WLERR_Fail;
}

int32_t GetEncryptedCredential(WLContext* context, void* out) {
  std::u16string text;
  if (int32_t result = EncryptedCredential(context, &text); result != 0) return result;
  char16_t* copy = CopyOut(text);
  if (copy == nullptr) return WLERR_NoMemory;
  *static_cast<char16_t**>(out) = copy;
  return 0;
}

}  // namespace

SettingKind KindOfSetting(int32_t id) {
  switch (id) {
    case WLSETTING_Encrypt:
    case WLSETTING_Compression:
    case WLSETTING_DeviceType:
    case WLSETTING_ServerFlag:
    case WLSETTING_HttpTimeout:
    case WLSETTING_ValidationMode:
    case WLSETTING_NoAuth:
      return SettingKind::kInteger;
    case WLSETTING_PublicKey:
    case WLSETTING_AuthKey:
    case WLSETTING_Fingerprint:
    case WLSETTING_User:
    case WLSETTING_DeviceId:
    case WLSETTING_Credential:
    case WLSETTING_EncryptedCredential:
    case WLSETTING_ResponseUrlA:
    case WLSETTING_ResponseUrlB:
    case WLSETTING_Company:
    case WLSETTING_ConnectionId:
    case WLSETTING_ValidationCode:
    case WLSETTING_UrlPrefix:
    case WLSETTING_ArchivedDeviceId:
    case WLSETTING_ExtraHeaders:
      return SettingKind::kText;
    case WLSETTING_Connection:
      return SettingKind::kConnection;
    default:
      return SettingKind::kUnknown;
  }
}

}  // namespace wayline

void WLContext::DropSession() {
  session = false;
  established_by_response = false;
  sequence = 0;
  session_id.clear();
  session_key.clear();
}

void WLContext::Start(CryptoProviderTable* table, int32_t a, int32_t b) {
  provider = table;
  resume_a = a;
  resume_b = b;
  encrypt = table != nullptr ? 1 : 0;
}

void WLContext::Reset() {
  WLContext fresh;
  fresh.provider_handle = provider_handle;
  fresh.Start(provider, resume_a, resume_b);
  *this = std::move(fresh);
}

using wayline::GetInteger;
using wayline::GetText;
using wayline::SetInteger;
using wayline::SetText;

extern "C" {

int32_t WLStartup(CryptoProviderTable* provider, int32_t resume_a, int32_t resume_b,
                  WLContext** context) {
  if (context == nullptr) return WLERR_BadArgument;
  *context = new (std::nothrow) WLContext();
  if (*context == nullptr) return WLERR_NoMemory;
  (*context)->Start(provider, resume_a, resume_b);
  return 0;
}

int32_t WLShutdown(WLContext* context) {
  delete context;  // releases the response reader
  return 0;
}

int32_t WLResetContext(WLContext* context) {
  if (context != nullptr) context->Reset();
  return 0;
}

void WLFree(void* memory) { std::free(memory); }

int32_t WLSetSetting(WLContext* context, int32_t id, void* value) {
  if (context == nullptr) return WLERR_BadArgument;
  switch (id) {
    case WLSETTING_Encrypt:
      if (value == nullptr) return WLERR_BadArgument;
      context->encrypt = context->provider != nullptr ? *static_cast<int32_t*>(value) : 0;
      return 0;
    case WLSETTING_PublicKey: {
      const int32_t result = SetText(&context->public_key, value);
      wayline::LogKey(u"WLSetSetting pszPublicKey", context->public_key);
      return result;
    }
    case WLSETTING_AuthKey: {
      const int32_t result = SetText(&context->auth_key, value);
      wayline::LogKey(u"WLSetSetting pszAuthKey", context->auth_key);
      return result;
    }
    case WLSETTING_Compression:
      return SetInteger(&context->compression, value);
    case WLSETTING_Connection:
      context->connection = static_cast<ConnectMethodOps*>(value);
      return 0;
    case WLSETTING_User:
      return SetText(&context->user, value);
    case WLSETTING_DeviceId:
      return SetText(&context->device_id, value);
    case WLSETTING_DeviceType:
      return SetInteger(&context->device_type, value);
    case WLSETTING_Credential:
      context->encrypted_credential.reset();
      return SetText(&context->credential, value);
    case WLSETTING_EncryptedCredential:
      context->credential.reset();
      return SetText(&context->encrypted_credential, value);
    case WLSETTING_Company:
      return SetText(&context->company, value);
    case WLSETTING_HttpTimeout: {
      if (context->connection == nullptr) return WLERR_Fail;
      wayline::HttpClient* client = wayline::ConnectionHttpClient(context->connection);
      if (client == nullptr) return CMERR_NoConnection;
      if (value == nullptr) return WLERR_BadArgument;
      client->SetTimeout(*static_cast<int32_t*>(value));
      return 0;
    }
    case WLSETTING_ConnectionId:
      return SetText(&context->connection_id, value);
    case WLSETTING_ValidationCode:
      return SetText(&context->validation_code, value);
    case WLSETTING_ValidationMode:
      return SetInteger(&context->validation_mode, value);
    case WLSETTING_UrlPrefix:
      return SetText(&context->url_prefix, value);
    case WLSETTING_ArchivedDeviceId:
      return SetText(&context->archived_device_id, value);
    case WLSETTING_NoAuth:
      return SetInteger(&context->noauth, value);
    case WLSETTING_ExtraHeaders: {
      if (context->connection == nullptr) return WLERR_Fail;
      wayline::HttpClient* client = wayline::ConnectionHttpClient(context->connection);
      if (client == nullptr) return CMERR_NoConnection;
      client->SetExtraHeaders(value != nullptr ? static_cast<const char16_t*>(value) : u"");
      return 0;
    }
    default:
      return WLERR_BadSetting;
  }
}

int32_t WLGetSetting(WLContext* context, int32_t id, void* out) {
  if (context == nullptr || out == nullptr) return WLERR_BadArgument;
  switch (id) {
    case WLSETTING_Encrypt:
      return GetInteger(context->encrypt, out);
    case WLSETTING_PublicKey:
      return GetText(context->public_key, out);
    case WLSETTING_AuthKey:
      return GetText(context->auth_key, out);
    case WLSETTING_Fingerprint:
      return wayline::Fingerprint(context, out);
    case WLSETTING_Compression:
      return GetInteger(context->compression, out);
    case WLSETTING_Connection:
      *static_cast<ConnectMethodOps**>(out) = context->connection;
      return 0;
    case WLSETTING_User:
      return GetText(context->user, out);
    case WLSETTING_DeviceId:
      return GetText(context->device_id, out);
    case WLSETTING_DeviceType:
      if (context->device_type == WLContext::kDeviceTypeUnset) return WLERR_NotYet;
      return GetInteger(context->device_type, out);
    case WLSETTING_EncryptedCredential:
      return wayline::GetEncryptedCredential(context, out);
    case WLSETTING_ResponseUrlA:
      return GetText(context->response_url_a, out);
    case WLSETTING_ResponseUrlB:
      return GetText(context->response_url_b, out);
    case WLSETTING_ServerFlag:
      return GetInteger(context->server_flag, out);
    case WLSETTING_Company:
      return GetText(context->company, out);
    case WLSETTING_HttpTimeout: {
      if (context->connection == nullptr) return WLERR_Fail;
      wayline::HttpClient* client = wayline::ConnectionHttpClient(context->connection);
      if (client == nullptr) return CMERR_NoConnection;
      return GetInteger(client->Timeout(), out);
    }
    case WLSETTING_ConnectionId:
      return GetText(context->connection_id, out);
    case WLSETTING_ValidationMode:
      return GetInteger(context->validation_mode, out);
    case WLSETTING_UrlPrefix:
      return GetText(context->url_prefix, out);
    case WLSETTING_ArchivedDeviceId:
      return GetText(context->archived_device_id, out);
    case WLSETTING_NoAuth:
      return GetInteger(context->noauth, out);
    default:  // the credential, the validation code and the extra headers are write only
      return WLERR_BadSetting;
  }
}

}  // extern "C"
