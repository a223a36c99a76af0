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
inline constexpr uint16_t kInsertFieldShift = 0;
inline constexpr uint16_t kChangeFieldShift = 2;
inline constexpr uint16_t kSyncFieldShift = 4;
inline constexpr uint16_t kUploadFieldShift = 7;
inline constexpr uint16_t kFieldMask = 3;

// Insert field: the version was inserted by its holding transaction and is not committed; or,
// outside a transaction, the row was sent in the upload now running (a downloaded row that is
// not complete while a download applies).
inline constexpr uint16_t kInsertUncommitted = 1;
inline constexpr uint16_t kInsertSentInUpload = 2;
// Change field: the current version; replaced or deleted by the holding transaction (the old
// image, kept for rollback, other connections and the upload); deleted without the delete
// being uploaded; replaced by a downloaded update (the row test treats it as replaced).
inline constexpr uint16_t kChangeCurrent = 0;
inline constexpr uint16_t kChangeReplaced = 1;
inline constexpr uint16_t kChangeDeletedNoUpload = 2;
inline constexpr uint16_t kChangeReplacedByDownload = 3;
// Sync field: not 0 while a change waits for the upload; 2 on a version that replaced a pending
// row (an equal primary key).
inline constexpr uint16_t kSyncChanged = 1;
inline constexpr uint16_t kSyncReplacedPending = 2;
// Upload field, set when a downloaded row is committed: whether it belongs to the next upload.
inline constexpr uint16_t kUploadBelongs = 1;
inline constexpr uint16_t kUploadExcluded = 2;

// A row that nothing needs any more but that a cursor still stood on (change = 2, no slot).
inline constexpr uint16_t kDeadRowState = kChangeDeletedNoUpload << kChangeFieldShift;
// A row version written through a cursor: inserted, not committed, changed for the upload; or
// replacing a pending row.
inline constexpr uint16_t kWrittenRowState =
    (kInsertUncommitted << kInsertFieldShift) | (kSyncChanged << kSyncFieldShift);
inline constexpr uint16_t kWrittenOverPendingState =
    (kInsertUncommitted << kInsertFieldShift) | (kSyncReplacedPending << kSyncFieldShift);
// A row stored by a download is written as any other, held by the internal connection.
inline constexpr uint16_t kDownloadedRowState = kWrittenRowState;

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

inline constexpr uint16_t WithField(uint16_t state, uint16_t shift, uint16_t value) {
  return static_cast<uint16_t>((state & ~(kFieldMask << shift)) | ((value & kFieldMask) << shift));
}
inline constexpr uint16_t WithInsertField(uint16_t state, uint16_t v) {
  return WithField(state, kInsertFieldShift, v);
}
inline constexpr uint16_t WithChangeField(uint16_t state, uint16_t v) {
  return WithField(state, kChangeFieldShift, v);
}
inline constexpr uint16_t WithSyncField(uint16_t state, uint16_t v) {
  return WithField(state, kSyncFieldShift, v);
}
inline constexpr uint16_t WithUploadField(uint16_t state, uint16_t v) {
  return WithField(state, kUploadFieldShift, v);
}
inline constexpr bool IsDeadRow(uint8_t slot, uint16_t state) {
  return slot == kNoSlot && ChangeField(state) == kChangeDeletedNoUpload && SyncField(state) == 0;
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

// Used when downloaded rows are applied: false for the internal connection, true for any other
// connection's row, and the row test for a row nobody holds.
inline constexpr bool TestRowOwner(uint8_t slot, uint16_t state) {
  if (slot == kInternalSlot) return false;
  if (slot != kNoSlot) return true;
  return TestRowStateBits(state);
}

// Whether a connection sees a row version. With no current connection every row is visible;
// a read-uncommitted reader, and every reader of its own or unheld rows, sees current versions;
// another connection's rows are visible unless they are its uncommitted inserts.
inline constexpr bool RowIsVisible(uint16_t word, uint8_t current_slot, bool read_uncommitted) {
  if (current_slot == kNoSlot) return true;
  const uint8_t slot = SlotOfWord(word);
  const uint16_t state = StateOfWord(word);
  if (read_uncommitted || slot == kNoSlot || slot == current_slot) {
    return ChangeField(state) == kChangeCurrent;
  }
  return InsertField(state) != kInsertUncommitted;
}

}  // namespace zm
