/*
 * Drives the reply half of a synchronization and decides what becomes of the downloaded rows. The
 * reply loop runs until the request's end record or an error, while the row data is applied by the
 * reader that PrepareDownload installs, so that call must come before the loop. FinishDownload
 * then commits the rows, undoes them, or keeps them with a resume position in ctx.resume. A kept
 * download is later taken up again through RestoreRestartState or dropped through
 * RollbackPartialDownload.
 */
#include "zmprov/sync/download/download_phase.h"

#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/sync/download/downloaded_rows.h"
#include "zmprov/sync/exchange/sync_records.h"
#include "zmprov/sync/exchange/upload_phase.h"
#include "zmprov/sync/exchange/upload_tables.h"

namespace zm::sync {
namespace {

bool CommunicationFailure(SqlCode code) {
  return code == SqlCode::kCommunicationsError || code == SqlCode::kInterrupted;
}

void KeepAliveOf(void* context) { static_cast<SyncContext*>(context)->records->KeepAlive(); }

// A row whose long values were cut is in the directory but not yet in the indexes, so the undo
// must be told which one it is. With no such row the result is an empty UnindexedRow.
UnindexedRow UnindexedOf(const RestartStateRecord& r) {
  return r.pending_record != 0 ? UnindexedRow{r.table_id, r.pending_row} : UnindexedRow{};
}

void ClearPendingRow(RestartStateRecord& r) {
  r.pending_record = 0;
  r.pending_size = 0;
  r.pending_row = 0;
  r.long_value_index = 0;
  r.long_value_count = 0;
  r.chunk_left = 0;
}

// Clean-up that must run whatever error is pending; the first error stays the one reported.
template <typename Step>
void WithErrorAside(Step step) {
  SaveAndClearError();
  step();
  RestoreSavedError();
}

void AfterServerError(SyncContext& ctx) {
  DatabaseObject& db = *ctx.db;
  const bool ping = ctx.info->ping != 0;
  WithErrorAside([&] {
    // A server error that arrives in the commit record still advances the sequence ids; elsewhere
    // the current id is dropped, except for a ping.
    if (ctx.records->RecordId() == kCommitId) {
      AdvanceSequenceIds(db);
    } else if (!ping) {
      RemoveCurrentSequenceId(db);
    }
    // A ping never uploaded anything: the marks of an earlier upload of unknown outcome stay.
    if (!ping && db.sync_pending) {
      ResetUploadMarks(ctx);
      db.sync_pending = false;
    }
  });
}

}  // namespace

void PrepareDownload(SyncContext& ctx) {
  ctx.download_data = DownloadTables;
  // No keep-alive callback is given yet: DownloadTables runs Init again with one before it reads
  // rows.
  ctx.download.Init(ctx.records, &ctx.bytes_received, nullptr, nullptr);
}

bool DownloadPhase(SyncContext& ctx) {
  ctx.Notify(SyncState::kDownloadBegins);
  const auto read = ctx.read_reply ? ctx.read_reply : ReadReplyRecord;
  const SyncInfoRecord& info = *ctx.info;
  while (!ErrorPending()) {
    ctx.last_reply_type = 0;
    const bool ok = read(ctx);
    const uint16_t type = ctx.last_reply_type;
    // Comes before the check of ok, so the sequence ids and upload marks are handled even when the
    // failed read ends the loop.
    if (type == kServerErrorReply) AfterServerError(ctx);
    if (!ok) break;
    if (info.download_only != 0 && (type == kAuthReply || type == kAuthMessageReply)) {
      AdvanceSequenceIds(*ctx.db);
    }
    if (type == kSchemaRequestReply) {
      ResendSchema(ctx);
    } else if (ctx.records->RecordId() == kRequestEndId) {
      break;
    }
  }
  if (info.upload_only != 0) {
    SaveSyncResult(ctx);
  } else {
    FinishDownload(ctx);
  }
  WithErrorAside([&] { ProcessPendingRowList(*ctx.db); });
  return !ErrorPending();
}

bool FinishDownload(SyncContext& ctx) {
  DatabaseObject& db = *ctx.db;
  SyncInfoRecord& info = *ctx.info;
  RestartStateRecord& r = ctx.resume;
  ctx.in_row_walk = true;
  const WalkPulse pulse{KeepAliveOf, &ctx};
  if (!ErrorPending()) {
    ctx.Notify(SyncState::kCommitting);
    if (!ErrorPending()) CheckDownloadedRows(db, pulse);
  }
  info.partial_download_kept = 0;
  const bool checkpoint_each = ctx.settings.checkpoint_store != 0;
  if (ErrorPending()) {
    // key_length is 0 once DownloadTables has read everything, so an error raised while committing
    // leads to the undo and not to a kept download.
    if (info.keep_partial_download != 0 && CommunicationFailure(PendingErrorCode()) &&
        r.key_length != 0) {
      info.partial_download_kept = 1;
      r.publication_mask = ctx.publication_mask;
      r.checkpoint_store = ctx.settings.checkpoint_store;
      if (ctx.relay_cookies) r.cookie = ctx.relay_cookies();
      if (info.send_download_ack != 0) SaveSyncResult(ctx);
      ctx.in_row_walk = false;
      // An interrupted download returns true although its error stays pending; only
      // kCommunicationsError gives false.
      return PendingErrorCode() != SqlCode::kCommunicationsError;
    }
    WithErrorAside([&] {
      ctx.Notify(SyncState::kRollingBack);
      // Notify may leave an error of its own; it is dropped so that the undo starts with none
      // pending.
      DiscardPendingError();
      UndoDownloadedRows(db, checkpoint_each, UnindexedOf(r), pulse);
    });
    r.key_length = 0;
    r.offset = 0;
    ClearPendingRow(r);
  } else {
    r.key_length = 0;
    r.offset = 0;
    ClearPendingRow(r);
    if (r.download_time_low != 0 || r.download_time_high != 0) {
      StoredTimestamp time;
      time.minutes = r.download_time_low;
      time.microseconds = r.download_time_high;
      db.SetLastDownloadTime(ctx.publication_mask, time);
    }
    // A crash from here on completes the commit at the next start, so every stored row must
    // read as committed first.
    if (!ErrorPending() && ReadyDownloadedRows(db, pulse)) {
      db.Storage().SetStateByte(kStateInternalRows);
      SettleDownloadedRows(db, checkpoint_each, pulse);
    } else {
      // The pending row fields were cleared above, and a download read to its end has no row
      // waiting for its indexes, so the undo gets an empty UnindexedRow.
      WithErrorAside([&] { UndoDownloadedRows(db, checkpoint_each, UnindexedRow{}, pulse); });
    }
  }
  if (info.send_download_ack != 0) SaveSyncResult(ctx);
  ctx.records->KeepAlive();
  ctx.in_row_walk = false;
  return !ErrorPending() || PendingErrorCode() != SqlCode::kCommunicationsError;
}

bool SendDownloadAck(SyncContext& ctx) {
  RecordStream& r = *ctx.records;
  if (ErrorPending()) {
    // The code goes out as an unsigned 32-bit number: -839 would be sent as 4294966457.
    return r.BeginRecord(kDownloadNackRecord) &&
           r.WriteU32(static_cast<uint32_t>(PendingErrorCode()));
  }
  return r.BeginRecord(kDownloadAckRecord);
}

bool RestoreRestartState(SyncContext& ctx) {
  DatabaseObject& db = *ctx.db;
  SyncStateRecord state;
  RestartStateRecord resume;
  // Both records are read into locals first, so a missing one leaves the counters and the resume
  // position in ctx unchanged.
  if (!ReadSyncState(db, state, &ctx.auth_message) || !ReadRestartState(db, resume)) return false;
  ctx.counters = state.counters;
  ctx.resume = resume;
  ctx.resume_established = true;
  ctx.rows_applied = resume.rows_applied;
  ctx.rows_announced = resume.rows_announced;
  ctx.bytes_sent_base = state.counters[kBytesSent];
  ctx.bytes_received_base = state.counters[kBytesReceived];
  SyncInfoRecord& info = *ctx.info;
  info.upload_ok = state.upload_ok;
  info.ignored_rows = state.ignored_rows;
  info.auth_status = state.auth_status;
  info.auth_value = state.auth_value;
  ctx.publication_mask = resume.publication_mask;
  // Makes DownloadTables continue at the saved position instead of reading the header, provided
  // the saved offset is not 0.
  ctx.continuing = true;
  return true;
}

bool RollbackPartialDownload(DatabaseObject& db) {
  uint8_t checkpoint_store = 0;
  if (!CheckPartialDownload(db, true, &checkpoint_store)) return false;
  RestartStateRecord resume;
  ReadRestartState(db, resume);
  // Follows the checkpoint setting that CheckPartialDownload reported for the kept download, as no
  // sync context is at hand here.
  UndoDownloadedRows(db, checkpoint_store != 0, UnindexedOf(resume));
  ClearPendingRow(resume);
  // Written back so that the stored record no longer names a pending row after the undo.
  WriteRestartState(db, resume);
  return true;
}

}  // namespace zm::sync
