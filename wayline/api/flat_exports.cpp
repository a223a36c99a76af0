// Flat forms of the connect-method and session functions, for callers that pass only plain
// values and their own buffers.
#include <cstring>
#include <mutex>
#include <string>

#include "quorvane/wayline.h"
#include "wayline/session/setting_kinds.h"
#include "wayline/support/registry_suffix.h"

namespace {

// Copies a text into a caller's buffer of `capacity` characters. A text that does not fit with
// its terminator gives -399 and the length it has.
int32_t CopyToCaller(const char16_t* text, char16_t* buffer, int32_t* capacity) {
  const size_t length = std::char_traits<char16_t>::length(text);
  if (capacity == nullptr || buffer == nullptr) return WLERR_BadArgument;
  if (static_cast<size_t>(*capacity) <= length) {
    *capacity = static_cast<int32_t>(length);
    return WLERR_BufferTooSmall;
  }
  std::memcpy(buffer, text, (length + 1) * sizeof(char16_t));
  return 0;
}

int32_t GetConnectMethod(ConnectMethodInfo** methods, int32_t index, char16_t* name,
                         int32_t* capacity, int32_t* type, int32_t* port, bool with_port) {
  if (methods == nullptr || index < 0 || methods[index] == nullptr) return WLERR_BadArgument;
  const ConnectMethodInfo& method = *methods[index];
  if (int32_t result = CopyToCaller(method.name, name, capacity); result != 0) return result;
  if (type != nullptr) *type = method.type;
  if (port != nullptr) {
    if (!with_port) {
      *port = 0;
    } else if (method.port != nullptr) {
      *port = *method.port;
    }
  }
  return 0;
}

// The typed forms take only settings of their own kind: another kind's value would not fit
// the caller's out value, or a number would be read as a text.
bool IsKind(int32_t id, wayline::SettingKind kind) { return wayline::KindOfSetting(id) == kind; }

// Calls a caller's reader as reader(reader, buffer, size).
int32_t BridgeReader(void* state, void* buffer, int32_t size) {
  const auto reader = reinterpret_cast<WLReadFunction>(state);
  if (reader == nullptr) return 0;
  return reader(state, buffer, size);
}

}  // namespace

extern "C" {

int32_t CMAQueryConnectMethodsWrap(void* reserved, ConnectMethodInfo*** methods, int32_t* count,
                                   void* reserved2) {
  return CMAQueryConnectMethods(reserved, methods, count, reserved2);
}

int32_t CMAQueryConnectMethodTypesWrap(ConnectMethodInfo** methods, int32_t* types, int32_t count) {
  if (methods == nullptr || types == nullptr) return WLERR_BadArgument;
  for (int32_t i = 0; i < count; ++i) types[i] = methods[i]->type_code;
  return 0;
}

int32_t CMAGetTCPConnectMethodWrap(ConnectMethodInfo** methods, int32_t index, char16_t* name,
                                   int32_t* capacity, int32_t* type, void*, int32_t* port) {
  return GetConnectMethod(methods, index, name, capacity, type, port, false);
}

int32_t CMAGetUSBSERConnectMethodWrap(ConnectMethodInfo** methods, int32_t index, char16_t* name,
                                      int32_t* capacity, int32_t* type, void*, int32_t* port) {
  return GetConnectMethod(methods, index, name, capacity, type, port, true);
}

int32_t CMAOpenWrap(ConnectMethodInfo** methods, int32_t index, const char16_t* server,
                    int32_t port, ConnectMethodOps** connection) {
  if (methods == nullptr || index < 0) return WLERR_BadArgument;
  return CMAOpen(methods[index], server, port, connection);
}

int32_t WLStartupWrap(CryptoProviderTable* provider, WLContext** context) {
  return WLStartup(provider, 0, 0, context);
}

int32_t WLGetSettingStringWrap(WLContext* context, int32_t id, char16_t* buffer,
                               int32_t* capacity) {
  if (!IsKind(id, wayline::SettingKind::kText)) return WLERR_BadSetting;
  char16_t* text = nullptr;
  const int32_t result = WLGetSetting(context, id, &text);
  if (result < 0) return result;
  const int32_t copied = text != nullptr ? CopyToCaller(text, buffer, capacity) : 0;
  WLFree(text);
  return copied != 0 ? copied : result;
}

int32_t WLGetSettingInt32Wrap(WLContext* context, int32_t id, int32_t* value) {
  if (!IsKind(id, wayline::SettingKind::kInteger)) return WLERR_BadSetting;
  return WLGetSetting(context, id, value);
}

int32_t WLGetSettingPointerWrap(WLContext* context, int32_t id, void** value) {
  return WLGetSetting(context, id, value);
}

int32_t WLSetSettingStringWrap(WLContext* context, int32_t id, const char16_t* text) {
  if (!IsKind(id, wayline::SettingKind::kText)) return WLERR_BadSetting;
  return WLSetSetting(context, id, const_cast<char16_t*>(text));
}

int32_t WLSetSettingPointerWrap(WLContext* context, int32_t id, void* value) {
  return WLSetSetting(context, id, value);
}

int32_t WLSetSettingInt32Wrap(WLContext* context, int32_t id, int32_t value) {
  if (!IsKind(id, wayline::SettingKind::kInteger)) return WLERR_BadSetting;
  return WLSetSetting(context, id, &value);
}

int32_t WLSendRequestWrap2(WLContext* context, int32_t kind, const char16_t* url_a,
                           const char16_t* url_b, WLReadFunction reader, int32_t noauth) {
  return WLSendRequest(context, kind, url_a, url_b, &BridgeReader, reinterpret_cast<void*>(reader),
                       noauth);
}

int32_t WLReadResponseWrap(WLContext* context, uint8_t* buffer, int32_t offset, int32_t size,
                           int32_t* count) {
  // Without a buffer the call is the unwrapped one's: the size -1 releases the reader.
  if (buffer == nullptr) return WLReadResponse(context, nullptr, size, count);
  if (offset < 0) return WLERR_BadArgument;
  return WLReadResponse(context, buffer + offset, size, count);
}

const char16_t* SetRegSuffixForWaylinelib(const char16_t* suffix) {
  return wayline::SetRegistrySuffix(suffix != nullptr ? suffix : u"");
}

}  // extern "C"
