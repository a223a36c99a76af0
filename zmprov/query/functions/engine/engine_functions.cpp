/*
 * Holds the built-ins that ask the running engine for something: properties, plans, upload counts,
 * sync profile settings and notifications. The bodies reach the engine through two file-wide
 * pointers, which SetBuiltinEngineServices and SetServerNotificationHandler must fill beforehand.
 * While the services pointer is null, most bodies give NULL, but a missing notification handler is
 * an error. InstallEngineBodies enters the bodies in the opcode table.
 */
#include <array>
#include <cstdio>
#include <string>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/query/functions/body_support.h"
#include "zmprov/query/functions/engine/engine_services.h"

namespace zm {
namespace {

// Not owned: nothing here frees it, so the object must outlive the calls that use it.
BuiltinEngineServices* g_services = nullptr;
ServerNotificationHandler g_notification_handler = nullptr;

// Names and texts handed on through fixed buffers of 132 bytes: the text, then a NUL.
constexpr size_t kMaxNameBytes = 131;

bool CheckName(std::string_view name) {
  if (name.size() <= kMaxNameBytes) return true;
  // Reports just the part of the name that would have fitted; the caller then returns no value.
  SetErrorStrLen(SqlCode::kBadArgument, name.data(), static_cast<uint32_t>(kMaxNameBytes));
  return false;
}

BodyResult DbProperty(BuiltinFrame& f) {
  if (g_services == nullptr) return BodyResult::kNoValue;
  std::string text;
  // The pending error is tested after the call, so a failure while reading the argument counts as
  // well.
  if (!g_services->DatabaseProperty(TextView(f.Arg(0)), text) || ErrorPending()) {
    return BodyResult::kNoValue;
  }
  return SetText(f, text);
}

BodyResult Explanation(BuiltinFrame& f) {
  std::string_view statement = TextView(f.Arg(0));
  std::string text;
  if (!statement.empty() && g_services != nullptr) {
    // A failed call may have left partial text, so it is cleared; the result is then an empty
    // text, not NULL.
    if (!g_services->PlanText(statement, text)) text.clear();
  }
  return SetText(f, text);
}

BodyResult CountUploadRows(BuiltinFrame& f) {
  if (g_services == nullptr) return BodyResult::kNoValue;
  int32_t count = 0;
  if (!g_services->CountUploadRows(TextView(f.Arg(0)), f.Arg(1).GetInt(), count) ||
      ErrorPending()) {
    return BodyResult::kNoValue;
  }
  f.result.Store<int32_t>(count);
  return BodyResult::kValue;
}

BodyResult ProfileResult(BuiltinFrame& f, bool ok, const std::string& value) {
  // An empty setting is treated as missing and gives NULL.
  if (!ok || ErrorPending() || value.empty()) return BodyResult::kNoValue;
  return SetText(f, value);
}

BodyResult SyncProfileOptionValue(BuiltinFrame& f) {
  std::string_view profile = TextView(f.Arg(0));
  std::string_view option = TextView(f.Arg(1));
  // Lengths are checked first, so an overlong name raises its error even when no services are set.
  if (!CheckName(profile) || !CheckName(option) || g_services == nullptr) {
    return BodyResult::kNoValue;
  }
  std::string value;
  // The value is passed by reference, so ProfileResult sees what the service call wrote whichever
  // argument is evaluated first. Passing a copy or a view would depend on that order.
  return ProfileResult(f, g_services->SyncProfileOption(profile, option, value), value);
}

BodyResult SyncProfileParm(BuiltinFrame& f) {
  if (f.Count() < 2) {
    // The expression SQLCODE: the current code as text.
    return SetText(f, std::to_string(static_cast<int32_t>(CurrentSqlcode())));
  }
  std::string_view profile = TextView(f.Arg(0));
  if (!CheckName(profile) || g_services == nullptr) return BodyResult::kNoValue;
  std::string value;
  return ProfileResult(
      f, g_services->SyncProfileParameter(profile, f.Arg(1).GetUnsignedSmallInt(), value), value);
}

BodyResult ZmEvent(BuiltinFrame& f) {
  if (g_services == nullptr) return BodyResult::kNoValue;
  std::string answer;
  if (!g_services->NotificationCommand(TextView(f.Arg(0)), TextView(f.Arg(1)), TextView(f.Arg(2)),
                                       f.width, answer) ||
      ErrorPending()) {
    return BodyResult::kNoValue;
  }
  return SetText(f, answer);
}

// Only the given name is folded to lower case, and only for ASCII letters, so the expected text
// must be in lower case.
bool NameIs(std::string_view name, std::string_view expected) {
  if (name.size() != expected.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != expected[i]) return false;
  }
  return true;
}

// Dispatches on a name in the first argument. An unknown name raises an error, whereas a known one
// lacking its data gives NULL or, for upload_unknown, "0".
BodyResult ZmFunc(BuiltinFrame& f) {
  std::string_view name = TextView(f.Arg(0));
  if (NameIs(name, "ver")) return SetText(f, EngineVersionString());
  if (NameIs(name, "upload_unknown")) {
    bool unknown = g_services != nullptr && g_services->UploadUnknown();
    return SetText(f, unknown ? "1" : "0");
  }
  if (NameIs(name, "unittest")) return SetText(f, "?");
  if (NameIs(name, "rowcount")) {
    if (g_services == nullptr || f.Count() < 2 || f.IsNull(1)) return BodyResult::kNoValue;
    uint32_t settled = 0;
    uint32_t all = 0;
    if (!g_services->TableRowCounts(TextView(f.Arg(1)), settled, all) || ErrorPending()) {
      return BodyResult::kNoValue;
    }
    std::array<char, 32> text{};
    // Two 32-bit numbers of up to 10 digits and a comma make 21 characters, so 32 bytes are enough
    // and n is the full length.
    int n = std::snprintf(text.data(), text.size(), "%u,%u", settled, all);
    return SetText(f, std::string_view(text.data(), static_cast<size_t>(n)));
  }
  SetErrorStrLen(SqlCode::kUnknownFunction, name.data(), static_cast<uint32_t>(name.size()));
  return BodyResult::kNoValue;
}

BodyResult ServerNotification(BuiltinFrame& f) {
  // The opcode is non-strict, so NULLs are tested here: the first two arguments are required, the
  // third may be NULL or absent.
  if (f.Count() < 2 || f.IsNull(0) || f.IsNull(1)) return BodyResult::kNoValue;
  if (g_notification_handler == nullptr) {
    SetError(SqlCode::kUserTableMissing);
    return BodyResult::kNoValue;
  }
  std::string_view b = TextView(f.Arg(1));
  std::string_view c = f.Count() > 2 && !f.IsNull(2) ? TextView(f.Arg(2)) : std::string_view();
  if (!CheckName(b) || !CheckName(c)) return BodyResult::kNoValue;
  std::string stream = "stream=";
  stream.append(TextView(f.Arg(0)));
  // Copies are made because the handler takes C strings and a text view does not end in a NUL.
  std::string second(b);
  std::string third(c);
  uint32_t length = 0;
  char* out = reinterpret_cast<char*>(f.result.MutableBytes());
  // A missing third argument reaches the handler as a null pointer, which keeps it distinct from
  // an empty text.
  bool has_third = f.Count() > 2 && !f.IsNull(2);
  if (!g_notification_handler(stream.c_str(), second.c_str(), has_third ? third.c_str() : nullptr,
                              out, f.width, length)) {
    return BodyResult::kNoValue;
  }
  // The handler has written the bytes straight into the result, so only the length remains to be
  // set. It is capped in case the handler reports more than the width.
  f.result.Store<uint16_t>(static_cast<uint16_t>(length < f.width ? length : f.width));
  return BodyResult::kValue;
}

}  // namespace

// Replaces the pointer without locking; passing null puts the bodies back to their answers without
// services.
void SetBuiltinEngineServices(BuiltinEngineServices* services) { g_services = services; }
void SetServerNotificationHandler(ServerNotificationHandler handler) {
  g_notification_handler = handler;
}

void InstallEngineBodies(BodyTable& t) {
  t[kOpCountUploadRows] = CountUploadRows;
  t[kOpDbProperty] = DbProperty;
  t[kOpExplanation] = Explanation;
  t[kOpServerNotification] = ServerNotification;
  t[kOpSyncProfileOptionValue] = SyncProfileOptionValue;
  t[kOpSyncProfileParm] = SyncProfileParm;
  t[kOpZmEvent] = ZmEvent;
  t[kOpZmFunc] = ZmFunc;
}

}  // namespace zm
