#include "common/time/zone_settings.h"

#include <atomic>

#include "platform/registry/registry.h"

namespace {

constexpr char16_t kZoneSettingsKey[] =
    u"software\\Quorvane\\Quorvane Messaging Server\\Server\\TimeZoneInformation";
constexpr char16_t kZoneIndexValue[] = u"TZIndex";
constexpr char16_t kDisableDaylightValue[] = u"DisableDST";
constexpr size_t kDwordSize = 4;

std::atomic<bool> use_server_settings{true};

// A value read as the 4 bytes of a little-endian DWORD, whatever type it was stored with.
std::optional<uint32_t> ReadFourBytes(const platform::Registry& registry,
                                      std::u16string_view name) {
  platform::RegistryValue value;
  if (registry.QueryValue(kZoneSettingsKey, name, &value) != platform::SystemError::kSuccess ||
      value.data.size() != kDwordSize) {
    return std::nullopt;
  }
  return uint32_t{value.data[0]} | (uint32_t{value.data[1]} << 8) |
         (uint32_t{value.data[2]} << 16) | (uint32_t{value.data[3]} << 24);
}

}  // namespace

void UseServerZoneSettings(bool use) { use_server_settings.store(use, std::memory_order_relaxed); }

bool UsesServerZoneSettings() { return use_server_settings.load(std::memory_order_relaxed); }

ZoneSettings ReadZoneSettings() {
  ZoneSettings settings;
  if (!UsesServerZoneSettings()) return settings;
  const platform::Registry machine(platform::RegistryHive::kLocalMachine);
  settings.key_present = machine.KeyExists(kZoneSettingsKey) == platform::SystemError::kSuccess;
  if (!settings.key_present) return settings;
  settings.zone_index = ReadFourBytes(machine, kZoneIndexValue);
  settings.daylight_disabled = ReadFourBytes(machine, kDisableDaylightValue).value_or(0) != 0;
  return settings;
}
