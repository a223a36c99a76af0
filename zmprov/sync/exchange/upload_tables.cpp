#include "zmprov/sync/exchange/upload_tables.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/longvalue/long_value_chain.h"
#include "zmprov/engine/rows/row_state.h"
#include "zmprov/engine/value/index_key.h"
#include "zmprov/engine/value/value_ref.h"
#include "zmprov/sync/exchange/sync_records.h"
#include "zmprov/sync/exchange/upload_records.h"

namespace zm::sync {
namespace {

constexpr size_t kLongValuePiece = 4096;
constexpr uint8_t kByteBits = 8;
constexpr uint8_t kByteMask = 0xFF;

bool AllSync(const TableDefinition& table) { return (table.flags & kTableAllSync) != 0; }

void CountDown(TableDefinition& table) {
  // Rows an all-sync table sends unchanged were never counted: the count stops at 0.
  if (table.header.upload_count != 0) --table.header.upload_count;
}

// The changed rows of one table (every row of an all-sync table), walked in two passes.
class TableUpload {
 public:
  TableUpload(SyncContext& ctx, TableDefinition& table) : ctx_(ctx), table_(table) {
    for (uint16_t column :
         table.indexes.empty() ? std::vector<uint16_t>() : table.indexes[0].key_columns) {
      key_columns_.push_back(static_cast<uint16_t>(column & kKeyColumnMask));
    }
  }

  bool Run() {
    const bool all = AllSync(table_);
    RowDirectory directory = table_.Directory();
    const bool walked = ForEachDirectoryEntry(directory, !all, [&](const RowEntry& e) {
      rows_.push_back(e.row);
      return true;
    });
    if (!walked || ErrorPending()) return false;
    uint32_t rows_walked = 0;
    const uint8_t passes = all ? 1 : 2;
    for (uint8_t pass = 0; pass < passes; ++pass) {
      ctx_.pass = pass;
      for (uint32_t row : rows_) {
        // An all-sync table's unchanged rows send nothing, so the walk keeps the line alive.
        ctx_.RowWalked(rows_walked);
        if (!Row(row) || ErrorPending() || ctx_.records->Error().HasError()) return false;
      }
    }
    return true;
  }

 private:
  struct Keyed {
    uint32_t row;
    std::unique_ptr<RowBuffer> key;
  };

  bool Word(uint32_t row, uint8_t& slot, uint16_t& state) {
    bool exists = false;
    const uint16_t word = table_.RowWord(row, exists);
    slot = SlotOfWord(word);
    state = StateOfWord(word);
    return exists;
  }

  void Mark(uint32_t row, uint8_t slot, uint16_t state) {
    table_.SetRowState(row, slot, WithInsertField(state, kInsertSentInUpload));
    CountDown(table_);
  }

  bool Satisfies(uint32_t row) {
    if (!ctx_.predicate) return true;
    RowBuffer buffer(table_.layout);
    if (!table_.FetchRow(row, buffer, table_.columns.size())) return false;
    return ctx_.filter->RowSatisfies(buffer);
  }

  bool Row(uint32_t row) {
    uint8_t slot = 0;
    uint16_t state = 0;
    if (!Word(row, slot, state)) return true;
    const bool all = AllSync(table_);
    const uint8_t action = RowUploadAction(state, slot, all);
    if (action == 0) return true;
    if (ctx_.pass == 0) {
      if (all && action != kInsertOrUpdate) {
        Mark(row, slot, state);
        return true;
      }
      if (action == kDelete) return true;
    } else if (action != kDelete) {
      return true;
    }
    bool satisfies = Satisfies(row);
    if (ErrorPending()) return false;
    if (SyncField(state) == kSyncReplacedPending) {
      const std::optional<uint32_t> earlier = all ? std::nullopt : FindEarlierImage(row, satisfies);
      if (ErrorPending()) return false;
      if (earlier.has_value()) {
        uint8_t earlier_slot = 0;
        uint16_t earlier_state = 0;
        Word(*earlier, earlier_slot, earlier_state);
        Mark(*earlier, kNoSlot, earlier_state);
        Mark(row, slot, state);
        return Send(*earlier, kEarlierImage, true) && Send(row, action, false);
      }
      state = WithSyncField(state, kSyncChanged);
    }
    if (!satisfies) return true;
    Mark(row, slot, state);
    return Send(row, action, true);
  }

  // The committed version that a row with the same primary key replaced.
  std::optional<uint32_t> FindEarlierImage(uint32_t row, bool current_satisfies) {
    if (!LoadKeys()) return std::nullopt;
    const auto self =
        std::find_if(keyed_.begin(), keyed_.end(), [&](const Keyed& k) { return k.row == row; });
    if (self == keyed_.end()) return std::nullopt;
    auto first = self;
    while (first != keyed_.begin() && CompareKey(*(first - 1), *self) == 0) --first;
    for (auto it = first; it != keyed_.end() && CompareKey(*it, *self) == 0; ++it) {
      if (it->row == row) continue;
      uint8_t slot = 0;
      uint16_t state = 0;
      if (!Word(it->row, slot, state)) continue;
      if (InsertField(state) == kInsertSentInUpload) return std::nullopt;
      if (ChangeField(state) == kChangeDeletedNoUpload || SyncField(state) != 0) continue;
      // Under a row condition the earlier image decides when the current row fails it.
      if (!current_satisfies && !Satisfies(it->row)) return std::nullopt;
      return it->row;
    }
    return std::nullopt;
  }

  int CompareKey(const Keyed& a, const Keyed& b) const {
    for (uint16_t column : key_columns_) {
      const int c = CompareColumn(*a.key, *b.key, column);
      if (c != 0) return c;
    }
    return 0;
  }

  // The keys of the walked rows, sorted once, so that each search costs a scan of equal keys.
  bool LoadKeys() {
    if (loaded_) return !ErrorPending();
    loaded_ = true;
    for (uint32_t row : rows_) {
      auto buffer = std::make_unique<RowBuffer>(table_.layout);
      if (!table_.FetchRow(row, *buffer, table_.columns.size())) return false;
      keyed_.push_back({row, std::move(buffer)});
    }
    std::stable_sort(keyed_.begin(), keyed_.end(), [&](const Keyed& a, const Keyed& b) {
      const int c = CompareKey(a, b);
      return c != 0 ? c < 0 : a.row < b.row;
    });
    return true;
  }

  bool Send(uint32_t row, uint8_t operation, bool counted);
  bool SendLongValues(std::vector<uint8_t>& references);

  SyncContext& ctx_;
  TableDefinition& table_;
  std::vector<uint16_t> key_columns_;
  std::vector<uint32_t> rows_;
  std::vector<Keyed> keyed_;
  bool loaded_ = false;
};

bool TableUpload::Send(uint32_t row, uint8_t operation, bool counted) {
  if (counted) {
    ctx_.Notify(SyncState::kUploadRow, table_.table_id);
    if (ErrorPending()) return false;
    switch (operation) {
      case kDelete:
        ++ctx_.counters[kDeletesSent];
        break;
      case kEarlierImage:
        ++ctx_.counters[kUpdatesSent];
        break;
      default:
        ++ctx_.counters[kInsertsSent];
        break;
    }
  }
  RowDirectory directory = table_.Directory();
  const uint32_t record = directory.Lookup(row);
  if (record == 0) return false;
  // The bytes are copied out, so that no page stays pinned across a network write.
  DatabaseStorage& storage = ctx_.db->Storage();
  RecordPin pin;
  const std::byte* stored = storage.GetRecord(record, false, pin);
  if (stored == nullptr) return false;
  const auto* first = reinterpret_cast<const uint8_t*>(stored);
  std::vector<uint8_t> bytes(first, first + pin.length);
  storage.ReleaseRecord(pin);
  const size_t packed = RowSizeWithoutLongRefs(table_.layout, bytes);
  RecordStream& r = *ctx_.records;
  if (!r.WriteU8(operation) || !r.WriteRaw(bytes.data(), packed)) return false;
  if (operation == kDelete || !table_.layout.HasLongColumns()) return true;
  std::vector<uint8_t> references(bytes.begin() + static_cast<ptrdiff_t>(packed),
                                  bytes.end() - (bytes.empty() ? 0 : 1));
  return SendLongValues(references);
}

bool TableUpload::SendLongValues(std::vector<uint8_t>& references) {
  RecordStream& r = *ctx_.records;
  std::array<uint8_t, kLongValuePiece> piece{};
  for (size_t at = 0; at + kLongRefSize <= references.size(); at += kLongRefSize) {
    LongValueChain chain(ctx_.db->Storage());
    if (!chain.Open(references.data() + at, table_.table_id)) return false;
    while (true) {
      const size_t n = chain.Read(piece.data(), piece.size());
      if (n == 0) break;
      // Piece lengths are big-endian.
      const std::array<uint8_t, 2> length = {static_cast<uint8_t>((n >> kByteBits) & kByteMask),
                                             static_cast<uint8_t>(n & kByteMask)};
      chain.Unpin();
      if (!r.WriteRaw(length.data(), length.size()) || !r.WriteRaw(piece.data(), n)) return false;
      if (!chain.Repin()) return false;
    }
    chain.Close();
    const std::array<uint8_t, 2> end{};
    if (!r.WriteRaw(end.data(), end.size())) return false;
  }
  return !ErrorPending();
}

template <typename Change>
bool WalkChangedRows(SyncContext& ctx, Change change) {
  ctx.in_row_walk = true;
  bool ok = true;
  uint32_t walked = 0;
  for (auto& owned : ctx.db->tables) {
    TableDefinition& table = *owned;
    std::vector<RowEntry> entries;
    RowDirectory directory = table.Directory();
    ok = ForEachDirectoryEntry(directory, true, [&](const RowEntry& e) {
      entries.push_back(e);
      return true;
    });
    for (const RowEntry& e : entries) {
      if (!ok || ErrorPending()) break;
      ctx.RowWalked(walked);
      int delta = 0;
      const uint8_t slot = SlotOfWord(e.word);
      const std::optional<uint16_t> next = change(StateOfWord(e.word), slot, delta);
      if (next.has_value()) table.SetRowState(e.row, slot, *next);
      if (delta > 0) table.header.upload_count += static_cast<uint32_t>(delta);
    }
    if (!ok || ErrorPending()) break;
  }
  ctx.in_row_walk = false;
  return ok && !ErrorPending();
}

}  // namespace

std::optional<uint16_t> FinalizedState(uint16_t state, uint8_t slot, int& delta) {
  uint16_t s = state;
  if (UploadField(s) != 0) s = WithUploadField(s, 0);
  if (InsertField(s) == kInsertSentInUpload) {
    s = WithInsertField(s, 0);
    if (SyncField(s) != 0) {
      s = WithSyncField(s, 0);
    } else if (ChangeField(s) != kChangeCurrent && slot == kNoSlot) {
      s = kDeadRowState;
    }
    if (ChangeField(s) != kChangeCurrent && RowUploadAction(s, slot, false) != 0) ++delta;
  }
  if (slot == kNoSlot && ChangeField(s) != kChangeCurrent && !TestRowStateBits(s)) {
    return state == kDeadRowState ? std::nullopt : std::optional<uint16_t>(kDeadRowState);
  }
  return s == state ? std::nullopt : std::optional<uint16_t>(s);
}

std::optional<uint16_t> ResetState(uint16_t state, uint8_t slot, int& delta) {
  uint16_t s = state;
  if (UploadField(s) != 0) s = WithUploadField(s, 0);
  const bool was_sent = InsertField(s) == kInsertSentInUpload;
  if (was_sent) s = WithInsertField(s, 0);
  if (slot == kNoSlot && ChangeField(s) != kChangeCurrent && !TestRowStateBits(s)) {
    return state == kDeadRowState ? std::nullopt : std::optional<uint16_t>(kDeadRowState);
  }
  if (was_sent && RowUploadAction(s, slot, false) != 0) ++delta;
  return s == state ? std::nullopt : std::optional<uint16_t>(s);
}

bool UploadTables(SyncContext& ctx) {
  RecordStream& r = *ctx.records;
  if (!r.BeginRecord(kUploadBeginRecord) || !r.BeginRecord(kUploadDataRecord)) return false;
  ctx.sync_table_index = 0;
  bool ok = true;
  for (uint16_t id : ParticipatingTables(ctx)) {
    TableDefinition& table = *ctx.db->tables[id];
    ++ctx.sync_table_index;
    ctx.Notify(SyncState::kUploadTable, id);
    if (ErrorPending()) {
      r.WriteU8(kEndOfRows);
      ok = false;
      break;
    }
    ctx.predicate = ArticlesHaveConditions(*ctx.db, table, ctx.publication_mask);
    if (ErrorPending()) {
      ok = false;
      break;
    }
    if (ctx.predicate) {
      ctx.filter = InstalledPublicationRowFilterFactory()(*ctx.db, table, ctx.publication_mask);
      if (ctx.filter == nullptr) {
        ok = false;
        break;
      }
    }
    TableUpload upload(ctx, table);
    ok = upload.Run() && r.WriteU8(kEndOfRows);
    ctx.filter.reset();
    if (!ok || ErrorPending()) break;
  }
  if (ok && !ErrorPending()) ok = r.BeginRecord(kUploadEndRecord) && r.WriteU64(0);
  ctx.filter.reset();
  return ok && RecordsOk(ctx);
}

bool FinalizeUploadedRows(SyncContext& ctx) { return WalkChangedRows(ctx, FinalizedState); }

bool ResetUploadMarks(SyncContext& ctx) { return WalkChangedRows(ctx, ResetState); }

}  // namespace zm::sync
