#include "common/time/zone_settings.h"

#include <atomic>

namespace {

std::atomic<bool> use_server_settings{true};

}  // namespace

void UseServerZoneSettings(bool use) { use_server_settings.store(use, std::memory_order_relaxed); }

bool UsesServerZoneSettings() { return use_server_settings.load(std::memory_order_relaxed); }

ZoneSettings ReadZoneSettings() {
  if (!UsesServerZoneSettings()) return {};
  return {};
}
