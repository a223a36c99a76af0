/*
 * Reads the server's zone settings from the registry on each call, unless a process-wide switch is
 * off; then the defaults come back and the registry is not touched.
 */
#include "common/time/zone_settings.h"

#include <atomic>

#include "common/registry/registry_helpers.h"

namespace {

constexpr char16_t kZoneSettingsKey[] =
    u"software\\Quorvane\\Quorvane Messaging Server\\Server\\TimeZoneInformation";
constexpr char16_t kZoneIndexValue[] = u"TZIndex";
constexpr char16_t kDisableDaylightValue[] = u"DisableDST";
constexpr RegistryRoot kSettingsRoot = RegistryRoot::kLocalMachine;

// Relaxed access is enough, as the flag publishes no other data.
std::atomic<bool> use_server_settings{true};

}  // namespace

void UseServerZoneSettings(bool use) { use_server_settings.store(use, std::memory_order_relaxed); }

bool UsesServerZoneSettings() { return use_server_settings.load(std::memory_order_relaxed); }

ZoneSettings ReadZoneSettings() {
  ZoneSettings settings;
  if (!UsesServerZoneSettings()) return settings;
  settings.key_present = RegistryKeyExists(kSettingsRoot, kZoneSettingsKey);
  if (!settings.key_present) return settings;
  uint32_t index = 0;
  // An unreadable index leaves `zone_index` empty while the key still counts as present, so the
  // chooser takes row 24.
  if (ReadRegistryDword(kZoneSettingsKey, kZoneIndexValue, &index, kSettingsRoot)) {
    settings.zone_index = index;
  }
  settings.daylight_disabled =
      ReadRegistryDwordOrDefault(kSettingsRoot, kZoneSettingsKey, kDisableDaylightValue, 0) != 0;
  return settings;
}
