#include <cstdlib>
#include <string>
#include <string_view>

#include "zmprov/engine/convert/convert.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/params/db_parameters.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/sync/download/download_phase.h"
#include "zmprov/sync/entry/sync_identity.h"
#include "zmprov/sync/entry/sync_run.h"
#include "zmprov/sync/exchange/sync_records.h"
#include "zmprov/sync/exchange/upload_phase.h"
#include "zmprov/sync/stream/stream_failure.h"

namespace zm::sync {
namespace {

constexpr size_t kUuidBytes = 16;
constexpr uint32_t kMaxReadBufferSize = 65536;
constexpr uint32_t kMaxTimeout = 65535;
constexpr uint32_t kTimeoutLayer = static_cast<uint32_t>(LayerType::kTcpip);
constexpr uint32_t kCookieLayer = static_cast<uint32_t>(LayerType::kHttp);

// A database that never synchronized gets a new remote id, committed at once.
bool CreateRemoteId(DatabaseObject& db) {
  uint8_t uuid[kUuidBytes];
  std::string text;
  if (!NewUuid(uuid) || !UuidToText(uuid, kUuidBytes, text)) {
    if (!ErrorPending()) SetError(SqlCode::kOutOfMemory);
    return false;
  }
  return db.SetRemoteIdOption(text.c_str(), text.size()) &&
         db.CommitTransaction(TransactionHooks::Flush::kAlways);
}

void BadOption(SyncRun& run, StreamCode code, std::string_view text) {
  run.ctx.records->Error().SetText(code, 0, text);
}

// A boolean option: a value that is not boolean is recorded and the default applies.
bool BoolOption(SyncRun& run, OptionList& list, std::string_view key, bool fallback) {
  std::string_view value;
  if (list.FindString(key, value, OptionList::kMarkRead) != OptionResult::kOk) return fallback;
  bool out = fallback;
  if (list.FindBool(key, out, OptionList::kMarkRead) != OptionResult::kOk) {
    BadOption(run, StreamCode::kNotBoolean, value);
    return fallback;
  }
  return out;
}

// An unsigned option; a bad value fails the synchronization at once.
std::optional<uint32_t> UnsignedOption(SyncRun& run, OptionList& list, std::string_view key,
                                       uint32_t fallback, uint32_t limit) {
  std::string_view value;
  if (list.FindString(key, value, OptionList::kMarkRead) != OptionResult::kOk) return fallback;
  uint32_t out = 0;
  StreamErrorInfo& error = run.ctx.records->Error();
  if (list.FindUnsigned(key, out, true, OptionList::kMarkRead) != OptionResult::kOk) {
    BadOption(run, StreamCode::kNotUnsigned, value);
    RaiseStreamFailure(error);
    return std::nullopt;
  }
  if (out > limit) {
    BadOption(run, StreamCode::kTimeoutValue, key);
    RaiseStreamFailure(error);
    return std::nullopt;
  }
  return out;
}

bool ReadStreamOptions(SyncRun& run, OptionList& list) {
  SyncContext& ctx = run.ctx;
  run.block_on_observer = BoolOption(run, list, "block_on_observer", true);
  run.reduce_observer_calls = BoolOption(run, list, "reduce_observer_calls", true);
  const std::optional<uint32_t> buffer =
      UnsignedOption(run, list, "read_buffer_size", kRecordBufferSize, kMaxReadBufferSize);
  if (!buffer) return false;
  ctx.min_download_buffer = *buffer;
  const std::optional<uint32_t> timeout =
      UnsignedOption(run, list, "timeout", kDefaultSyncTimeout, kMaxTimeout);
  if (!timeout) return false;
  ctx.timeout = static_cast<uint16_t>(*timeout);
  ctx.use_schema_caching = BoolOption(run, list, "use_schema_caching", true);
  return true;
}

bool Connect(SyncRun& run, ClientSyncStream& top) {
  SyncBeforeNetworkIo(&run);
  const bool ok = top.Connect();
  SyncAfterNetworkIo(&run);
  return ok;
}

bool OpenFailed(SyncRun& run) {
  SyncStreamHolder& holder = run.state->holder;
  if (run.records_open) run.records.Close();
  run.records_open = false;
  run.lent_identity.Free();
  if (holder.stack != nullptr && SyncStreamContext() != nullptr) {
    ReleaseStreamStack(*SyncStreamContext(), std::move(holder.stack));
  }
  holder.stack.reset();
  holder.options.reset();
  run.remote_id.clear();
  return false;
}

// The database's remote id, made on its first synchronization.
bool TakeRemoteId(SyncRun& run) {
  DatabaseObject& db = *run.ctx.db;
  std::optional<std::string> remote_id = ReadRemoteId(db);
  if (!remote_id) {
    if (!CreateRemoteId(db)) return false;
    remote_id = ReadRemoteId(db);
    if (!remote_id) {
      SetError(SqlCode::kOutOfMemory);
      return false;
    }
  }
  run.remote_id = *remote_id;
  return true;
}

// Parses the stream parameters once per held stream; true in `parsed` when it did now.
bool TakeStreamOptions(SyncRun& run, bool& parsed) {
  SyncStreamHolder& holder = run.state->holder;
  parsed = false;
  if (holder.options == nullptr) {
    holder.options = std::make_unique<OptionList>();
    const SyncInfoRecord& info = *run.ctx.info;
    const char* text = info.stream_parms != nullptr ? info.stream_parms : "";
    if (holder.options->Parse(text) != OptionResult::kOk) {
      SetErrorStr(SqlCode::kSyncInfoInvalid, "stream_parms");
      return false;
    }
    // Addresses of identity material are the library's own to set.
    RemoveTlsIdentityOptions(*holder.options);
    if (!ReplaceOption(*holder.options, "_client_id_", run.remote_id)) return false;
    parsed = true;
  }
  return AddIdentityOptions(*run.ctx.db, run.lent_identity, *holder.options);
}

// Builds the stream stack unless one is held; true in `built` when it did now.
bool TakeStreamStack(SyncRun& run, bool& built) {
  SyncStreamHolder& holder = run.state->holder;
  built = false;
  if (holder.stack == nullptr) {
    holder.stack = BuildStreamStack(*SyncStreamContext(), run.ctx.info->stream, holder.error,
                                    *holder.options, holder.callbacks);
    if (holder.stack == nullptr) {
      RaiseStreamFailure(holder.error);
      return false;
    }
    built = true;
  }
  return true;
}

// A resumed download takes its state and relay cookie back; a new one starts its own.
bool SettleResume(SyncRun& run) {
  SyncContext& ctx = run.ctx;
  SyncInfoRecord& info = *ctx.info;
  if (info.upload_only != 0 || info.ping != 0) info.send_download_ack = 0;
  if (info.continue_download == 0) {
    ctx.resume.checkpoint_store = ctx.settings.checkpoint_store;
    ctx.resume.publication_mask = ctx.publication_mask;
    return true;
  }
  info.send_download_ack = 0;
  if (!RestoreRestartState(ctx)) {
    if (!ErrorPending()) SetError(SqlCode::kDownloadNotResumable);
    return false;
  }
  if (ctx.resume.cookie.has_value()) {
    run.state->holder.stack->top->SetOption(
        kCookieLayer, static_cast<uint32_t>(StreamOption::kAddRelayCookie),
        reinterpret_cast<uintptr_t>(ctx.resume.cookie->c_str()), 0);
  }
  return true;
}

// The exchange reaches the stack's timeout and relay cookies through these.
void InstallStackAccess(SyncRun& run) {
  run.ctx.set_stack_timeout = [&run](SyncContext&, uint32_t seconds) {
    SyncStreamHolder& h = run.state->holder;
    if (h.stack != nullptr) {
      h.stack->top->SetOption(kTimeoutLayer, static_cast<uint32_t>(StreamOption::kTimeout), seconds,
                              0);
    }
  };
  run.ctx.relay_cookies = [&run]() -> std::optional<std::string> {
    SyncStreamHolder& h = run.state->holder;
    if (h.stack == nullptr) return std::nullopt;
    const uintptr_t text =
        h.stack->top->GetOption(kCookieLayer, static_cast<uint32_t>(StreamOption::kRelayCookies));
    if (text == 0) return std::nullopt;
    // The transport hands over a copy of its own.
    std::string cookies(OptionAddress<const char>(text));
    std::free(OptionAddress<void>(text));
    return cookies;
  };
}

}  // namespace

bool OpenSyncStream(SyncRun& run) {
  SyncContext& ctx = run.ctx;
  if (!TakeRemoteId(run)) return false;
  run.state = &SyncDatabaseState::Of(*ctx.db);
  SyncStreamHolder& holder = run.state->holder;
  holder.callbacks.poll = SyncWaitPoll;
  holder.callbacks.poll_context = &run;
  ctx.records = &run.records;
  bool new_list = false;
  bool new_stack = false;
  if (!TakeStreamOptions(run, new_list) || !TakeStreamStack(run, new_stack)) {
    return OpenFailed(run);
  }
  run.lent_identity.Free();
  run.records.SetIoCallbacks(
      {SyncBeforeNetworkIo, SyncAfterNetworkIo, SyncBeforeNetworkIo, SyncAfterNetworkIo, &run});
  if (!run.records.Open(holder.stack->top, holder.callbacks, holder.error, kRecordBufferSize)) {
    SetError(SqlCode::kOutOfMemory);
    return OpenFailed(run);
  }
  run.records_open = true;
  if (!ReadStreamOptions(run, *holder.options)) return OpenFailed(run);
  if (new_list) {
    ReportUnusedParms(*holder.options);
    if (ErrorPending()) return OpenFailed(run);
  }
  if (!SettleResume(run)) return OpenFailed(run);
  if (new_stack) {
    ctx.Notify(SyncState::kConnecting);
    if (ErrorPending()) return OpenFailed(run);
    if (!Connect(run, *holder.stack->top)) {
      RaiseStreamFailure(holder.error);
      return OpenFailed(run);
    }
  }
  InstallStackAccess(run);
  run.remote_id.clear();
  return true;
}

void RunSyncExchange(SyncRun& run) {
  SyncContext& ctx = run.ctx;
  run.state->running = &run;
  bool upload_failed = false;
  do {
    if (!UploadPhase(ctx)) {
      upload_failed = true;
      break;
    }
    DownloadPhase(ctx);
  } while (ctx.repeat_exchange && !ErrorPending());
  RecordStream& r = run.records;
  const SqlCode code = ErrorPending() ? PendingErrorCode() : SqlCode::kOk;
  if (!upload_failed && ctx.info->send_download_ack != 0 && code != SqlCode::kCommunicationsError &&
      code != SqlCode::kServerError && code != SqlCode::kAuthenticationRefused) {
    ctx.Notify(SyncState::kSendingAck);
    SendDownloadAck(ctx);
  }
  if (ErrorPending() && (PendingErrorCode() == SqlCode::kCommunicationsError ||
                         PendingErrorCode() == SqlCode::kInterrupted)) {
    return;
  }
  bool ok = r.BeginRecord(kClosingRecord) && r.FlushMessage(true);
  const std::string_view word = ctx.info->stream != nullptr ? ctx.info->stream : "";
  const Protocol protocol = ProtocolFromName(word);
  if (ok && protocol != Protocol::kHttp && protocol != Protocol::kHttps) {
    ok = r.SkipToRecord(kLastBegunId);
  }
  if (!ok && r.Error().HasError() && !ErrorPending()) RaiseStreamFailure(r.Error());
  // What went wrong after the exchange was complete does not fail it.
  run.state->holder.error.Clear();
}

bool CloseSyncStream(SyncRun& run) {
  SyncContext& ctx = run.ctx;
  if (run.state == nullptr) {
    // The open failed before the database's stream holder was reached.
    ctx.Notify(SyncState::kFailed);
    return false;
  }
  SyncStreamHolder& holder = run.state->holder;
  // The result fields keep the stream error the conversation ended with.
  SyncInfoRecord& info = *ctx.info;
  info.stream_error_code = holder.error.Code();
  info.stream_error_system = holder.error.SystemCode();
  holder.error.FormatParameters(info.stream_error_parms, sizeof info.stream_error_parms);
  ctx.counters[kBytesSent] = ctx.bytes_sent_base + run.records.TotalWritten();
  ctx.counters[kBytesReceived] = ctx.bytes_received_base + run.records.TotalRead();
  run.records.Close();
  run.records_open = false;
  if (holder.stack != nullptr) {
    ctx.Notify(SyncState::kDisconnecting);
    holder.stack->top->Disconnect();
    if (SyncStreamContext() != nullptr) {
      ReleaseStreamStack(*SyncStreamContext(), std::move(holder.stack));
    }
  }
  holder.stack.reset();
  holder.options.reset();
  ctx.Notify(ErrorPending() ? SyncState::kFailed : SyncState::kDone);
  run.state->running = nullptr;
  return !ErrorPending();
}

}  // namespace zm::sync
