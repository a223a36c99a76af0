/*
 * Reads the server's timeouts and installation facts from the local machine's root on every call,
 * keeping nothing between calls. The timeouts go through SecondsSetting, which converts units, and
 * the rest take the helper's value or default as it comes.
 */
#include "common/registry/server_settings.h"

#include <limits>

#include "common/registry/registry_helpers.h"

namespace {

constexpr uint32_t kMillisecondsPerSecond = 1000;
constexpr uint32_t kDefaultSyncTimeout = 0;
constexpr uint32_t kDefaultAuthTimeoutMilliseconds = 120 * kMillisecondsPerSecond;
constexpr uint32_t kDefaultInstallationMode = 0;

// Seconds as milliseconds; a value too large for 32 bits stays the longest time that fits
// rather than wrapping round to a short one.
uint32_t SecondsSetting(const char16_t* name, uint32_t default_milliseconds) {
  uint32_t seconds = 0;
  // The default is already in milliseconds, so it is returned unscaled. A stored 0 counts as read
  // and gives 0, not the default.
  if (!TryReadRegistryDword(RegistryRoot::kLocalMachine, kServerSettingsKey, name, &seconds)) {
    return default_milliseconds;
  }
  constexpr uint32_t kLargest = std::numeric_limits<uint32_t>::max() / kMillisecondsPerSecond;
  // The largest accepted value is 4,294,967 seconds, giving 4,294,967,000; 4,294,968 would
  // overflow 32 bits and gives 4,294,967,295 instead.
  if (seconds > kLargest) return std::numeric_limits<uint32_t>::max();
  return seconds * kMillisecondsPerSecond;
}

}  // namespace

uint32_t GetSyncTimeout() { return SecondsSetting(u"SyncTimeout", kDefaultSyncTimeout); }

uint32_t GetAuthTimeout() {
  return SecondsSetting(u"AuthTimeout", kDefaultAuthTimeoutMilliseconds);
}

uint32_t GetInstallationMode() {
  return ReadRegistryDwordOrDefault(RegistryRoot::kLocalMachine, kInstallationSettingsKey, u"Mode",
                                    kDefaultInstallationMode);
}

bool IsNotesDetected() {
  return ReadRegistryBoolOrDefault(RegistryRoot::kLocalMachine, kInstallationSettingsKey,
                                   u"Notes Detected", false);
}

bool IsExchangeDetected() {
  return ReadRegistryBoolOrDefault(RegistryRoot::kLocalMachine, kInstallationSettingsKey,
                                   u"Exchange Detected", false);
}
