#include "zmprov/sync/exchange/upload_phase.h"

#include <algorithm>
#include <string>
#include <vector>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/sync/exchange/sync_records.h"
#include "zmprov/sync/exchange/upload_records.h"
#include "zmprov/sync/exchange/upload_tables.h"
#include "zmprov/sync/stream/stream_failure.h"

namespace zm::sync {
namespace {

constexpr const char* kPrevSeqId = "SyncPrevSeqID";
constexpr const char* kCurrSeqId = "SyncCurrSeqID";
constexpr const char* kServerFeatures = "TWVersion";
constexpr size_t kServerTextLimit = 80;
constexpr uint16_t kExpectedVersion = 4;
constexpr uint8_t kIgnoredRowsBit = 1;
constexpr uint8_t kUploadCommitted = 1;
enum AuthStatus : uint16_t { kAuthExpired = 3, kAuthInvalid = 4, kAuthInUse = 5 };

bool Framing(SyncContext& ctx) {
  StreamErrorInfo& error = ctx.records->Error();
  if (!error.HasError()) error.Set(StreamCode::kFraming);
  RaiseStreamFailure(error);
  return false;
}

// A text of n announced bytes, of which the first `keep` are kept; memory follows what is kept,
// never the length the server names.
bool ReadText(SyncContext& ctx, size_t n, size_t keep, std::string& out) {
  std::string bytes(std::min(n, keep), '\0');
  if (!bytes.empty() && ctx.records->ReadRaw(reinterpret_cast<uint8_t*>(bytes.data()),
                                             bytes.size()) != static_cast<int32_t>(bytes.size())) {
    return false;
  }
  if (!ctx.records->SkipBytes(n - bytes.size())) return false;
  out = std::move(bytes);
  return true;
}

bool ServerError(SyncContext& ctx) {
  RecordStream& r = *ctx.records;
  uint32_t code = 0;
  uint16_t n = 0;
  std::string text;
  if (!r.ReadU32(code) || !r.ReadU16(n) || !ReadText(ctx, n, kServerTextLimit, text)) {
    return Framing(ctx);
  }
  const std::string parameter = "[" + std::to_string(code) + "] " + text;
  SetErrorStr(SqlCode::kServerError, parameter.c_str());
  return false;
}

bool AuthResult(SyncContext& ctx, bool with_message) {
  RecordStream& r = *ctx.records;
  uint16_t status = 0;
  uint32_t value = 0;
  if (with_message) {
    uint32_t n = 0;
    std::string text;
    if (!r.ReadU16(status) || !r.ReadU32(value) || !r.ReadU32(n) ||
        !ReadText(ctx, n, kAuthMessageLimit, text)) {
      return Framing(ctx);
    }
    ctx.auth_message = std::move(text);
  } else {
    uint16_t short_value = 0;
    if (!r.ReadU16(status) || !r.ReadU16(short_value)) return Framing(ctx);
    value = short_value;
  }
  ctx.info->auth_status = status;
  ctx.info->auth_value = value;
  if (status == kAuthExpired || status == kAuthInvalid || status == kAuthInUse) {
    SetErrorInt2(SqlCode::kAuthenticationRefused, status, value);
    return false;
  }
  return true;
}

bool UploadAcknowledged(SyncContext& ctx) {
  uint8_t flags = 0;
  if (!ctx.records->ReadU8(flags)) return Framing(ctx);
  if ((flags & kIgnoredRowsBit) != 0) ctx.info->ignored_rows = 1;
  if (!AdvanceSequenceIds(*ctx.db)) return false;
  ctx.info->upload_ok = 1;
  if (ctx.info->download_only == 0 && !FinalizeUploadedRows(ctx)) return false;
  ctx.db->sync_pending = false;
  return true;
}

}  // namespace

bool AdvanceSequenceIds(DatabaseObject& db) {
  const std::optional<std::vector<uint8_t>> curr = ReadCatalogEntryBytes(db, kCurrSeqId, kSys);
  if (curr.has_value() && !WriteCatalogEntryBytes(db, kPrevSeqId, kSys, &*curr)) return false;
  return RemoveCurrentSequenceId(db);
}

bool RemoveCurrentSequenceId(DatabaseObject& db) {
  if (!ReadCatalogEntryBytes(db, kCurrSeqId, kSys).has_value()) return true;
  return WriteCatalogEntryBytes(db, kCurrSeqId, kSys, nullptr);
}

bool ReadReplyRecord(SyncContext& ctx) {
  RecordStream& r = *ctx.records;
  if (!r.NextRecord()) {
    if (r.Error().HasError()) RaiseStreamFailure(r.Error());
    return false;
  }
  const uint16_t type = r.RecordType();
  ctx.last_reply_type = type;
  if (r.RecordId() == kDownloadId && type != kServerErrorReply && type != kNoDownloadReply) {
    if (ctx.info->download_only != 0) ctx.info->upload_ok = 1;
    if (ctx.download_data) return ctx.download_data(ctx) && !ErrorPending();
    return r.SkipRecordRest() || Framing(ctx);
  }
  switch (type) {
    case kServerErrorReply:
      return ServerError(ctx);
    case kAcceptedReply:
    case kSchemaRequestReply:
    case kNoDownloadReply:
      return true;
    case kUploadStateReply: {
      uint8_t status = 0;
      ctx.upload_state = r.ReadU8(status) ? std::optional<uint8_t>(status) : std::nullopt;
      return ctx.upload_state.has_value() || Framing(ctx);
    }
    case kResumeKeyReply: {
      uint16_t n = 0;
      if (!r.ReadU16(n) || n > kResumeKeySize) return Framing(ctx);
      if (n != 0 && r.ReadRaw(ctx.resume.key.data(), n) != n) return Framing(ctx);
      ctx.resume.key_length = n;
      return true;
    }
    case kAuthReply:
      return AuthResult(ctx, false);
    case kAuthMessageReply:
      return AuthResult(ctx, true);
    case kVersionReply: {
      uint16_t v = 0;
      if (!r.ReadU16(v)) return Framing(ctx);
      if (v != kExpectedVersion) SetError(SqlCode::kBadRecordType6);
      return !ErrorPending();
    }
    case kUploadAckReply:
      return UploadAcknowledged(ctx);
    case kServerTimeoutReply: {
      uint16_t seconds = 0;
      if (!r.ReadU16(seconds)) return Framing(ctx);
      r.SetKeepAliveInterval(seconds);
      if (ctx.set_stack_timeout) ctx.set_stack_timeout(ctx, seconds);
      return true;
    }
    case kBadRecordReply:
      SetError(SqlCode::kBadRecordType34);
      return false;
    case kFeatureReply:
      return ProcessFeatureRecord(ctx);
    default:
      return Framing(ctx);
  }
}

bool ProcessFeatureRecord(SyncContext& ctx) {
  RecordStream& r = *ctx.records;
  uint64_t supported = 0;
  uint64_t required = 0;
  if (!r.ReadU64(supported) || !r.ReadU64(required)) return Framing(ctx);
  if (supported != ctx.server_features) {
    if (!WriteCatalogEntryInt64(*ctx.db, kServerFeatures, kSys, supported)) return false;
    ctx.server_features = supported;
  }
  const bool ours_met = (ctx.settings.required_features & ~supported) == 0;
  const bool theirs_met = (required & ~ctx.negotiated_features) == 0;
  if (ours_met && theirs_met) {
    if ((ctx.negotiated_features & ~supported) != 0) ctx.repeat_exchange = true;
    return true;
  }
  r.SkipToRecord(kLastBegunId);
  r.BeginRecord(kFeatureRefusalRecord);
  r.FlushMessage(false);
  r.Error().Set(StreamCode::kFraming);
  RaiseStreamFailure(r.Error());
  return false;
}

bool ProbeServerFeatures(SyncContext& ctx) {
  RecordStream& r = *ctx.records;
  if (!SendProtocolHeader(ctx, true) || !r.BeginRecord(kGroupEndRecord) || !r.FlushMessage(true)) {
    if (r.Error().HasError()) RaiseStreamFailure(r.Error());
    return false;
  }
  const auto read = ctx.read_reply ? ctx.read_reply : ReadReplyRecord;
  return read(ctx) && read(ctx);
}

bool QueryUploadState(SyncContext& ctx) {
  DatabaseObject& db = *ctx.db;
  RecordStream& r = *ctx.records;
  const bool no_prev = !ReadCatalogEntryBytes(db, kPrevSeqId, kSys).has_value();
  bool ok = (!no_prev || r.BeginRecord(kRequestHeaderRecord)) && r.BeginRecord(kStateQueryRecord) &&
            (!no_prev || r.BeginRecord(kRequestTrailerRecord)) &&
            r.BeginRecord(kGroupEndRecord, kStateQueryEndId) && r.FlushMessage(true);
  if (!ok) {
    if (r.Error().HasError()) RaiseStreamFailure(r.Error());
    return false;
  }
  const auto read = ctx.read_reply ? ctx.read_reply : ReadReplyRecord;
  while (true) {
    ctx.upload_state.reset();
    if (!read(ctx) || ErrorPending()) return false;
    if (ctx.last_reply_type == kUploadStateReply && ctx.upload_state.has_value()) {
      if (db.sync_pending) {
        // A committed upload is finalized whatever this request asks for, so that its rows
        // are never sent again.
        ok = *ctx.upload_state == kUploadCommitted ? FinalizeUploadedRows(ctx)
                                                   : ResetUploadMarks(ctx);
        db.sync_pending = false;
        if (!ok) return false;
      }
      if (!AdvanceSequenceIds(db)) return false;
    }
    if (r.RecordId() == kStateQueryEndId) break;
  }
  return SendSequenceIds(ctx);
}

bool ResendSchema(SyncContext& ctx) {
  RecordStream& r = *ctx.records;
  if (!r.SkipToRecord(kLastBegunId)) {
    RaiseStreamFailure(r.Error());
    return false;
  }
  bool ok = SendSchema(ctx, false) && SendTimestampPrecision(ctx);
  if (ok && ctx.info->download_only == 0) {
    ok = r.BeginRecord(kUploadBeginRecord) && r.BeginRecord(kEmptyUploadRecord) &&
         r.BeginRecord(kUploadEndRecord);
  }
  ok = ok && SendUploadEnd(ctx);
  ctx.Notify(SyncState::kDownloadBegins);
  return ok && !ErrorPending();
}

void SaveSyncResult(SyncContext& ctx) {
  SyncResultToSave result;
  result.info = ctx.info;
  result.counters = &ctx.counters;
  result.auth_message = &ctx.auth_message;
  result.resume = ctx.resume_established ? &ctx.resume : nullptr;
  result.upload_pending = ctx.db->sync_pending;
  const SQLCA* sqlca = ctx.sqlca != nullptr ? ctx.sqlca : engine_context.sqlca;
  SQLCA empty;
  InitSqlca(empty);
  SaveSyncResult(*ctx.db, sqlca != nullptr ? *sqlca : empty, result);
}

bool UploadPhase(SyncContext& ctx) {
  DatabaseObject& db = *ctx.db;
  const SyncInfoRecord& info = *ctx.info;
  if (info.continue_download != 0) return SendResumeRequest(ctx);
  ctx.unacknowledged_upload = ReadCatalogEntryBytes(db, kCurrSeqId, kSys).has_value();
  ctx.Notify(SyncState::kUploadBegins);
  if (ErrorPending()) return false;
  const bool ping = info.ping != 0;
  [&] {
    const std::optional<uint64_t> known = ReadCatalogEntryInt64(db, kServerFeatures, kSys);
    ctx.server_features = known.value_or(0);
    if (!known.has_value()) {
      ctx.negotiated_features = ctx.settings.offered_features;
      if (!ProbeServerFeatures(ctx)) return;
    }
    ctx.negotiated_features = ctx.settings.offered_features & ctx.server_features;
    ctx.repeat_exchange = false;
    if (!SendProtocolHeader(ctx, false)) return;
    if (ctx.timeout != kDefaultSyncTimeout && !SendTimeout(ctx)) return;
    if (!ping && !SendSequenceIds(ctx)) return;
    if (!SendCredentials(ctx) || ping || !SendPublications(ctx)) return;
    if (ctx.unacknowledged_upload && !QueryUploadState(ctx)) return;
    if (!SendTimestampPrecision(ctx) || !SendSchema(ctx, ctx.use_schema_caching)) return;
    if (info.download_only != 0) return;
    db.upload_in_progress = true;
    UploadTables(ctx);
    db.upload_in_progress = false;
  }();
  ctx.Notify(SyncState::kUploadEnds);
  if (ctx.records->Error().HasError()) RaiseStreamFailure(ctx.records->Error());
  if (ErrorPending() && !ctx.unacknowledged_upload) {
    SaveAndClearError();
    RemoveCurrentSequenceId(db);
    RestoreSavedError();
  }
  if (!ping) {
    if (info.download_only == 0) {
      if (!ErrorPending()) {
        db.sync_pending = true;
      } else if (!db.sync_pending) {
        SaveAndClearError();
        ResetUploadMarks(ctx);
        RestoreSavedError();
      }
    }
    SaveSyncResult(ctx);
  }
  if (ErrorPending()) return false;
  return SendUploadEnd(ctx);
}

}  // namespace zm::sync
