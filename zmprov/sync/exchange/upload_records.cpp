#include "zmprov/sync/exchange/upload_records.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/random.h"
#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/sync/exchange/sync_records.h"
#include "zmprov/sync/stream/protocol_header.h"
#include "zmprov/sync/stream/stream_failure.h"

namespace zm::sync {
namespace {

// Constant fields of the protocol header; the server gives them their meaning.
constexpr uint32_t kHeaderLevel = 17;
constexpr uint8_t kHeaderRequest = 1;
constexpr uint8_t kHeaderProbe = 10;
constexpr const char* kUtf8Name = "utf8";
constexpr uint8_t kPrecisionMarker = 34;
constexpr uint16_t kMaxFractionDigits = 6;
constexpr uint16_t kDecimalBase = 10;
constexpr size_t kSequenceIdSize = 16;
constexpr uint8_t kTypeCodeMask = 0x1F;
constexpr uint8_t kColumnFlagsMask = 0xE0;
constexpr const char* kPrevSeqId = "SyncPrevSeqID";
constexpr const char* kCurrSeqId = "SyncCurrSeqID";

std::string_view Text(const char* text) { return text == nullptr ? "" : text; }

bool Scrambled(RecordStream& r, const char* text) {
  return r.WriteScrambledString(text, text == nullptr ? 0 : std::strlen(text));
}

bool TakesPart(const TableDefinition& table, uint64_t mask) {
  return table.Synchronizes() && (table.publication_mask & mask) != 0;
}

// Publications of the mask in bit order.
std::vector<size_t> MaskPublications(SyncContext& ctx) {
  std::vector<size_t> list;
  for (size_t i = 0; i < ctx.db->publications.size() && i < kPublicationMaskBits; ++i) {
    if ((ctx.publication_mask & (uint64_t{1} << i)) != 0) list.push_back(i);
  }
  return list;
}

bool WriteSchemaEntry(SyncContext& ctx, const TableDefinition& table,
                      const std::vector<size_t>& publications) {
  RecordStream& r = *ctx.records;
  uint64_t bits = 0;
  for (size_t n = 0; n < publications.size(); ++n) {
    if ((table.publication_mask & (uint64_t{1} << publications[n])) != 0) bits |= uint64_t{1} << n;
  }
  bool ok = r.WriteString16(table.name) &&
            r.WriteBits64(bits, static_cast<uint16_t>(publications.size())) &&
            r.WriteU16(static_cast<uint32_t>(table.columns.size()));
  for (const ColumnDefinition& column : table.columns) {
    if (!ok) break;
    ok = r.WriteString16(column.name) &&
         r.WriteU8(static_cast<uint8_t>(column.type_byte & kTypeCodeMask)) &&
         r.WriteU8(static_cast<uint8_t>(column.type_byte & kColumnFlagsMask)) &&
         r.WriteU16(column.width);
  }
  return ok;
}

}  // namespace

bool RecordsOk(SyncContext& ctx) { return !ctx.records->Error().HasError() && !ErrorPending(); }

std::vector<uint16_t> ParticipatingTables(SyncContext& ctx) {
  DatabaseObject& db = *ctx.db;
  std::vector<uint16_t> ids;
  for (uint16_t n = 0; n < db.UserTableCount(); ++n) {
    uint16_t id = db.UserTableIdAt(n);
    // Without a validated order the directory order stands.
    if (id >= db.UserTableCount()) id = n;
    if (TakesPart(*db.tables[id], ctx.publication_mask)) ids.push_back(id);
  }
  return ids;
}

bool SendProtocolHeader(SyncContext& ctx, bool probe) {
  RecordStream& r = *ctx.records;
  // A database that is not UTF-8 keeps its text in the ANSI code page.
  const char* charset = ctx.db->utf8 ? kUtf8Name : AnsiCodePageCharsetName();
  const ProtocolHeader header{ctx.negotiated_features, ServerService::kSynchronization,
                              Text(charset), kHeaderLevel, probe ? kHeaderProbe : kHeaderRequest};
  return WriteProtocolHeader(r, header) && RecordsOk(ctx);
}

bool SendTimeout(SyncContext& ctx) {
  RecordStream& r = *ctx.records;
  if (!r.BeginRecord(kTimeoutRecord) || !r.WriteU16(ctx.timeout)) return false;
  if (ctx.timeout < kDefaultSyncTimeout && ctx.timeout != 0) {
    r.SetKeepAliveInterval(ctx.timeout);
  } else if (ctx.timeout > kDefaultSyncTimeout && ctx.set_stack_timeout) {
    ctx.set_stack_timeout(ctx, ctx.timeout);
  }
  return RecordsOk(ctx);
}

bool SendSequenceIds(SyncContext& ctx) {
  DatabaseObject& db = *ctx.db;
  const std::vector<uint8_t> prev =
      ReadCatalogEntryBytes(db, kPrevSeqId, kSys).value_or(std::vector<uint8_t>());
  std::optional<std::vector<uint8_t>> curr = ReadCatalogEntryBytes(db, kCurrSeqId, kSys);
  if (!curr.has_value() || curr->size() != kSequenceIdSize) {
    std::vector<uint8_t> id(kSequenceIdSize);
    if (platform::FillRandom(std::as_writable_bytes(std::span(id))) != platform::SystemError{}) {
      SetError(SqlCode::kOutOfMemory);
      return false;
    }
    if (!WriteCatalogEntryBytes(db, kCurrSeqId, kSys, &id)) return false;
    curr = std::move(id);
  }
  RecordStream& r = *ctx.records;
  return r.BeginRecord(kSequenceIdsRecord) && r.WriteU8(0) && r.WriteBytes16(prev) &&
         r.WriteBytes16(*curr) && RecordsOk(ctx);
}

bool SendCredentials(SyncContext& ctx) {
  const std::optional<std::string> remote_id =
      ReadCatalogEntryText(*ctx.db, CatalogKeyName(kKeyRemoteId), kOpt);
  if (!remote_id.has_value()) return false;
  const SyncInfoRecord& info = *ctx.info;
  RecordStream& r = *ctx.records;
  bool ok = r.BeginRecord(kCredentialsRecord) && r.WriteString16(Text(info.user_name)) &&
            r.WriteString16(Text(info.script_version)) && r.WriteString16(*remote_id) &&
            Scrambled(r, info.password);
  if (ok && info.auth_parm_count != 0) {
    ok = r.BeginRecord(kAuthParmsRecord);
    for (uint8_t i = 0; ok && i < info.auth_parm_count; ++i) ok = Scrambled(r, info.auth_parms[i]);
  }
  if (ok && info.new_password != nullptr) {
    ok = r.BeginRecord(kNewPasswordRecord) && Scrambled(r, info.new_password);
  }
  return ok && RecordsOk(ctx);
}

bool SendPublications(SyncContext& ctx) {
  const std::vector<size_t> list = MaskPublications(ctx);
  RecordStream& r = *ctx.records;
  bool ok = r.BeginRecord(kPublicationsRecord) && r.WriteU16(static_cast<uint32_t>(list.size()));
  for (size_t i : list) {
    const Publication& p = ctx.db->publications[i];
    ok = ok && r.WriteU32(p.number) && r.WriteString16(p.name);
  }
  ok = ok && r.BeginRecord(kDownloadTimesRecord);
  for (size_t i : list) {
    const Publication& p = ctx.db->publications[i];
    ok = ok && r.WriteU32(p.last_download.minutes) && r.WriteU32(p.last_download.microseconds);
  }
  return ok && RecordsOk(ctx);
}

bool SendTimestampPrecision(SyncContext& ctx) {
  uint16_t digits = 0;
  for (uint32_t v = ctx.db->settings.timestamp_increment; v >= kDecimalBase; v /= kDecimalBase) {
    ++digits;
  }
  const uint16_t fraction = digits > kMaxFractionDigits ? 0 : kMaxFractionDigits - digits;
  RecordStream& r = *ctx.records;
  return r.BeginRecord(kTimestampPrecisionRecord) && r.WriteU8(kPrecisionMarker) &&
         r.WriteU16(fraction) && RecordsOk(ctx);
}

bool SendSchema(SyncContext& ctx, bool digest_only) {
  RecordStream& r = *ctx.records;
  if (digest_only) {
    r.BeginDigest();
  } else if (!r.BeginRecord(kSchemaRecord)) {
    return false;
  }
  const std::vector<size_t> publications = MaskPublications(ctx);
  bool ok = true;
  for (uint16_t id : ParticipatingTables(ctx)) {
    if (!digest_only) ctx.Notify(SyncState::kUploadRow, id);
    if (ErrorPending()) {
      ok = false;
      break;
    }
    if (!WriteSchemaEntry(ctx, *ctx.db->tables[id], publications)) {
      ok = false;
      break;
    }
  }
  if (digest_only) {
    std::array<uint8_t, kMd5DigestSize> digest{};
    r.EndDigest(digest.data());
    ok = ok && r.BeginRecord(kSchemaDigestRecord) && r.WriteRaw(digest.data(), digest.size());
  }
  return ok && RecordsOk(ctx);
}

bool SendUploadEnd(SyncContext& ctx) {
  const SyncInfoRecord& info = *ctx.info;
  RecordStream& r = *ctx.records;
  bool ok = r.BeginRecord(kRequestHeaderRecord);
  if (ok && info.ping == 0) {
    if (info.download_only == 0) ok = r.BeginRecord(kCommitRecord, kCommitId);
    if (ok && info.upload_only == 0 && info.keep_partial_download != 0) {
      ok = r.BeginRecord(kKeepPartialRecord);
    }
    ok = ok && r.BeginRecord(kGroupEndRecord);
    if (ok && info.upload_only == 0) {
      ok = r.BeginRecord(kDownloadRequestRecord, kDownloadId) &&
           r.WriteU8(info.send_download_ack != 0 ? 1 : 0) && r.BeginRecord(kGroupEndRecord);
    }
  }
  ok = ok && r.BeginRecord(kRequestTrailerRecord) && r.BeginRecord(kGroupEndRecord, kRequestEndId);
  if (ok && !r.FlushMessage(true)) ok = false;
  if (r.Error().HasError()) RaiseStreamFailure(r.Error());
  return ok && RecordsOk(ctx);
}

bool SendResumeRequest(SyncContext& ctx) {
  RecordStream& r = *ctx.records;
  r.SetKeepAliveInterval((static_cast<uint32_t>(ctx.timeout) + 1) / 2);
  if (ctx.set_stack_timeout) ctx.set_stack_timeout(ctx, ctx.timeout);
  const RestartStateRecord& resume = ctx.resume;
  constexpr uint16_t kResumeVersion = 1;
  const bool ok = r.BeginRecord(kResumeRecord) && r.WriteU16(resume.key_length) &&
                  r.WriteRaw(resume.key.data(), resume.key_length) && r.WriteU16(kResumeVersion) &&
                  r.WriteU32(resume.segment) && r.WriteU16(resume.offset) && r.FlushMessage(true);
  if (!ok && r.Error().HasError()) RaiseStreamFailure(r.Error());
  return ok && RecordsOk(ctx);
}

}  // namespace zm::sync
