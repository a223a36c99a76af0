#include "zmprov/api/runtime/connection_table.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

using SlotTable = std::array<std::unique_ptr<ConnectionEntry>, kConnectionSlots>;

// Made on first use and freed with the engine's last user, so that a library that is unloaded
// and loaded again leaves nothing behind.
SlotTable* slot_table = nullptr;

SlotTable& Table() {
  if (slot_table == nullptr) slot_table = new SlotTable();
  return *slot_table;
}

bool NameMatches(const ConnectionEntry& record, std::string_view name) {
  std::array<char, kConnectionNameBytes> wanted{};
  std::memcpy(wanted.data(), name.data(), std::min(name.size(), kConnectionNameBytes));
  return record.name == wanted;
}

bool InUseBy(const ConnectionEntry* record, const SQLCA& sqlca) {
  return record != nullptr && record->owner == &sqlca;
}

}  // namespace

// Starts at 1: a remembered selection of epoch 0 is none.
uint64_t connection_selection_epoch = 1;

void ForgetConnectionSelection() { ++connection_selection_epoch; }

ConnectionEntry* SlotRecord(uint8_t slot) {
  return slot < kConnectionSlots ? Table()[slot].get() : nullptr;
}

uint8_t FindConnectionSlot(const SQLCA& sqlca, std::string_view name) {
  const SlotTable& table = Table();
  for (size_t i = 0; i < kConnectionSlots && table[i] != nullptr; ++i) {
    if (InUseBy(table[i].get(), sqlca) && NameMatches(*table[i], name)) {
      return static_cast<uint8_t>(i);
    }
  }
  return kNoConnectionSlot;
}

std::optional<uint8_t> AllocateConnectionSlot() {
  ForgetConnectionSelection();
  SlotTable& table = Table();
  for (size_t i = 0; i < kConnectionSlots; ++i) {
    if (table[i] == nullptr) table[i] = std::make_unique<ConnectionEntry>();
    if (table[i]->owner == nullptr) {
      *table[i] = ConnectionEntry{};
      return static_cast<uint8_t>(i);
    }
  }
  return std::nullopt;
}

void FreeConnectionSlot(uint8_t slot) {
  ConnectionEntry* record = SlotRecord(slot);
  if (record == nullptr || record->owner == nullptr) return;
  ForgetConnectionSelection();
  if (record->owner->ConnectionSlot() == slot) record->owner->SetConnectionSlot(kNoConnectionSlot);
  record->owner = nullptr;
}

void TrimConnectionTable() {
  ForgetConnectionSelection();
  SlotTable& table = Table();
  for (size_t i = kConnectionSlots; i > 0; --i) {
    if (table[i - 1] == nullptr) continue;
    if (table[i - 1]->owner != nullptr) return;
    table[i - 1].reset();
  }
}

size_t CountConnectionsOfDatabase(uint8_t database_index) {
  const SlotTable& table = Table();
  return static_cast<size_t>(std::count_if(table.begin(), table.end(), [&](const auto& record) {
    return record != nullptr && record->owner != nullptr &&
           record->database_index == database_index;
  }));
}

uint8_t ResolveConnectionSlot(SQLCA& sqlca, std::string_view name) {
  const uint8_t slot = name.empty() ? sqlca.ConnectionSlot() : FindConnectionSlot(sqlca, name);
  if (!InUseBy(SlotRecord(slot), sqlca)) {
    SetError(SqlCode::kNotConnected);
    return kNoConnectionSlot;
  }
  return slot;
}

bool RuntimeGetSlotDatabase(SQLCA& sqlca, uint8_t slot, uint8_t& database_index) {
  EngineLockGuard lock(sqlca);
  const ConnectionEntry* record = SlotRecord(slot);
  if (record == nullptr || record->owner == nullptr) return false;
  database_index = record->database_index;
  return true;
}

bool RuntimeSetConnectionSlot(SQLCA& sqlca, uint8_t slot) {
  EngineLockGuard lock(sqlca);
  if (!InUseBy(SlotRecord(slot), sqlca)) {
    SetError(SqlCode::kNotConnected);
    return false;
  }
  sqlca.SetConnectionSlot(slot);
  return true;
}

void ClearConnectionTable() {
  ForgetConnectionSelection();
  delete slot_table;
  slot_table = nullptr;
}

}  // namespace zm::runtime
