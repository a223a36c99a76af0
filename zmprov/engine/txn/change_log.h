#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "zmprov/engine/database/connection_slot.h"
#include "zmprov/engine/storage/database_storage.h"

namespace zm {

// The kinds of change-log entries. An update logs an insert for the new version and then an
// update for the old one, which the commit's apply pass relies on.
enum class ChangeKind : uint8_t { kInsert = 1, kUpdate = 2, kDelete = 3 };

struct ChangeEntry {
  uint32_t row = 0;
  uint16_t table = 0;
  ChangeKind kind = ChangeKind::kInsert;
};

// Log pages: pages of the temporary space with a 28-byte header whose bytes 20-23 hold the next
// (older) page, then 6-byte entries (u32 row id << 8 | kind, u16 table directory id).
inline constexpr size_t kLogPageHeaderSize = 28;
inline constexpr size_t kLogNextPageOffset = 20;
inline constexpr size_t kLogEntrySize = 6;
inline constexpr size_t kLogTableOffset = 4;  // within an entry
inline constexpr uint32_t kLogPageObject = 0x8000;
inline constexpr uint16_t kLogPageKind = 0x5000;
inline constexpr uint32_t kLogRowShift = 8;
inline constexpr uint32_t kLogKindMask = 0xFF;

uint16_t LogEntriesPerPage(uint16_t page_size);

// One connection's change log, over the head kept in its connection slot. A view made on the
// fly; the slot owns the head, the temporary space the pages. Used under the engine lock.
class ChangeLog {
 public:
  enum class Scope { kStatement, kWhole };
  // A visit returns false to stop the walk (an error). A view of the caller's callable, which
  // outlives the walk: walks run at the end of every statement and should not allocate.
  class Visitor {
   public:
    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, Visitor>>>
    Visitor(F&& visit)  // NOLINT(google-explicit-constructor): lambdas are passed as they are.
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(visit)))),
          call_([](void* object, const ChangeEntry& entry) {
            return static_cast<bool>((*static_cast<std::remove_reference_t<F>*>(object))(entry));
          }) {}
    bool operator()(const ChangeEntry& entry) const { return call_(object_, entry); }

   private:
    void* object_;
    bool (*call_)(void*, const ChangeEntry&);
  };

  ChangeLog(DatabaseStorage& storage, ChangeLogHead& head);

  // Appends one entry, putting a new page in front when the newest is full.
  bool Append(const ChangeEntry& entry);
  // Visits entries newest first: the current statement's only, or all. A consuming walk frees
  // every page it finishes and leaves the log empty, also when a visit stops it.
  bool Walk(Scope scope, bool consume, const Visitor& visit);
  // Removes the current statement's entries (newest first) and zeroes its count.
  void DropStatementEntries();
  // Frees every page; the log is empty afterwards.
  void Free();
  // True when an entry names the table (kNoTableId: a user table).
  bool NamesTable(uint16_t table);
  uint32_t Count() const;

  ChangeLogHead& Head() { return head_; }

 private:
  // Reads the newest `wanted` of the page's `count` entries into page_entries_, newest first.
  bool LoadPage(uint32_t page, uint16_t count, uint64_t wanted, uint32_t& next);
  void DropNewest(uint32_t count);

  DatabaseStorage& storage_;
  ChangeLogHead& head_;
  // The entries of the page being visited, so that no pin is held while visits run.
  std::vector<ChangeEntry> page_entries_;
};

}  // namespace zm
