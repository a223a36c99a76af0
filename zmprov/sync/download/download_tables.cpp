/*
 * Decodes the server's download data and applies it row by row. The data carries operation bytes
 * but no table ids, so the tables are walked in the order ParticipatingTables gives, each read
 * until its end byte. New rows are stored in the internal connection's slot and the rows they
 * replace are only marked, which lets FinishDownload settle or undo the whole download. The
 * position is saved in ctx.resume before each operation and each piece of a long value; a download
 * cut by a communication failure can continue there, first completing the row whose long values
 * were cut.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/cursor/cursor_flags.h"
#include "zmprov/engine/cursor/table_cursor.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/index/index_tree.h"
#include "zmprov/engine/longvalue/long_value_chain.h"
#include "zmprov/engine/rows/row_directory.h"
#include "zmprov/engine/rows/row_state.h"
#include "zmprov/engine/spatial/point.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/sync/download/download_phase.h"
#include "zmprov/sync/exchange/upload_records.h"
#include "zmprov/sync/stream/stream_failure.h"

namespace zm::sync {
namespace {

// Row operations of the download data.
enum DownloadOperation : uint8_t {
  kTableEnd = 0,
  kUpsertRow = 1,
  kDeleteRow = 2,
  kRowSize = 4,
  kServerErrorEntry = 5,
  kTruncateTable = 10,
};

// The code the engine also uses for equal foreign-key values: here a downloaded key that rows
// of another connection, or changes not uploaded yet, hold.
constexpr SqlCode kRowHeldByOther = SqlCode::kDuplicateForeignKeyValues;
constexpr size_t kServerTextLimit = 80;
constexpr size_t kKeyTextLimit = 127;
constexpr size_t kLongValuePiece = 4096;
constexpr uint32_t kMaxRowSize = 65535;

// Returns false in every case so that callers can return it directly. An error the stream already
// holds is kept, so a lost connection is reported as that and not as bad data, and a pending SQL
// error is not replaced.
bool Framing(SyncContext& ctx) {
  StreamErrorInfo& error = ctx.records->Error();
  if (!error.HasError()) error.Set(StreamCode::kFraming);
  if (!ErrorPending()) RaiseStreamFailure(error);
  return false;
}

// The server's row sizes are taken at most at the largest row a table can hold.
uint16_t ClampRowSize(uint64_t size) {
  // Clamping before the cast keeps a large size large: 70000 gives 65535, where the bare cast
  // would give 4464.
  return static_cast<uint16_t>(std::min<uint64_t>(size, kMaxRowSize));
}

void SaveResumePosition(SyncContext& ctx, uint16_t table) {
  RestartStateRecord& r = ctx.resume;
  uint32_t segment = 0;
  uint32_t offset = 0;
  // Bytes still held in the buffer have left the stream but are not applied yet; passing their
  // count lets the restart point fall on the next unapplied byte.
  ctx.records->GetRestartPoint(static_cast<uint32_t>(ctx.download.Held()), segment, offset);
  r.table_id = table;
  r.segment = segment;
  r.offset = static_cast<uint16_t>(offset);
  r.buffer_capacity = ClampRowSize(ctx.download.Capacity());
  r.row_size = ctx.row_size;
  r.rows_applied = ctx.rows_applied;
}

void KeepAliveFromBuffer(void* context) {
  auto* ctx = static_cast<SyncContext*>(context);
  ctx->records->KeepAlive();
}

// The key values of a row as text, comma-separated, for -839.
std::string KeyText(TableDefinition& table, const RowBuffer& row) {
  std::string text;
  if (table.indexes.empty()) return text;
  for (uint16_t column : table.indexes[0].key_columns) {
    // Key column entries carry other bits beside the column number, which the mask removes.
    const uint16_t n = static_cast<uint16_t>(column & kKeyColumnMask);
    if (!text.empty()) text += ",";
    if (row.IsColumnNull(n)) {
      text += "NULL";
    } else {
      text += row.Column(n).NewText();
      // An error from making the text is dropped, because the caller is about to report the held
      // row. A key of 7 and null reads 7,NULL.
      DiscardPendingError();
    }
    if (text.size() >= kKeyTextLimit) break;
  }
  return text.substr(0, kKeyTextLimit);
}

// Downloaded point values must be sound and of the column's reference system.
bool PointsValid(TableDefinition& table, const RowBuffer& row) {
  for (size_t n = 0; n < table.columns.size(); ++n) {
    const ColumnDefinition& c = table.columns[n];
    if (c.Type() != SqlType::kGeometry || row.IsColumnNull(n)) continue;
    const uint8_t* value = row.ColumnAddress(n);
    // For a geometry column, width holds the required reference system id, and kAnySrid turns that
    // check off.
    if (!WkbPointIsValid(value) ||
        (c.width != kAnySrid && PointSrid(value) != static_cast<int32_t>(c.width))) {
      SetError(SqlCode::kInvalidSpatialPoint);
      return false;
    }
  }
  return true;
}

// Where one downloaded key stands among the table's rows.
struct Existing {
  uint32_t remembered = 0;
  // True only when the remembered row is current. False with a nonzero id means an older version
  // with the same key, which an upsert counts as an insert and a delete as missing.
  bool live = false;
  // Set when the search ended in an error; callers then give up without looking at the other two
  // fields.
  bool failed = false;
};

// The rows of one table while its part of the download is applied.
class TableDownload {
 public:
  TableDownload(SyncContext& ctx, TableDefinition& table) : ctx_(ctx), table_(table) {}

  bool Run();
  bool FinishPendingRow();

 private:
  bool Apply(uint8_t operation);
  bool Truncate();
  Existing FindExisting(const RowBuffer& row);
  bool Duplicate();
  uint32_t Store(const uint8_t* packed, size_t size, size_t long_count);
  bool Index(uint32_t row);
  bool LongValues(uint32_t record, uint16_t first, uint16_t count, uint16_t chunk_left);
  bool LongValue(uint8_t* reference, bool fresh, uint16_t index, uint16_t count, uint32_t record,
                 uint16_t& chunk_left);
  bool WriteReference(uint32_t record, uint16_t index, uint16_t count, const uint8_t* reference);
  void KeepPendingRow(uint32_t record, uint32_t row, uint16_t size, uint16_t index, uint16_t count,
                      uint16_t chunk_left);
  // Tests the same setting and codes as FinishDownload. If the two differed, a half-received row
  // could be left behind with no download to resume, or be removed while the resume position still
  // points into it.
  bool KeepsPartial() const {
    if (ctx_.info->keep_partial_download == 0 || !ErrorPending()) return false;
    const SqlCode code = PendingErrorCode();
    return code == SqlCode::kCommunicationsError || code == SqlCode::kInterrupted;
  }
  bool Error() const { return ErrorPending() || ctx_.records->Error().HasError(); }

  SyncContext& ctx_;
  TableDefinition& table_;
};

bool TableDownload::Run() {
  DownloadBuffer& d = ctx_.download;
  while (!ErrorPending()) {
    // Saved ahead of the operation byte, so a cut inside a row resumes at that byte and the row is
    // read again in full. Only a row that is already stored and waiting for long values resumes
    // deeper, at the position LongValue saves.
    SaveResumePosition(ctx_, table_.table_id);
    uint8_t operation = 0;
    if (!d.Read(&operation, 1)) break;
    switch (operation) {
      case kTableEnd:
        ctx_.resume.rows_applied = ctx_.rows_applied;
        return !ErrorPending();
      case kUpsertRow:
      case kDeleteRow:
        if (!Apply(operation)) return false;
        break;
      case kRowSize: {
        uint32_t n = 0;
        if (!d.ReadU32(n)) return false;
        // Widened to 64 bits before 1 is added, so that 4294967295 is clamped to 65535 instead of
        // wrapping to 0.
        ctx_.row_size = ClampRowSize(uint64_t{n} + 1);
        d.Want(std::max<size_t>(ctx_.row_size, ctx_.min_download_buffer));
        break;
      }
      case kServerErrorEntry: {
        uint16_t code = 0;
        uint16_t n = 0;
        if (!d.ReadU16(code) || !d.ReadU16(n)) return false;
        std::array<uint8_t, kServerTextLimit> text{};
        // Text past the limit is still consumed: with n of 200, 80 bytes are kept and 120 skipped.
        const size_t keep = std::min<size_t>(n, text.size());
        if (!d.Read(text.data(), keep) || !d.Skip(n - keep)) return false;
        const std::string parameter = "[" + std::to_string(code) + "] " +
                                      std::string(reinterpret_cast<const char*>(text.data()), keep);
        SetErrorStr(SqlCode::kServerError, parameter.c_str());
        return false;
      }
      case kTruncateTable:
        if (!Truncate()) return false;
        break;
      default:
        // The entries carry no common length, so after an unknown byte the next operation cannot
        // be found.
        return Framing(ctx_);
    }
  }
  ctx_.resume.rows_applied = ctx_.rows_applied;
  return false;
}

bool TableDownload::Truncate() {
  // The entries are copied first, so that the state changes below do not happen in the middle of
  // the directory walk.
  std::vector<RowEntry> rows;
  RowDirectory directory = table_.Directory();
  ForEachDirectoryEntry(directory, false, [&](const RowEntry& e) {
    rows.push_back(e);
    return true;
  });
  for (const RowEntry& e : rows) {
    const uint8_t slot = SlotOfWord(e.word);
    const uint16_t state = StateOfWord(e.word);
    if (ChangeField(state) != kChangeCurrent) continue;
    // Rows of another connection's open transaction stay theirs.
    if (slot < kInternalSlot) {
      RowBuffer row(table_.layout);
      if (table_.FetchRow(e.row, row, table_.layout.columns.size())) {
        SetErrorWithParams(kRowHeldByOther, "ss",
                           {table_.name.c_str(), KeyText(table_, row).c_str()});
      }
      // Rows marked before this one stay marked; this error is not one that keeps a partial
      // download, so FinishDownload undoes them.
      return false;
    }
    ++ctx_.counters[kTruncateDeletesReceived];
    // The row is only marked as replaced and moved to the internal slot. Its record is not freed
    // here, so an undo has the old contents to go back to.
    table_.SetRowState(e.row, kInternalSlot, WithChangeField(state, kChangeReplaced));
    NotifyCursorsRowMoved(*ctx_.db, table_.table_id, e.row, 0, kRowNoticeDeleted);
    ctx_.records->KeepAlive();
    if (ErrorPending()) return false;
  }
  return true;
}

bool TableDownload::Duplicate() {
  // With duplicates allowed the code is still set, but true lets the caller go on with the later
  // row; otherwise false stops the download.
  if (ctx_.settings.allow_download_dup_rows != 0) {
    SetErrorStr(SqlCode::kDuplicateDownloadRow, table_.name.c_str());
    return true;
  }
  SetErrorStr(SqlCode::kPrimaryKeyNotUnique, table_.name.c_str());
  return false;
}

Existing TableDownload::FindExisting(const RowBuffer& row) {
  Existing found;
  // Without a primary index nothing can match: an upsert is then an insert, and a delete counts as
  // missing.
  if (table_.indexes.empty() || table_.indexes[0].tree == nullptr) return found;
  IndexDefinition& primary = table_.indexes[0];
  IndexTree& tree = *primary.tree;
  const size_t columns = primary.key_columns.size();
  // The scan is given its own copy, so that row keeps the downloaded values for the error text.
  RowBuffer key(table_.layout);
  key.CopyFrom(row.Image());
  SearchKey search;
  tree.MakeSearchKey(key, columns, 0, search);
  IndexCursor cursor(tree);
  cursor.SeekKey(search, false);
  // Several index entries can carry one key, as replaced versions may stand beside the current
  // one. An older version is remembered while the walk goes on looking for a current row: with row
  // 5 replaced and row 9 current, 5 is remembered first, then 9 takes its place and ends the walk.
  while (const uint32_t candidate =
             cursor.StepAndRead(IndexCursor::Direction::kForward, columns, key, true)) {
    bool exists = false;
    const uint16_t word = table_.RowWord(candidate, exists);
    if (!exists) continue;
    const uint8_t slot = SlotOfWord(word);
    const uint16_t state = StateOfWord(word);
    // Rows of another connection's open transaction, and committed changes not uploaded yet,
    // are not the download's to overwrite.
    if (TestRowOwner(slot, state)) {
      SetErrorWithParams(kRowHeldByOther, "ss",
                         {table_.name.c_str(), KeyText(table_, row).c_str()});
      found.failed = true;
      return found;
    }
    const uint16_t change = ChangeField(state);
    // A deletion that is not to be uploaded and has a zero sync field is no match, so it neither
    // blocks the key nor counts as a duplicate.
    if (SyncField(state) == 0 && change == kChangeDeletedNoUpload) continue;
    if (change == kChangeCurrent) {
      // A current row in the internal slot was put there by the download itself, so the same key
      // has arrived twice.
      if (slot == kInternalSlot && !Duplicate()) {
        found.failed = true;
        return found;
      }
      found.remembered = candidate;
      found.live = true;
      return found;
    }
    if (found.remembered != 0 && !Duplicate()) {
      found.failed = true;
      return found;
    }
    found.remembered = candidate;
  }
  // The step gives 0 at the end of the matches and may also do so on an error; the pending error
  // tells the two apart.
  found.failed = ErrorPending();
  return found;
}

bool TableDownload::Apply(uint8_t operation) {
  ctx_.Notify(SyncState::kDownloadRow, table_.table_id);
  if (ErrorPending()) return false;
  DownloadBuffer& d = ctx_.download;
  const uint8_t* data = nullptr;
  size_t held = 0;
  // data points into the download buffer, whose contents may move at the next read or skip, so it
  // is used only before d.Skip below.
  if (!d.Peek(data, ctx_.row_size, held)) return Framing(ctx_);
  const size_t window = std::min<size_t>(held, ctx_.row_size);
  RowBuffer row(table_.layout);
  // A delete carries just the primary key columns, an upsert the whole row; this is the column
  // count Unpack gets for a delete.
  const size_t key_columns = table_.indexes.empty() ? 0 : table_.indexes[0].key_columns.size();
  size_t consumed = 0;
  size_t long_count = 0;
  // Every field is checked against the bytes held while it is unpacked.
  if (!row.Unpack({data, window}, operation == kDeleteRow ? key_columns : table_.columns.size(),
                  false, consumed, long_count)) {
    return Framing(ctx_);
  }
  if (operation == kUpsertRow && table_.spatial_columns != 0 && !PointsValid(table_, row)) {
    return false;
  }
  const Existing existing = FindExisting(row);
  if (existing.failed) return false;
  DatabaseObject& db = *ctx_.db;
  if (operation == kDeleteRow) {
    // A delete whose row is not there is counted and is no failure, so the download goes on.
    if (existing.live) {
      ++ctx_.counters[kDeletesReceived];
      bool exists = false;
      const uint16_t state = StateOfWord(table_.RowWord(existing.remembered, exists));
      table_.SetRowState(existing.remembered, kInternalSlot,
                         WithChangeField(state, kChangeReplaced));
      NotifyCursorsRowMoved(db, table_.table_id, existing.remembered, 0, kRowNoticeDeleted);
    } else {
      ++ctx_.counters[kMissingDeletesReceived];
    }
    if (!d.Skip(consumed)) return false;
  } else {
    // An identical row is left as it is, which saves a new record and index entries. Tables with
    // long columns do not take this path: their long values follow the packed row in the data, and
    // skipping only the consumed bytes would leave them to be read as operations.
    if (!table_.layout.HasLongColumns() && existing.live &&
        StoredRowMatches(table_, {data, consumed}, existing.remembered)) {
      ++ctx_.counters[kEqualRowsReceived];
      if (!d.Skip(consumed)) return false;
    } else {
      ++ctx_.counters[existing.live ? kUpdatesReceived : kInsertsReceived];
      // The old version stops being current before Store adds the new row, so the key does not
      // have two current rows at once.
      if (existing.remembered != 0) {
        bool exists = false;
        const uint16_t state = StateOfWord(table_.RowWord(existing.remembered, exists));
        table_.SetRowState(existing.remembered, kInternalSlot,
                           WithChangeField(state, kChangeReplacedByDownload));
      }
      // The packed bytes are copied before the buffer moves on.
      std::vector<uint8_t> packed(data, data + consumed);
      if (!d.Skip(consumed)) return false;
      const uint32_t stored = Store(packed.data(), packed.size(), long_count);
      // Waits until Store returns, because cursors on the old row need the new row's id; an id of
      // 0 goes with the notice that the row is gone.
      if (existing.remembered != 0) {
        NotifyCursorsRowMoved(db, table_.table_id, existing.remembered, stored,
                              stored != 0 ? kRowNoticeMoved : kRowNoticeDeleted);
      }
      if (stored == 0) return false;
    }
  }
  ++ctx_.rows_applied;
  if (ctx_.settings.checkpoint_store != 0 && db.Storage().CheckpointAdvised()) {
    if (!db.Storage().Checkpoint()) return false;
    ctx_.records->KeepAlive();
  }
  return !ErrorPending();
}

uint32_t TableDownload::Store(const uint8_t* packed, size_t size, size_t long_count) {
  DatabaseStorage& storage = ctx_.db->Storage();
  // For a table with long columns the record is the packed bytes, then one reference per long
  // value, then a final byte with their count.
  const size_t total = RowSizeWithLongRefs(table_.layout, size, long_count);
  RecordPin pin;
  const uint32_t record =
      storage.AllocateRecord(table_.RowObject(), static_cast<uint32_t>(total), pin);
  if (record == 0) return 0;
  auto* bytes = reinterpret_cast<uint8_t*>(pin.data);
  std::memcpy(bytes, packed, size);
  // A zero reference means nothing has arrived: LongValues tests for it to choose between creating
  // a value and appending to one.
  std::memset(bytes + size, 0, total - size);
  if (table_.layout.HasLongColumns()) bytes[total - 1] = static_cast<uint8_t>(long_count);
  storage.ReleaseRecord(pin);
  // The row gets its directory entry before its long values arrive, so that a cut download has a
  // row id to resume. It enters the indexes only once it is complete, which is why the undo has to
  // know about an unindexed row.
  const uint32_t row = table_.Directory().AddEntry(record, kInternalSlot, kDownloadedRowState);
  if (row == 0) {
    storage.FreeRecord(record);
    return 0;
  }
  if (table_.layout.HasLongColumns()) {
    const auto count = static_cast<uint16_t>(long_count);
    if (!LongValues(record, 0, count, 0)) {
      if (KeepsPartial()) {
        // LongValue has left the index of the cut value and the bytes still due in its chunk in
        // ctx_.resume, so they are taken from there.
        KeepPendingRow(record, row, static_cast<uint16_t>(total), ctx_.resume.long_value_index,
                       count, ctx_.resume.chunk_left);
      } else {
        // The row has not reached the indexes, so dropping its directory entry and record is
        // enough. The error is set aside meanwhile and stays the one reported.
        SaveAndClearError();
        table_.Directory().Remove(row);
        table_.FreeRowRecord(record);
        RestoreSavedError();
      }
      return 0;
    }
  }
  return Index(row) ? row : 0;
}

void TableDownload::KeepPendingRow(uint32_t record, uint32_t row, uint16_t size, uint16_t index,
                                   uint16_t count, uint16_t chunk_left) {
  RestartStateRecord& r = ctx_.resume;
  r.pending_record = record;
  r.pending_size = size;
  r.pending_row = row;
  r.long_value_index = index;
  r.long_value_count = count;
  r.chunk_left = chunk_left;
}

bool TableDownload::Index(uint32_t row) {
  RowBuffer buffer(table_.layout);
  // Read back from storage, since the long value references were written there after the row was
  // unpacked.
  if (!table_.FetchRow(row, buffer, table_.layout.columns.size())) return false;
  if (!table_.InsertRowIntoIndexes(row, buffer, false)) return false;
  for (size_t n = 0; n < table_.columns.size(); ++n) {
    const ColumnDefinition& c = table_.columns[n];
    if (buffer.IsColumnNull(n)) continue;
    // The database is told of downloaded auto-increment values so that its own numbering can take
    // them into account.
    if (c.default_kind == DefaultKind::kAutoIncrement) {
      ctx_.db->NoteAutoIncrementValue(static_cast<uint64_t>(buffer.Column(n).GetBigInt()),
                                      table_.table_id);
    } else if (c.default_kind == DefaultKind::kGlobalAutoIncrement) {
      ctx_.db->NoteGlobalAutoIncrementValue(static_cast<uint64_t>(buffer.Column(n).GetBigInt()),
                                            table_.table_id);
    }
  }
  return !ErrorPending();
}

bool TableDownload::WriteReference(uint32_t record, uint16_t index, uint16_t count,
                                   const uint8_t* reference) {
  DatabaseStorage& storage = ctx_.db->Storage();
  RecordPin pin;
  auto* bytes = reinterpret_cast<uint8_t*>(storage.GetRecord(record, true, pin));
  if (bytes == nullptr) return false;
  const size_t list = size_t{count} * kLongRefSize + 1;
  // The references sit at the record's end, before the count byte. With count 2 the list is two
  // references and 1 byte, so index 1 starts kLongRefSize + 1 bytes from the end. A list longer
  // than the record would make the unsigned subtraction below wrap, so it is refused first.
  if (list > pin.length) {
    storage.ReleaseRecord(pin);
    return Framing(ctx_);
  }
  std::memcpy(bytes + pin.length - list + size_t{index} * kLongRefSize, reference, kLongRefSize);
  storage.ReleaseRecord(pin);
  return true;
}

bool TableDownload::LongValues(uint32_t record, uint16_t first, uint16_t count,
                               uint16_t chunk_left) {
  DatabaseStorage& storage = ctx_.db->Storage();
  for (uint16_t index = first; index < count; ++index) {
    // A value begun before a cut is appended to; the references of a new row are zero.
    std::array<uint8_t, kLongRefSize> reference{};
    RecordPin pin;
    const auto* bytes = reinterpret_cast<const uint8_t*>(storage.GetRecord(record, false, pin));
    if (bytes == nullptr) return false;
    const size_t list = size_t{count} * kLongRefSize + 1;
    if (list <= pin.length) {
      std::memcpy(reference.data(), bytes + pin.length - list + size_t{index} * kLongRefSize,
                  kLongRefSize);
    }
    storage.ReleaseRecord(pin);
    const bool fresh = LongRefFirst(reference.data()) == 0;
    // Only the first value can resume inside a chunk. With first 1, count 3 and chunk_left 500,
    // value 1 begins with 500 bytes still to read and value 2 begins at a length field.
    uint16_t left = index == first ? chunk_left : 0;
    if (!LongValue(reference.data(), fresh, index, count, record, left)) return false;
  }
  return true;
}

bool TableDownload::LongValue(uint8_t* reference, bool fresh, uint16_t index, uint16_t count,
                              uint32_t record, uint16_t& chunk_left) {
  DownloadBuffer& d = ctx_.download;
  LongValueChain chain(ctx_.db->Storage());
  if (fresh ? !chain.Create(kNoLongValueCursor, reference, table_.table_id)
            : !(chain.Open(reference, table_.table_id) && chain.OpenAppend())) {
    return false;
  }
  std::array<uint8_t, kLongValuePiece> piece{};
  bool ok = true;
  for (;;) {
    // Saved on each pass before the read that may be cut, so that segment, offset, value index and
    // chunk_left describe the same point in the data.
    SaveResumePosition(ctx_, table_.table_id);
    ctx_.resume.long_value_index = index;
    ctx_.resume.long_value_count = count;
    ctx_.resume.chunk_left = chunk_left;
    // No page stays pinned while the network may be waited for.
    chain.Unpin();
    // A value is a run of chunks, each with a 16-bit length in front, ended by a length of 0. A
    // chunk of 5000 bytes is written as 4096 and 904, then the next length is read.
    if (chunk_left == 0) {
      ok = d.ReadU16(chunk_left);
      if (!ok || chunk_left == 0) break;
      continue;
    }
    const size_t n = std::min<size_t>(chunk_left, piece.size());
    ok = d.Read(piece.data(), n);
    if (!ok) break;
    ok = chain.Repin() && chain.Write(piece.data(), n) == n;
    if (!ok) break;
    // Lowered only after the write succeeded, so a cut read leaves the count that matches the
    // saved position.
    chunk_left = static_cast<uint16_t>(chunk_left - n);
  }
  chain.Finish();
  // The reference goes back into the row after every value, finished or cut, so that a resume
  // appends to what arrived.
  ctx_.resume.chunk_left = chunk_left;
  const bool written = WriteReference(record, index, count, reference);
  return ok && written && !Error();
}

bool TableDownload::FinishPendingRow() {
  RestartStateRecord& r = ctx_.resume;
  if (r.pending_record == 0) return true;
  const uint32_t row = r.pending_row;
  // The record is about to change, so a cached copy of the row would go stale.
  ctx_.db->row_cache.Remove(table_.table_id, row);
  const uint32_t record = r.pending_record;
  // Copied out first, because r refers to ctx_.resume and LongValue overwrites fields there while
  // it runs.
  const uint16_t count = r.long_value_count;
  const uint16_t size = r.pending_size;
  if (!LongValues(record, r.long_value_index, count, r.chunk_left)) {
    if (KeepsPartial()) {
      KeepPendingRow(record, row, size, r.long_value_index, count, r.chunk_left);
    }
    // When the download is not kept, the pending fields stay set, so FinishDownload can name this
    // row to the undo as unindexed.
    return false;
  }
  // The long values are whole now; zeros keep a later cut from treating the row as pending again.
  KeepPendingRow(0, 0, 0, 0, 0, 0);
  return Index(row);
}

}  // namespace

bool DownloadTables(SyncContext& ctx) {
  RecordStream& records = *ctx.records;
  DownloadBuffer& d = ctx.download;
  d.Init(&records, &ctx.bytes_received, KeepAliveFromBuffer, &ctx);
  ctx.sync_table_index = 0;
  const std::vector<uint16_t> tables = ParticipatingTables(ctx);
  size_t first = 0;
  RestartStateRecord& r = ctx.resume;
  // With an offset of 0 there is no position to go back to, so the header is read as in a new
  // download.
  const bool resuming = ctx.continuing && r.offset != 0;
  if (resuming) {
    const auto at = std::find(tables.begin(), tables.end(), r.table_id);
    // The data that follows belongs to the saved table; if that table no longer takes part, the
    // bytes cannot be matched to one.
    if (at == tables.end()) return Framing(ctx);
    first = static_cast<size_t>(at - tables.begin());
    ctx.sync_table_index = static_cast<uint16_t>(first);
    records.SetRestartBase(r.offset);
    // The header is not read again on a resume, so the row size comes from the saved state.
    ctx.row_size = r.row_size;
    d.Want(std::max<size_t>(r.buffer_capacity, ctx.min_download_buffer));
  } else {
    uint32_t time_low = 0;
    uint32_t time_high = 0;
    uint32_t row_size = 0;
    uint64_t announced = 0;
    if (!records.ReadU32(time_low) || !records.ReadU32(time_high) || !records.ReadU32(row_size) ||
        !records.ReadU64(announced)) {
      return Framing(ctx);
    }
    r.download_time_low = time_low;
    r.download_time_high = time_high;
    ctx.rows_announced = static_cast<uint32_t>(announced);
    r.rows_announced = ctx.rows_announced;
    ctx.row_size = ClampRowSize(row_size);
    ctx.continuing = false;
  }
  d.Want(std::max<size_t>(ctx.row_size, ctx.min_download_buffer));
  if (!d.Grow()) return false;
  bool ok = true;
  for (size_t i = first; i < tables.size() && ok; ++i) {
    TableDefinition& table = *ctx.db->tables[tables[i]];
    // Counts from 1: resuming at index 2 of the list sets it to 2 above and to 3 here.
    ++ctx.sync_table_index;
    ctx.Notify(SyncState::kDownloadTable, table.table_id);
    if (ErrorPending()) return false;
    TableDownload download(ctx, table);
    if (ctx.continuing && i == first) {
      // The rest of the cut row's long values comes ahead of the next operation byte, so it must
      // be read before Run.
      ok = download.FinishPendingRow();
      ctx.continuing = false;
    }
    ok = ok && download.Run();
  }
  if (!d.Finish(!ok || ErrorPending())) return false;
  if (!ok || ErrorPending()) return false;
  // Nothing is left to resume. With key_length at 0, a later error makes FinishDownload undo the
  // rows instead of keeping them.
  r.segment = 0;
  r.offset = 0;
  r.key_length = 0;
  return true;
}

}  // namespace zm::sync
