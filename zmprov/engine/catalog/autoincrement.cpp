/*
 * Hands out identity values from a counter in the table's header, either plain or offset into the
 * partition of this database's id. Both paths advance the counter through
 * AdvanceAutoIncrementCounter, which also notes the value as pending in the current connection's
 * slot; PublishLastIdentity later moves it to where ConnGetLastIdentity reads it. In the bool
 * functions that advance a counter, true means that no value was given, whereas
 * SetGlobalDatabaseId returns true on success.
 */
#include <algorithm>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"

namespace zm {
namespace {

constexpr uint32_t kUsageFull = 100;
// Above this many units in the upper 32 bits, counter x 100 could overflow.
constexpr uint64_t kUsageShiftLimit = 42949672;
// A shift by 7 divides by 128, more than the factor 100, so a shifted counter times 100 fits in 64
// bits.
constexpr unsigned kUsageShift = 7;
constexpr unsigned kUpperWordShift = 32;

}  // namespace

bool DatabaseObject::AdvanceAutoIncrementCounter(uint64_t& counter, uint16_t table,
                                                 uint64_t increment) {
  TableDefinition* t = Table(table);
  if (ErrorPending() || t == nullptr) return true;
  t->header.autoincrement += increment;
  counter = t->header.autoincrement;
  // An increment of 0 just reads the counter, even when it is 0, and leaves the pending identity
  // alone.
  if (increment == 0) return false;
  if (ConnectionSlot* slot = CurrentConnectionSlot()) {
    slot->pending_identity_table = table;
    slot->pending_identity_value = counter;
  }
  // A wrapped counter is kept; the caller treats it like a used-up partition.
  return counter == 0;
}

bool DatabaseObject::NextAutoIncrement(uint64_t& value, uint16_t table, uint64_t increment) {
  uint64_t counter = 0;
  if (AdvanceAutoIncrementCounter(counter, table, increment)) return true;
  value = counter;
  return false;
}

void DatabaseObject::NoteAutoIncrementValue(uint64_t value, uint16_t table) {
  TableDefinition* t = Table(table);
  // The counter moves up only; a value at or below it changes nothing.
  if (t != nullptr && value > t->header.autoincrement) t->header.autoincrement = value;
}

bool DatabaseObject::ReserveGlobalAutoIncrement(uint64_t& counter, uint32_t& database_id,
                                                uint64_t& partition_size, uint16_t table,
                                                uint64_t increment) {
  TableDefinition* t = Table(table);
  if (ErrorPending() || t == nullptr || global_database_id == kUnsetGlobalDatabaseId) return true;
  database_id = global_database_id;
  partition_size = t->partition_size;
  if (partition_size == 0) return true;
  if (AdvanceAutoIncrementCounter(counter, table, increment)) return true;
  // The counter stays advanced even when this fails. With a partition of 1000, counter 1000 passes
  // and 1001 does not.
  return counter > partition_size;
}

bool DatabaseObject::NextGlobalAutoIncrement(uint64_t& value, uint16_t table, uint64_t increment) {
  uint64_t counter = 0;
  uint32_t id = 0;
  uint64_t partition = 0;
  if (ReserveGlobalAutoIncrement(counter, id, partition, table, increment)) return true;
  uint64_t base = 0;
  uint64_t sum = 0;
  // With id 2, partition 1000 and counter 345, base is 2000 and the value 2345.
  if (__builtin_mul_overflow(uint64_t{id}, partition, &base) ||
      __builtin_add_overflow(base, counter, &sum)) {
    return true;
  }
  value = sum;
  // Replaces the bare counter noted while advancing, so that the connection sees the full value.
  if (ConnectionSlot* slot = CurrentConnectionSlot()) slot->pending_identity_value = sum;
  return false;
}

void DatabaseObject::NoteGlobalAutoIncrementValue(uint64_t value, uint16_t table) {
  TableDefinition* t = Table(table);
  // A table without a partition has nothing to divide by.
  if (t == nullptr || t->partition_size == 0) return;
  // The reverse split: 2345 with partition 1000 gives id 2 and counter 345, while 3100 belongs to
  // id 3 and is ignored by database 2.
  const uint64_t quotient = value / t->partition_size;
  if (quotient <= UINT32_MAX && quotient == global_database_id) {
    NoteAutoIncrementValue(value % t->partition_size, table);
  }
}

bool DatabaseObject::SetGlobalDatabaseId(uint32_t id) {
  if (id == global_database_id) return true;
  // The catalog is written first, so a failed write leaves the id in memory and the counters
  // unchanged.
  if (!WriteCatalogEntryInt64(*this, CatalogKeyName(kKeyGlobalDatabaseId), kOpt, id)) return false;
  global_database_id = id;
  for (auto& t : tables) {
    // Partitioned counters are relative to the id's own range, so a new id starts them again.
    if (t->partition_size != 0) t->header.autoincrement = 0;
  }
  return !ErrorPending();
}

uint32_t DatabaseObject::GlobalAutoIncrementUsage() {
  uint32_t highest = 0;
  for (auto& t : tables) {
    uint64_t partition = t->partition_size;
    // A table without a partition uses none of one.
    if (partition == 0) continue;
    uint64_t counter = t->header.autoincrement;
    uint32_t usage = kUsageFull;
    if (counter < partition) {
      if ((partition >> kUpperWordShift) > kUsageShiftLimit) {
        partition >>= kUsageShift;
        counter >>= kUsageShift;
      }
      // Rounds down: counter 345 of 1000 is 34 percent.
      usage = partition == 0 ? kUsageFull : static_cast<uint32_t>(counter * kUsageFull / partition);
    }
    highest = std::max(highest, usage);
    if (highest >= kUsageFull) break;
  }
  return highest;
}

void DatabaseObject::PublishLastIdentity() {
  ConnectionSlot* slot = CurrentConnectionSlot();
  if (slot == nullptr || slot->pending_identity_table == kNoTableId) return;
  slot->last_identity_table = slot->pending_identity_table;
  slot->last_identity_value = slot->pending_identity_value;
  // Clearing the pending table makes a repeated call keep the last identity instead of overwriting
  // it.
  slot->pending_identity_table = kNoTableId;
  slot->pending_identity_value = 0;
}

uint64_t DatabaseObject::ConnGetLastIdentity() {
  const ConnectionSlot* slot = CurrentConnectionSlot();
  if (slot == nullptr || slot->last_identity_table == kNoTableId) return 0;
  return slot->last_identity_value;
}

}  // namespace zm
