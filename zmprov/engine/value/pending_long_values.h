#pragma once

#include <cstdint>
#include <functional>

namespace zm {

class DatabaseStorage;

// Long values written through a cursor before any row refers to them, so that they can be freed
// when the row is never stored. A stored chain of 272-byte records in the reserved object
// 212990: bytes 20-23 the next record id (0 = end), then 31 entries of 8 bytes from byte 24:
// u32 long-value reference (0 = free), u16 table id, u16 cursor id. The first record's id and the
// number of entries in use are state words 4 and 5 of the database, saved on every change.
class PendingLongValues {
 public:
  static constexpr uint32_t kObject = 212990;
  static constexpr uint32_t kRecordSize = 272;
  static constexpr uint32_t kEntries = 31;
  static constexpr uint8_t kFirstRecordWord = 4;
  static constexpr uint8_t kCountWord = 5;

  // Releases one long value of a table (the long-value layer supplies it).
  using Deleter = std::function<bool(uint16_t table, uint32_t reference)>;

  PendingLongValues(DatabaseStorage& storage, Deleter deleter)
      : storage_(storage), deleter_(std::move(deleter)) {}

  // At database creation: the first, empty record.
  bool Init();
  // Temporary tables (32768 up) and cursor 65535 are not recorded. False only when a record
  // could not be had.
  bool Add(uint32_t reference, uint16_t table, uint16_t cursor);
  // Deletes every pending value of a cursor; an error already pending is kept aside meanwhile.
  void FreeForCursor(uint16_t cursor);
  void FreeAll();
  // Removes the entry of a value that a row now owns; whether it was pending.
  bool Claim(uint32_t reference);
  uint32_t Count();

 private:
  // Calls visit(record, entry bytes) for every entry; visit returns true to stop.
  bool Walk(bool write, const std::function<bool(uint32_t, uint8_t*)>& visit);
  void FreeMatching(const std::function<bool(uint16_t table, uint16_t cursor)>& match);

  DatabaseStorage& storage_;
  Deleter deleter_;
  // Whether the list may hold an entry of a cursor: it did when first asked, or one was added
  // since. While it cannot, a cursor's close has nothing to free and need not read the count.
  bool cursor_entries_ = false;
  bool counted_at_start_ = false;
};

}  // namespace zm
