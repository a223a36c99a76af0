#include "wayline/support/client_registry.h"

#include <array>

#include "platform/registry/registry.h"
#include "platform/system_info.h"
#include "platform/time/civil_time.h"
#include "platform/time/clock.h"
#include "wayline/support/registry_suffix.h"

namespace wayline {
namespace {

using platform::Registry;
using platform::RegistryHive;
using platform::SystemError;

constexpr char16_t kDeviceTypeKey[] = u"software\\Halvorn\\Corrowin Sync Server Windows Client";
constexpr char16_t kDeviceTypeValue[] = u"MonitorDevice";
constexpr char16_t kClientRoot[] = u"software\\Quorvane\\Messaging Client";
constexpr char16_t kServerClientRoot[] =
    u"software\\Quorvane\\Quorvane Messaging Server Windows Client";
constexpr char16_t kDefaultDeviceType[] = u"windows";
constexpr size_t kDeviceTypeLimit = 50 / sizeof(char16_t);
constexpr double kMinorScale = 1000.0;

Registry Machine() { return Registry(RegistryHive::kLocalMachine); }

int32_t OpenUnder(const char16_t* root, const char16_t* name, bool create,
                  std::unique_ptr<ClientRegistryKey>* key) {
  if (name == nullptr || key == nullptr) return kRegistryBadArgument;
  auto opened = std::make_unique<ClientRegistryKey>();
  opened->path = std::u16string(root) + RegistrySuffix() + u"\\" + name;
  int32_t result = kRegistryOk;
  if (Machine().KeyExists(opened->path) != SystemError::kSuccess) {
    if (!create || Machine().CreateKey(opened->path) != SystemError::kSuccess) {
      return kRegistryOpenFailed;
    }
    result = kRegistryCreated;
  }
  *key = std::move(opened);
  return result;
}

std::u16string SubkeyPath(const ClientRegistryKey& key, const char16_t* subkey) {
  return subkey == nullptr ? key.path : key.path + u"\\" + subkey;
}

}  // namespace

std::u16string GetClientDeviceType() {
  static constexpr std::array<const char16_t*, 7> kKnown = {
      u"palm", u"ce", u"ce6", u"epoc", u"rim", u"windows", u"smartphone"};
  std::u16string text;
  const std::u16string key = std::u16string(kDeviceTypeKey) + RegistrySuffix();
  if (Machine().GetString(key, kDeviceTypeValue, &text) != SystemError::kSuccess ||
      text.size() >= kDeviceTypeLimit) {
    return kDefaultDeviceType;
  }
  for (const char16_t* known : kKnown) {
    if (text == known) return text;
  }
  return kDefaultDeviceType;
}

int32_t OpenClientRegistryKey(const char16_t* name, bool create,
                              std::unique_ptr<ClientRegistryKey>* key) {
  return OpenUnder(kClientRoot, name, create, key);
}

int32_t OpenServerClientRegistryKey(const char16_t* name, bool create,
                                    std::unique_ptr<ClientRegistryKey>* key) {
  return OpenUnder(kServerClientRoot, name, create, key);
}

int32_t WriteClientRegistryValue(const ClientRegistryKey& key, const char16_t* subkey,
                                 const char16_t* value_name, const char16_t* text) {
  const std::u16string path = SubkeyPath(key, subkey);
  if (Machine().CreateKey(path) != SystemError::kSuccess) return kRegistryWriteFailed;
  if (text != nullptr) {
    return Machine().SetString(path, value_name != nullptr ? value_name : u"", text) ==
                   SystemError::kSuccess
               ? kRegistryOk
               : kRegistryWriteFailed;
  }
  const SystemError deleted =
      value_name != nullptr ? Machine().DeleteValue(path, value_name) : Machine().DeleteTree(path);
  return deleted == SystemError::kSuccess ? kRegistryOk : kRegistryWriteFailed;
}

int32_t ReadClientRegistryValue(const ClientRegistryKey& key, const char16_t* subkey,
                                const char16_t* value_name, std::vector<uint8_t>* data) {
  if (data == nullptr) return kRegistryBadArgument;
  platform::RegistryValue value;
  if (Machine().QueryValue(SubkeyPath(key, subkey), value_name != nullptr ? value_name : u"",
                           &value) != SystemError::kSuccess) {
    return kRegistryReadFailed;
  }
  *data = std::move(value.data);
  data->push_back(0);
  data->push_back(0);
  return kRegistryOk;
}

int32_t DeleteServerClientRegistryKey(const char16_t* name) {
  if (name == nullptr) return kRegistryBadArgument;
  const std::u16string path = std::u16string(kServerClientRoot) + RegistrySuffix() + u"\\" + name;
  return Machine().DeleteTree(path) == SystemError::kSuccess ? kRegistryOk : kRegistryDeleteFailed;
}

void GetLocalTimeParts(uint8_t* day_bit, uint8_t* hour, uint8_t* minute) {
  // Sunday is the highest bit, Saturday the lowest.
  constexpr int kSundayBit = 6;
  const platform::CivilTime now = platform::LocalCivilTime(platform::CurrentClock().Now());
  if (day_bit != nullptr) *day_bit = static_cast<uint8_t>(1u << (kSundayBit - now.day_of_week));
  if (hour != nullptr) *hour = static_cast<uint8_t>(now.hour);
  if (minute != nullptr) *minute = static_cast<uint8_t>(now.minute);
}

int64_t GetSecondsSince1970() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             platform::CurrentClock().Now().time_since_epoch())
      .count();
}

double GetOSVersion() {
  static const double version = [] {
    const platform::KernelVersion kernel = platform::RunningKernelVersion();
    return kernel.major + kernel.minor / kMinorScale;
  }();
  return version;
}

}  // namespace wayline
