#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zmprov/engine/error/sqlca.h"

namespace zm::runtime {

// The process's table of connections: 64 entries, each empty or a slot record. A connection
// is named by its entry's index (its slot) in its SQLCA. Records are made from the front and
// never move; a freed record keeps its place, with no owner, for reuse. Runs under the engine
// lock.

inline constexpr size_t kConnectionSlots = 64;
inline constexpr size_t kConnectionNameBytes = 32;

struct ConnectionEntry {
  SQLCA* owner = nullptr;                         // null: free
  std::array<char, kConnectionNameBytes> name{};  // NUL-padded; all zero: unnamed
  uint8_t database_index = 0;
  uint8_t connection_number = 0;
};

// The slot record at index, or null for an empty entry or an index out of range.
ConnectionEntry* SlotRecord(uint8_t slot);

// The slot of sqlca's connection of that name (only the first 32 bytes count; an empty name is
// the unnamed connection), or kNoConnectionSlot.
uint8_t FindConnectionSlot(const SQLCA& sqlca, std::string_view name);

// A free slot record (zeroed), or nothing when all 64 entries are in use.
std::optional<uint8_t> AllocateConnectionSlot();

// Frees the slot's record and, when it is sqlca's current slot, leaves sqlca without one.
void FreeConnectionSlot(uint8_t slot);

// Drops free records at the end of the table, back to the last one in use.
void TrimConnectionTable();

// The number of slots in use on a database.
size_t CountConnectionsOfDatabase(uint8_t database_index);

// The slot named (by name, or sqlca's current one when name is empty) when it is in use and
// owned by sqlca; otherwise SQLCODE -108 and kNoConnectionSlot.
uint8_t ResolveConnectionSlot(SQLCA& sqlca, std::string_view name);

// The database index of a slot in use. False for kNoConnectionSlot, an index out of range, an
// empty entry or a free record.
bool RuntimeGetSlotDatabase(SQLCA& sqlca, uint8_t slot, uint8_t& database_index);

// Makes a slot that sqlca owns its current slot; -108 otherwise.
bool RuntimeSetConnectionSlot(SQLCA& sqlca, uint8_t slot);

// Empties the table (the last engine user leaving).
void ClearConnectionTable();

// Every engine entry selects its connection and database from this table and the started
// databases; the selection is remembered as long as neither changes. Whatever changes a slot
// record or the started databases calls ForgetConnectionSelection, which moves the epoch on.
void ForgetConnectionSelection();
// Read at every engine entry, so inline.
extern uint64_t connection_selection_epoch;
inline uint64_t ConnectionSelectionEpoch() { return connection_selection_epoch; }

}  // namespace zm::runtime
