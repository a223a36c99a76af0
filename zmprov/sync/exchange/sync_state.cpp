#include "zmprov/sync/exchange/sync_state.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/catalog/serial_stream.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/txn/transaction.h"

namespace zm::sync {
namespace {

constexpr const char* kSyncStateEntry = "SyncState";
constexpr const char* kRestartStateEntry = "RestartState";
constexpr uint32_t kStartTag = 3;
constexpr size_t kCookieLimit = 4096;

// Tags of "SyncState".
enum SyncStateTag : uint32_t {
  kSqlcodeTag = 4,
  kParamLengthTag = 5,
  kParamsTag = 6,
  kSqlCountTag = 7,
  kStreamCodeTag = 8,
  kStreamSystemTag = 9,
  kStreamParmsTag = 10,
  kUploadOkTag = 11,
  kIgnoredRowsTag = 12,
  kAuthStatusTag = 13,
  kAuthValueTag = 14,
  kKeptTag = 15,
  kTimeMinutesTag = 16,
  kTimeMicrosTag = 17,
  kAuthMessageTag = 26,
};
// Counter tags in the order of SyncCounter; they are written in this order too.
constexpr std::array<uint32_t, kSyncCounterCount> kCounterTags = {18, 19, 20, 21, 22, 23,
                                                                  24, 27, 25, 28, 29};

// Tags of "RestartState".
enum RestartTag : uint32_t {
  kKeyLengthTag = 4,
  kKeyTag = 5,
  kSegmentTag = 6,
  kOffsetTag = 7,
  kMaskTag = 8,
  kPendingRecordTag = 9,
  kPendingSizeTag = 10,
  kPendingRowTag = 11,
  kLongValueIndexTag = 12,
  kLongValueCountTag = 13,
  kChunkLeftTag = 14,
  kTableTag = 15,
  kCapacityTag = 16,
  kRowSizeTag = 17,
  kCheckpointTag = 18,
  kTimeLowTag = 19,
  kTimeHighTag = 20,
  kRowsAppliedTag = 21,
  kRowsAnnouncedTag = 22,
  kCookieTag = 23,
};

// Reads each item wherever it stands: the stream itself only seeks forward, and the counters
// are not stored in tag order.
class ItemReader {
 public:
  explicit ItemReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  template <typename T>
  void Read(uint32_t tag, T& field) {
    ZMSerialStreamMemory stream;
    stream.OpenRead(bytes_);
    uint64_t value = 0;
    stream.Field(tag, sizeof(T) == 1 ? kItemByte : kItemInteger, &value, sizeof(T));
    field = static_cast<T>(value);
  }
  size_t Bytes(uint32_t tag, uint8_t* out, size_t n) {
    ZMSerialStreamMemory stream;
    stream.OpenRead(bytes_);
    return stream.Bytes(tag, out, n);
  }
  std::optional<std::string> String(uint32_t tag, size_t limit) {
    ZMSerialStreamMemory stream;
    stream.OpenRead(bytes_);
    return stream.ReadString(tag, limit);
  }

 private:
  std::vector<uint8_t> bytes_;
};

std::optional<std::vector<uint8_t>> EntryBytes(DatabaseObject& db, const char* name) {
  return CatalogEntryStream(db, name, kOwnerSys);
}

template <typename T>
void Put(ZMSerialStream& s, uint32_t tag, T value) {
  s.Field(tag, sizeof(T) == 1 ? kItemByte : kItemInteger, &value, sizeof(T));
}

}  // namespace

bool ReadSyncState(DatabaseObject& db, SyncStateRecord& out, std::string* message, size_t limit,
                   bool* truncated) {
  out = SyncStateRecord{};
  if (truncated != nullptr) *truncated = false;
  if (message != nullptr) message->clear();
  std::optional<std::vector<uint8_t>> bytes = EntryBytes(db, kSyncStateEntry);
  if (!bytes.has_value()) return false;
  ItemReader r(std::move(*bytes));
  r.Read(kSqlcodeTag, out.error.sqlcode);
  r.Read(kParamLengthTag, out.error.param_length);
  r.Bytes(kParamsTag, reinterpret_cast<uint8_t*>(out.error.params.data()), out.error.params.size());
  out.error.param_length =
      std::min<uint16_t>(out.error.param_length, static_cast<uint16_t>(out.error.params.size()));
  r.Read(kSqlCountTag, out.error.sql_count);
  r.Read(kStreamCodeTag, out.stream_error_code);
  r.Read(kStreamSystemTag, out.stream_error_system);
  r.Bytes(kStreamParmsTag, reinterpret_cast<uint8_t*>(out.stream_error_parms.data()),
          out.stream_error_parms.size());
  out.stream_error_parms.back() = '\0';
  r.Read(kUploadOkTag, out.upload_ok);
  r.Read(kIgnoredRowsTag, out.ignored_rows);
  r.Read(kAuthStatusTag, out.auth_status);
  r.Read(kAuthValueTag, out.auth_value);
  r.Read(kKeptTag, out.partial_download_kept);
  r.Read(kTimeMinutesTag, out.time.minutes);
  r.Read(kTimeMicrosTag, out.time.microseconds);
  for (size_t i = 0; i < kSyncCounterCount; ++i) r.Read(kCounterTags[i], out.counters[i]);
  if (message != nullptr && limit != 0) {
    std::optional<std::string> text = r.String(kAuthMessageTag, kAuthMessageLimit + 2);
    if (text.has_value()) {
      if (text->size() > limit - 1) {
        text->resize(limit - 1);
        if (truncated != nullptr) *truncated = true;
      }
      *message = std::move(*text);
    }
  }
  return true;
}

bool WriteSyncState(DatabaseObject& db, const SyncStateRecord& rec, const std::string* message) {
  ZMSerialStreamMemory s;
  s.OpenWrite();
  s.Marker(kStartTag);
  Put(s, kSqlcodeTag, rec.error.sqlcode);
  Put(s, kParamLengthTag, rec.error.param_length);
  s.WriteBlock(kParamsTag, reinterpret_cast<const uint8_t*>(rec.error.params.data()),
               rec.error.params.size());
  Put(s, kSqlCountTag, rec.error.sql_count);
  Put(s, kStreamCodeTag, static_cast<uint16_t>(rec.stream_error_code));
  Put(s, kStreamSystemTag, rec.stream_error_system);
  s.WriteBlock(kStreamParmsTag, reinterpret_cast<const uint8_t*>(rec.stream_error_parms.data()),
               rec.stream_error_parms.size());
  Put(s, kUploadOkTag, rec.upload_ok);
  Put(s, kIgnoredRowsTag, rec.ignored_rows);
  Put(s, kAuthStatusTag, rec.auth_status);
  Put(s, kAuthValueTag, rec.auth_value);
  Put(s, kKeptTag, rec.partial_download_kept);
  Put(s, kTimeMinutesTag, rec.time.minutes);
  Put(s, kTimeMicrosTag, rec.time.microseconds);
  for (size_t i = 0; i < kSyncCounterCount; ++i) Put(s, kCounterTags[i], rec.counters[i]);
  std::string kept;
  if (message != nullptr) kept = message->substr(0, kAuthMessageLimit);
  s.WriteString(kAuthMessageTag, &kept);
  s.End();
  return SaveCatalogEntryStream(db, kSyncStateEntry, kOwnerSys, s.Data());
}

bool ReadRestartState(DatabaseObject& db, RestartStateRecord& out) {
  out = RestartStateRecord{};
  std::optional<std::vector<uint8_t>> bytes = EntryBytes(db, kRestartStateEntry);
  if (!bytes.has_value()) return false;
  ItemReader r(std::move(*bytes));
  r.Read(kKeyLengthTag, out.key_length);
  r.Bytes(kKeyTag, out.key.data(), out.key.size());
  out.key_length = std::min<uint16_t>(out.key_length, kResumeKeySize);
  r.Read(kSegmentTag, out.segment);
  r.Read(kOffsetTag, out.offset);
  r.Read(kMaskTag, out.publication_mask);
  r.Read(kPendingRecordTag, out.pending_record);
  r.Read(kPendingSizeTag, out.pending_size);
  r.Read(kPendingRowTag, out.pending_row);
  r.Read(kLongValueIndexTag, out.long_value_index);
  r.Read(kLongValueCountTag, out.long_value_count);
  r.Read(kChunkLeftTag, out.chunk_left);
  r.Read(kTableTag, out.table_id);
  r.Read(kCapacityTag, out.buffer_capacity);
  r.Read(kRowSizeTag, out.row_size);
  r.Read(kCheckpointTag, out.checkpoint_store);
  r.Read(kTimeLowTag, out.download_time_low);
  r.Read(kTimeHighTag, out.download_time_high);
  r.Read(kRowsAppliedTag, out.rows_applied);
  r.Read(kRowsAnnouncedTag, out.rows_announced);
  out.cookie = r.String(kCookieTag, kCookieLimit);
  return true;
}

bool WriteRestartState(DatabaseObject& db, const RestartStateRecord& rec) {
  ZMSerialStreamMemory s;
  s.OpenWrite();
  s.Marker(kStartTag);
  Put(s, kKeyLengthTag, rec.key_length);
  s.WriteBlock(kKeyTag, rec.key.data(), std::min<size_t>(rec.key_length, kResumeKeySize));
  Put(s, kSegmentTag, rec.segment);
  Put(s, kOffsetTag, rec.offset);
  Put(s, kMaskTag, rec.publication_mask);
  Put(s, kPendingRecordTag, rec.pending_record);
  Put(s, kPendingSizeTag, rec.pending_size);
  Put(s, kPendingRowTag, rec.pending_row);
  Put(s, kLongValueIndexTag, rec.long_value_index);
  Put(s, kLongValueCountTag, rec.long_value_count);
  Put(s, kChunkLeftTag, rec.chunk_left);
  Put(s, kTableTag, rec.table_id);
  Put(s, kCapacityTag, rec.buffer_capacity);
  Put(s, kRowSizeTag, rec.row_size);
  Put(s, kCheckpointTag, rec.checkpoint_store);
  Put(s, kTimeLowTag, rec.download_time_low);
  Put(s, kTimeHighTag, rec.download_time_high);
  Put(s, kRowsAppliedTag, rec.rows_applied);
  Put(s, kRowsAnnouncedTag, rec.rows_announced);
  if (rec.cookie.has_value()) s.WriteString(kCookieTag, &*rec.cookie);
  s.End();
  return SaveCatalogEntryStream(db, kRestartStateEntry, kOwnerSys, s.Data());
}

bool CheckPartialDownload(DatabaseObject& db, bool clear, uint8_t* checkpoint_store) {
  RestartStateRecord restart;
  ReadRestartState(db, restart);
  const bool pending = restart.Pending();
  if (checkpoint_store != nullptr) *checkpoint_store = restart.checkpoint_store;
  if (clear && pending) {
    constexpr size_t kRewriteLimit = 1001;
    SyncStateRecord state;
    std::string message;
    bool truncated = false;
    if (ReadSyncState(db, state, &message, kRewriteLimit, &truncated)) {
      state.partial_download_kept = 0;
      WriteSyncState(db, state, truncated ? nullptr : &message);
    }
    restart.key_length = 0;
    restart.offset = 0;
    WriteRestartState(db, restart);
  }
  return pending;
}

void SaveSyncResult(DatabaseObject& db, const SQLCA& sqlca, const SyncResultToSave& result) {
  SyncStateRecord state;
  CopySqlcaToErrorRecord(state.error, sqlca);
  if (result.info != nullptr) {
    const SyncInfoRecord& info = *result.info;
    state.stream_error_code = info.stream_error_code;
    state.stream_error_system = info.stream_error_system;
    std::memcpy(state.stream_error_parms.data(), info.stream_error_parms,
                state.stream_error_parms.size());
    state.stream_error_parms.back() = '\0';
    state.upload_ok = info.upload_ok;
    state.ignored_rows = info.ignored_rows;
    state.auth_status = info.auth_status;
    state.auth_value = info.auth_value;
    state.partial_download_kept = info.partial_download_kept;
  }
  if (result.counters != nullptr) state.counters = *result.counters;
  CurrentTimestamp(state.time);

  SaveAndClearError();
  std::string message = result.auth_message != nullptr ? *result.auth_message : std::string();
  if (result.resume == nullptr) {
    // A request that failed before it restored or rolled back a kept partial download leaves
    // that download resumable: its resume position, its kept flag and the result fields a
    // continued download starts from stay as stored.
    SyncStateRecord stored;
    std::string stored_message;
    if (CheckPartialDownload(db, false) && ReadSyncState(db, stored, &stored_message)) {
      state.upload_ok = stored.upload_ok;
      state.ignored_rows = stored.ignored_rows;
      state.auth_status = stored.auth_status;
      state.auth_value = stored.auth_value;
      state.partial_download_kept = stored.partial_download_kept;
      state.counters = stored.counters;
      message = stored_message;
    }
    WriteSyncState(db, state, &message);
  } else {
    WriteSyncState(db, state, &message);
    WriteRestartState(db, *result.resume);
  }
  db.sync_pending = result.upload_pending;
  if (!ErrorPending()) {
    db.Storage().WriteStateWord(kUploadPendingWord, result.upload_pending ? 1 : 0);
    db.Storage().SetStateByte(kStateOpen);
    EndStatementChanges(db);
    CommitChangedRowsAndFlush(db);
  }
  RestoreSavedError();
}

}  // namespace zm::sync
