#pragma once

#include <cstdint>
#include <optional>

// The two server settings that steer the zone choice, under HKEY_LOCAL_MACHINE
// "software\Quorvane\Quorvane Messaging Server\Server\TimeZoneInformation": "TZIndex" pins the
// machine's row (the key's mere presence switches the matching with the system off) and a
// non-zero "DisableDST" stops daylight time.
struct ZoneSettings {
  bool key_present = false;
  std::optional<uint32_t> zone_index;  // "TZIndex", when it could be read
  bool daylight_disabled = false;      // "DisableDST" != 0
};

// Reads both settings afresh, or gives the defaults when this library ignores them.
ZoneSettings ReadZoneSettings();

// Whether this library follows the server's zone settings: on unless switched off. The client
// library switches it off at start-up, since it always takes the zone from the system and always
// applies daylight time. Process-wide.
void UseServerZoneSettings(bool use);
bool UsesServerZoneSettings();

// The machine's table row under the given settings (`GetCurrentZoneIndex` with settings already
// read, so that one conversion reads the registry once).
int ChooseMachineZone(const ZoneSettings& settings);
