#pragma once

#include <array>
#include <cstdint>

#include "zmprov/engine/error/sqlca.h"
#include "zmprov/sync/exchange/sync_info.h"
#include "zmprov/sync/exchange/sync_state.h"

namespace zm::sync {

inline constexpr size_t kStatusTableNameChars = 128;

// What every progress call of a synchronization receives. It lives in the synchronization's
// work record on the synchronizing thread; a listener may set cancel during its call.
struct SyncStatus {
  SyncCounters counters{};
  const SyncInfoRecord* info = nullptr;
  uint16_t user_tables = 0;
  // The current table's id plus one; 0 when the state concerns no table.
  uint16_t table_number = 0;
  std::array<char, kStatusTableNameChars + 1> table_name{};
  std::array<char16_t, kStatusTableNameChars + 1> table_name_wide{};
  uint16_t table_count = 0;
  uint16_t table_index = 0;
  uint32_t state = 0;
  uint8_t cancel = 0;
  // 1 for the calls made while the synchronization waits for the network.
  uint16_t waiting = 0;
  void* user_data = nullptr;
  SQLCA* sqlca = nullptr;
  uint32_t rows_applied = 0;
  uint32_t rows_announced = 0;
};

}  // namespace zm::sync
