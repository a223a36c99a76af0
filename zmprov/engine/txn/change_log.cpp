/*
 * Keeps row changes as a stack of entries on linked pages of the temporary space, the newest page
 * in front. Append pushes at the head, Walk and Count read from the head back, and DropNewest
 * pops. The state lives in the ChangeLogHead passed in, so short-lived views can work on one log
 * in turn. Pages behind the newest are taken as full, so the head needs a position for the newest
 * page alone.
 */
#include "zmprov/engine/txn/change_log.h"

#include "zmprov/engine/catalog/table_ids.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/rows/page_ref.h"

namespace zm {

// The division rounds down: a 2048-byte page gives (2048 - 28) / 6 = 336 entries and leaves 4
// bytes unused.
uint16_t LogEntriesPerPage(uint16_t page_size) {
  return static_cast<uint16_t>((page_size - kLogPageHeaderSize) / kLogEntrySize);
}

ChangeLog::ChangeLog(DatabaseStorage& storage, ChangeLogHead& head)
    : storage_(storage), head_(head) {
  if (head_.entries_per_page == 0 && storage_.Started()) {
    head_.entries_per_page = LogEntriesPerPage(storage_.Storage().PageSize());
  }
}

bool ChangeLog::Append(const ChangeEntry& entry) {
  const bool full = head_.Empty() || head_.newest_position + 1u >= head_.entries_per_page;
  PageRef ref(storage_);
  if (head_.newest_page == kNoLogPage || full) {
    const uint32_t page = storage_.NewPage(kLogPageObject, kLogPageKind);
    if (page == kNoPage) return false;
    // The head changes after the pin succeeds, so a failure here gives the page back and leaves
    // the log as it was.
    if (!ref.Pin(page, true)) {
      storage_.FreePage(page);
      return false;
    }
    ref.SetU32(kLogNextPageOffset, head_.newest_page);
    head_.newest_page = page;
    head_.newest_position = 0;
  } else {
    if (!ref.Pin(head_.newest_page, true)) return false;
    ++head_.newest_position;
  }
  const size_t at = kLogPageHeaderSize + size_t{head_.newest_position} * kLogEntrySize;
  // Row 5 with kUpdate is stored as 5 << 8 | 2 = 1282. The shift keeps the low 24 bits of the row
  // id, so larger ids would not read back.
  ref.SetU32(at, (entry.row << kLogRowShift) | static_cast<uint32_t>(entry.kind));
  ref.SetU16(at + kLogTableOffset, entry.table);
  ++head_.statement_entries;
  return true;
}

bool ChangeLog::LoadPage(uint32_t page, uint16_t count, uint64_t wanted, uint32_t& next) {
  PageRef ref(storage_, page, false);
  if (!ref) return false;
  next = ref.U32(kLogNextPageOffset);
  page_entries_.clear();
  // Newest first; a statement's walk stops after its own entries, so only those are read.
  const uint16_t oldest = wanted < count ? static_cast<uint16_t>(count - wanted) : uint16_t{0};
  page_entries_.reserve(count - oldest);
  // With count 10 and wanted 3, oldest is 7 and the loop reads entries 9, 8 and 7.
  for (uint16_t i = count; i-- > oldest;) {
    const size_t at = kLogPageHeaderSize + size_t{i} * kLogEntrySize;
    const uint32_t word = ref.U32(at);
    page_entries_.push_back(ChangeEntry{word >> kLogRowShift, ref.U16(at + kLogTableOffset),
                                        static_cast<ChangeKind>(word & kLogKindMask)});
  }
  return true;
}

bool ChangeLog::Walk(Scope scope, bool consume, const Visitor& visit) {
  if (head_.Empty()) return true;
  uint64_t remaining = scope == Scope::kStatement ? head_.statement_entries : UINT64_MAX;
  uint32_t page = head_.newest_page;
  auto count = static_cast<uint16_t>(head_.newest_position + 1u);
  bool ok = true;
  // The head is emptied before the first visit; from here the walk relies on its local page and
  // count, and an Append made by a visit starts a new chain.
  if (consume) {
    head_.newest_page = kNoLogPage;
    head_.newest_position = kEmptyLogPosition;
    head_.ClearStatement();
  }
  // A consuming walk goes on after the wanted entries run out or a visit fails: the remaining
  // pages get no visits but still have to be freed.
  while (page != kNoLogPage && (remaining > 0 || consume)) {
    uint32_t next = kNoLogPage;
    if (!LoadPage(page, count, consume ? UINT64_MAX : remaining, next)) {
      ok = false;
      break;
    }
    for (const ChangeEntry& entry : page_entries_) {
      if (remaining == 0) break;
      if (ok && !visit(entry)) ok = false;
      --remaining;
      if (!ok && !consume) return false;
    }
    if (consume) storage_.FreePage(page);
    page = next;
    count = head_.entries_per_page;
  }
  return ok;
}

// With 336 entries per page and 5 on the newest, dropping 7 frees that page, moves to position 335
// on the next and ends at 333. A page whose last entry goes is freed, so none stays in the chain
// empty.
void ChangeLog::DropNewest(uint32_t count) {
  while (count > 0 && !head_.Empty()) {
    const uint32_t in_page = head_.newest_position + 1u;
    if (count < in_page) {
      head_.newest_position = static_cast<uint16_t>(head_.newest_position - count);
      return;
    }
    count -= in_page;
    uint32_t next = kNoLogPage;
    {
      PageRef ref(storage_, head_.newest_page, false);
      if (ref) next = ref.U32(kLogNextPageOffset);
    }
    storage_.FreePage(head_.newest_page);
    head_.newest_page = next;
    head_.newest_position =
        next == kNoLogPage ? kEmptyLogPosition : static_cast<uint16_t>(head_.entries_per_page - 1);
  }
}

void ChangeLog::DropStatementEntries() {
  DropNewest(head_.statement_entries);
  head_.ClearStatement();
}

void ChangeLog::Free() {
  uint32_t page = head_.newest_page;
  while (page != kNoLogPage) {
    uint32_t next = kNoLogPage;
    {
      PageRef ref(storage_, page, false);
      if (ref) next = ref.U32(kLogNextPageOffset);
    }
    storage_.FreePage(page);
    page = next;
  }
  head_.newest_page = kNoLogPage;
  head_.newest_position = kEmptyLogPosition;
  head_.ClearStatement();
  head_.flags = 0;
}

bool ChangeLog::NamesTable(uint16_t table) {
  bool found = false;
  // A match stops the walk by returning false, as an error would, so the answer is taken from
  // found and not from the walk's result.
  Walk(Scope::kWhole, false, [&](const ChangeEntry& entry) {
    found = table == kNoTableId ? IsUserTableId(entry.table) : entry.table == table;
    return !found;
  });
  return found;
}

uint32_t ChangeLog::Count() const {
  if (head_.Empty()) return 0;
  // Five entries on the newest page and two older pages of 336 count as 5 + 672 = 677.
  uint32_t count = head_.newest_position + 1u;
  uint32_t page = head_.newest_page;
  while (true) {
    PageRef ref(storage_, page, false);
    if (!ref) break;
    page = ref.U32(kLogNextPageOffset);
    if (page == kNoLogPage) break;
    count += head_.entries_per_page;
  }
  return count;
}

}  // namespace zm
