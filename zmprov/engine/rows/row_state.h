#pragma once

#include <cstdint>

namespace zm {

// The 16-bit state word that the row directory keeps beside every row: the transaction slot in
// bits 0-3 (the connection 0-13 holding the row, 14 the internal connection, 15 none) and the
// 12-bit row state above it. Commit, rollback, visibility and synchronization read its fields.
inline constexpr uint8_t kSlotBits = 4;
inline constexpr uint16_t kSlotMask = 0xF;
inline constexpr uint8_t kNoSlot = 15;
inline constexpr uint8_t kInternalSlot = 14;
inline constexpr uint16_t kRowStateMask = 0xFFF;
// A state word above this one belongs to a changed row (a state other than 0).
inline constexpr uint16_t kUnchangedWordMax = 15;

// Fields of the 12-bit row state.
inline constexpr uint16_t kInsertFieldShift = 0;  // 1 inserted, uncommitted; 2 incomplete download
inline constexpr uint16_t kChangeFieldShift = 2;  // 1 replaced or deleted; 2 deleted, not uploaded
inline constexpr uint16_t kSyncFieldShift = 4;    // not 0: a change not yet uploaded
inline constexpr uint16_t kUploadFieldShift = 7;  // 1 belongs to the upload, 2 does not
inline constexpr uint16_t kFieldMask = 3;

inline constexpr uint16_t MakeStateWord(uint8_t slot, uint16_t state) {
  return static_cast<uint16_t>(((state & kRowStateMask) << kSlotBits) | (slot & kSlotMask));
}
inline constexpr uint8_t SlotOfWord(uint16_t word) {
  return static_cast<uint8_t>(word & kSlotMask);
}
inline constexpr uint16_t StateOfWord(uint16_t word) {
  return static_cast<uint16_t>(word >> kSlotBits);
}
inline constexpr bool WordIsChanged(uint16_t word) { return word > kUnchangedWordMax; }

inline constexpr uint16_t InsertField(uint16_t state) {
  return static_cast<uint16_t>((state >> kInsertFieldShift) & kFieldMask);
}
inline constexpr uint16_t ChangeField(uint16_t state) {
  return static_cast<uint16_t>((state >> kChangeFieldShift) & kFieldMask);
}
inline constexpr uint16_t SyncField(uint16_t state) {
  return static_cast<uint16_t>((state >> kSyncFieldShift) & kFieldMask);
}
inline constexpr uint16_t UploadField(uint16_t state) {
  return static_cast<uint16_t>((state >> kUploadFieldShift) & kFieldMask);
}

// True for a row that the row test keeps: a download in progress, a row of the upload, an old
// version whose change is not uploaded yet, or a current version with changes to upload.
inline constexpr bool TestRowStateBits(uint16_t state) {
  if (InsertField(state) == 2 || UploadField(state) == 1) return true;
  const uint16_t change = ChangeField(state);
  if (change == 1 || change == 3) return SyncField(state) == 0;
  return SyncField(state) != 0;
}

// A pending row: one whose equal key the uniqueness check reports.
inline constexpr bool TestRowPending(uint16_t state) {
  if (ChangeField(state) == 2) return false;
  const uint16_t insert = InsertField(state);
  return insert == 0 || insert == 2 || SyncField(state) == 2;
}

}  // namespace zm
