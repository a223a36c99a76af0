/*
 * Tracks long values that no row owns yet in a chain of database records, together with a count
 * kept in a state word. Walk carries the searching and changing: it pins one record at a time and
 * hands its slots to a callback, which Add, FreeMatching and Claim supply. Init has to run before
 * Add, because Add extends the chain from an existing record. The count is changed apart from the
 * slots, after them. Two flags held in memory let a cursor's close skip storage when the list is
 * known to hold nothing for it.
 */
#include "zmprov/engine/value/pending_long_values.h"

#include <cstring>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/memory/byte_order.h"
#include "zmprov/engine/storage/database_storage.h"

namespace zm {
namespace {

constexpr size_t kNextOffset = 20;
constexpr size_t kEntriesOffset = 24;
constexpr size_t kEntrySize = 8;
constexpr size_t kTableOffset = 4;
constexpr size_t kCursorOffset = 6;
constexpr uint16_t kFirstTemporaryTable = 32768;
constexpr uint16_t kNoCursor = 65535;

// Slot 30, the last, starts at 24 + 30 * 8 = 264 and ends at 272, exactly the record size.
uint8_t* Entry(uint8_t* record, uint32_t i) { return record + kEntriesOffset + i * kEntrySize; }

// Zeroing makes the record valid as it stands: reference 0 marks its slots free and next id 0 ends
// the chain. Returns 0 when no record could be allocated.
uint32_t NewZeroedRecord(DatabaseStorage& storage) {
  RecordPin pin;
  const uint32_t id =
      storage.AllocateRecord(PendingLongValues::kObject, PendingLongValues::kRecordSize, pin);
  if (id == 0) return 0;
  std::memset(pin.data, 0, pin.length);
  storage.ReleaseRecord(pin);
  return id;
}

}  // namespace

bool PendingLongValues::Init() {
  const uint32_t first = NewZeroedRecord(storage_);
  if (first == 0) return false;
  storage_.WriteStateWord(kFirstRecordWord, first);
  storage_.WriteStateWord(kCountWord, 0);
  return true;
}

uint32_t PendingLongValues::Count() { return storage_.ReadStateWord(kCountWord); }

bool PendingLongValues::Walk(bool write, const std::function<bool(uint32_t, uint8_t*)>& visit) {
  uint32_t record = storage_.ReadStateWord(kFirstRecordWord);
  // A damaged chain cannot loop for ever: no chain is longer than the records that exist.
  for (uint32_t guard = 0; record != 0 && guard < (1u << 24); ++guard) {
    RecordPin pin;
    auto* bytes = reinterpret_cast<uint8_t*>(storage_.GetRecord(record, write, pin));
    // A record that is too short was still pinned, so it is released before the walk fails.
    if (bytes == nullptr || pin.length < kRecordSize) {
      if (bytes != nullptr) storage_.ReleaseRecord(pin);
      return false;
    }
    bool stop = false;
    for (uint32_t i = 0; i < kEntries && !stop; ++i) stop = visit(record, Entry(bytes, i));
    // The next id is read while the pin still holds the record's bytes.
    const uint32_t next = GetU32Native(bytes + kNextOffset);
    storage_.ReleaseRecord(pin);
    // An early stop counts as success, so callers learn through their own captured variables
    // whether something was found.
    if (stop) return true;
    record = next;
  }
  return true;
}

bool PendingLongValues::Add(uint32_t reference, uint16_t table, uint16_t cursor) {
  if (table >= kFirstTemporaryTable || cursor == kNoCursor) return true;
  cursor_entries_ = true;
  auto fill = [&](uint8_t* entry) {
    PutU32Native(entry, reference);
    PutU16Native(entry + kTableOffset, table);
    PutU16Native(entry + kCursorOffset, cursor);
  };
  bool placed = false;
  uint32_t last = 0;
  if (!Walk(true, [&](uint32_t record, uint8_t* entry) {
        // Updated on each visit, so when no slot is free this ends as the id of the chain's tail,
        // where the new record is linked.
        last = record;
        if (GetU32Native(entry) != 0) return false;
        fill(entry);
        placed = true;
        return true;
      })) {
    return false;
  }
  if (!placed) {
    // Every slot is taken: a new record goes at the end of the chain.
    const uint32_t added = NewZeroedRecord(storage_);
    if (added == 0) return false;
    RecordPin pin;
    auto* tail = reinterpret_cast<uint8_t*>(storage_.GetRecord(last, true, pin));
    if (tail == nullptr) return false;
    PutU32Native(tail + kNextOffset, added);
    storage_.ReleaseRecord(pin);
    auto* bytes = reinterpret_cast<uint8_t*>(storage_.GetRecord(added, true, pin));
    if (bytes == nullptr) return false;
    fill(Entry(bytes, 0));
    storage_.ReleaseRecord(pin);
  }
  // The count goes up after the entry is written, so the failure returns above leave it unchanged.
  storage_.WriteStateWord(kCountWord, Count() + 1);
  return true;
}

void PendingLongValues::FreeMatching(
    const std::function<bool(uint16_t table, uint16_t cursor)>& match) {
  uint32_t freed = 0;
  Walk(true, [&](uint32_t, uint8_t* entry) {
    // Table and reference are copied out before the slot is zeroed, and the callback returns false
    // throughout so that the walk goes on to the end of the chain.
    const uint32_t reference = GetU32Native(entry);
    if (reference == 0) return false;
    const uint16_t table = GetU16Native(entry + kTableOffset);
    if (!match(table, GetU16Native(entry + kCursorOffset))) return false;
    if (deleter_) deleter_(table, reference);
    std::memset(entry, 0, kEntrySize);
    ++freed;
    return false;
  });
  const uint32_t count = Count();
  // Clamped because the subtraction is unsigned: a count of 2 with 3 entries freed gives 0 instead
  // of wrapping to a huge number.
  storage_.WriteStateWord(kCountWord, count > freed ? count - freed : 0);
}

void PendingLongValues::FreeForCursor(uint16_t cursor) {
  // The first call reads the stored count. If it is 0, later calls return at once until Add sets
  // cursor_entries_; from then on the flag stays set and the count is read on each call.
  if (!cursor_entries_) {
    // Only an Add puts an entry in a list that was empty when first asked.
    if (counted_at_start_) return;
    counted_at_start_ = true;
    if (Count() == 0) return;
    cursor_entries_ = true;
  }
  if (Count() == 0) return;
  SaveAndClearError();
  FreeMatching([cursor](uint16_t, uint16_t c) { return c == cursor; });
  RestoreSavedError();
}

void PendingLongValues::FreeAll() {
  FreeMatching([](uint16_t, uint16_t) { return true; });
}

bool PendingLongValues::Claim(uint32_t reference) {
  bool found = false;
  Walk(true, [&](uint32_t, uint8_t* entry) {
    if (GetU32Native(entry) != reference) return false;
    std::memset(entry, 0, kEntrySize);
    found = true;
    return true;
  });
  if (found) storage_.WriteStateWord(kCountWord, Count() - 1);
  return found;
}

}  // namespace zm
