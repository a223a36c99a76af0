/*
 * Starts a synchronization for the current connection, whether it is asked for by record, wide
 * record, parameter text or SQL statement. These routes are reduced to a narrow record and meet in
 * Synchronize, which builds a SyncRun, switches to the internal connection, runs the steps, saves
 * the result and switches back. The steps report failure through the pending error, which is
 * tested between them. The process shares one stream context and one hook table, and Synchronize
 * refuses to run until EnableSynchronization has filled the hooks.
 */
#include "zmprov/sync/entry/sync_entry.h"

#include <cstring>
#include <memory>
#include <string>

#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/notify/database_notifications.h"
#include "zmprov/query/compile/schema_statement.h"
#include "zmprov/query/functions/engine/engine_services.h"
#include "zmprov/sync/download/download_phase.h"
#include "zmprov/sync/entry/server_notification.h"
#include "zmprov/sync/entry/sync_run.h"
#include "zmprov/sync/exchange/sync_parms.h"
#include "zmprov/sync/exchange/sync_state.h"
#include "zmprov/sync/exchange/sync_state_hooks.h"
#include "zmprov/sync/exchange/sync_validate.h"
#include "zmprov/sync/exchange/upload_phase.h"
#include "zmprov/sync/exchange/upload_records.h"

namespace zm::sync {
namespace {

constexpr const char* kSyncCompleteEvent = "SyncComplete";
// The code that also names a missing user table: here, synchronization is not enabled.
constexpr SqlCode kSyncNotEnabled = SqlCode::kUserTableMissing;

SyncHooks& Hooks() {
  static SyncHooks hooks;
  return hooks;
}

std::unique_ptr<StreamContext>& ContextSlot() {
  static std::unique_ptr<StreamContext> context;
  return context;
}

void ReleaseStreamRegistry() { ContextSlot().reset(); }

// True for a database without tables as well, so RunSteps ends with kAllTablesNoSync there too.
bool AllTablesNoSync(DatabaseObject& db) {
  for (const auto& table : db.tables) {
    if ((table->flags & kTableNoSync) == 0) return false;
  }
  return true;
}

void InitSyncStatus(SyncRun& run) {
  SyncContext& ctx = run.ctx;
  SyncStatus& status = run.status;
  status.info = ctx.info;
  status.user_tables = ctx.db->UserTableCount();
  status.table_count = static_cast<uint16_t>(ParticipatingTables(ctx).size());
  status.user_data = ctx.info->user_data;
  status.sqlca = engine_context.sqlca;
}

// A kept partial download is continued, or undone before anything else happens.
void PreparePartialDownload(SyncRun& run) {
  SyncContext& ctx = run.ctx;
  SyncInfoRecord& info = *ctx.info;
  // Two answers give four cases. Pending and asked to continue: the download is kept and the
  // record says so. Pending but not asked: it is rolled back. Not pending but asked: an error.
  // Neither: nothing to undo. The last step, resume_established, is reached only when no old
  // download remains to be continued.
  const bool pending = CheckPartialDownload(*ctx.db, false);
  if (!pending && info.continue_download != 0) {
    SetError(SqlCode::kDownloadNotResumable);
    return;
  }
  if (pending && info.continue_download != 0) {
    info.partial_download_kept = 1;
    return;
  }
  if (pending) RollbackPartialDownload(*ctx.db);
  ctx.resume_established = true;
}

void RaiseSyncComplete(DatabaseObject& db) {
  // The exchange may have left an error that the caller must still see. It is put aside while the
  // event is raised, and an error from raising the event is dropped before the first one is put
  // back.
  SaveAndClearError();
  NotificationsOf(db).RaiseEvent(
      kSyncCompleteEvent, Note{std::string(kSyncCompleteEvent), NoteParameterKind::kNone, {}});
  DiscardPendingError();
  RestoreSavedError();
}

// The SQL statement that synchronizes a named profile, with its merge text.
bool SynchronizeStatement(DatabaseObject&, std::string_view profile, std::string_view options) {
  const std::string name(profile);
  const std::string text(options);
  return SynchronizeWithParms(name.c_str(), text.c_str(), static_cast<ptrdiff_t>(text.size()),
                              nullptr, nullptr);
}

void RunSteps(SyncRun& run) {
  SyncContext& ctx = run.ctx;
  DatabaseObject& db = *ctx.db;
  SyncInfoRecord& info = *ctx.info;
  if (!SyncInfoValidate(db, info, ctx.settings)) return;
  if (info.stream == nullptr) {
    SetErrorStr(SqlCode::kSyncInfoInvalid, "Stream");
    return;
  }
  const uint64_t mask = db.ParsePublicationList(info.publications, true);
  if (ErrorPending()) return;
  // A mask of 0 without a pending error is replaced by 1, so the phases do not start with an empty
  // mask.
  ctx.publication_mask = mask == 0 ? 1 : mask;
  InitSyncStatus(run);
  // An observer can cancel in this first call, which leaves kInterrupted pending. The check that
  // follows then stops the run before a partial download is rolled back or a stream is opened.
  ctx.Notify(SyncState::kStarting);
  if (ErrorPending()) return;
  PreparePartialDownload(run);
  if (ErrorPending()) return;
  if (AllTablesNoSync(db)) {
    SetError(SqlCode::kAllTablesNoSync);
    return;
  }
  // A stream that failed to open is closed too, so that the result keeps its error and the
  // listener sees the synchronization fail.
  if (OpenSyncStream(run)) {
    // The event follows the exchange whether or not it succeeded, but is not raised when the
    // stream could not be opened.
    RunSyncExchange(run);
    RaiseSyncComplete(db);
  }
  CloseSyncStream(run);
}

}  // namespace

const SyncHooks& InstalledSyncHooks() { return Hooks(); }

StreamContext* SyncStreamContext() { return ContextSlot().get(); }

void SyncDatabaseState::DatabaseStopping(DatabaseObject&) {
  ReleaseSyncStreamHolder(SyncStreamContext(), holder);
}

SyncDatabaseState* SyncDatabaseState::Find(DatabaseObject& db) {
  // The list also holds extensions of other kinds, hence the cast that yields null for those. Null
  // is returned when the database has no synchronization state yet.
  for (auto& extension : db.extensions) {
    if (auto* state = dynamic_cast<SyncDatabaseState*>(extension.get())) return state;
  }
  return nullptr;
}

SyncDatabaseState& SyncDatabaseState::Of(DatabaseObject& db) {
  if (SyncDatabaseState* state = Find(db)) return *state;
  // The database owns the new state. Callers get a reference to the object behind the pointer, so
  // it stays valid when the list grows.
  db.extensions.push_back(std::make_unique<SyncDatabaseState>());
  return *static_cast<SyncDatabaseState*>(db.extensions.back().get());
}

void EnableSynchronization() {
  if (!ContextSlot()) {
    ContextSlot() = std::make_unique<StreamContext>();
    ContextSlot()->RegisterBuiltIns(true);
  }
  SyncHooks& hooks = Hooks();
  hooks.synchronize_record = SynchronizeDatabase;
  hooks.synchronize_wide_record = SynchronizeWideRecord;
  hooks.synchronize_with_parms = SynchronizeWithParms;
  SetServerNotificationHandler(AskServerNotification);
  InstallSyncStateHooks();
  AddEngineShutdownHook(ReleaseStreamRegistry);
  // Starts from the hooks already installed and changes one member, so that the other statement
  // hooks survive the call.
  DsStatementHooks statements = InstalledStatementHooks();
  statements.synchronize = SynchronizeStatement;
  SetStatementHooks(statements);
}

void SyncKeepAliveHook(void* context) {
  SyncRun* run = static_cast<SyncRun*>(context);
  // With a null context the run is found through the current database. SyncBeforeNetworkIo clears
  // `running` while the engine lock is given up, so another thread arriving here in that time does
  // not find a run whose thread is waiting on the network.
  if (run == nullptr && engine_context.database != nullptr) {
    SyncDatabaseState* state = SyncDatabaseState::Find(*engine_context.database);
    if (state != nullptr) run = state->running;
  }
  if (run != nullptr && run->records_open) run->records.KeepAlive();
}

namespace {

void Synchronize(SyncInfoRecord* info, runtime::SyncListenerFunction listener) {
  if (!runtime::RequireCurrentConnection()) return;
  if (info == nullptr) {
    SetError(SqlCode::kSyncInfoMissing);
    return;
  }
  if (Hooks().synchronize_record == nullptr) {
    SetError(kSyncNotEnabled);
    return;
  }
  // The stream context goes with the last engine user; a later user gets a new one.
  if (!SyncStreamContext()) EnableSynchronization();
  // Old results are cleared before the settings are parsed, so a record used again does not show
  // the previous outcome when parsing fails.
  SyncInfoClearResult(*info);
  auto run = std::make_unique<SyncRun>();
  SyncContext& ctx = run->ctx;
  if (!SyncParmsLoad(ctx.settings, info->additional_parms)) {
    // The parser's own error is replaced by one that names the record field at fault.
    DiscardPendingError();
    SetErrorStr(SqlCode::kSyncInfoInvalid, "additional_parms");
    return;
  }
  const std::optional<uint8_t> previous = runtime::EnterInternalConnection();
  if (!previous) return;
  DatabaseObject& db = *engine_context.database;
  // Past this point there is no early return: RunSteps hands failures back as the pending error,
  // so the result is saved, this mark is taken back and the caller's connection is restored on
  // failure as well.
  db.synchronizing_connection = *previous;
  ctx.db = &db;
  ctx.info = info;
  ctx.sqlca = engine_context.sqlca;
  run->observer = info->observer;
  // An observer in the record takes precedence. The listener is kept only when there is none, so
  // one callback at most gets the progress.
  run->listener = info->observer == nullptr ? listener : nullptr;
  SyncRun* self = run.get();
  // The callbacks hold a plain pointer to the run. They are stored in the run's own context and so
  // do not outlive it.
  ctx.notify = [self](SyncContext&, SyncState state, uint16_t table) {
    NotifySyncObserver(*self, state, table);
  };
  ctx.keep_alive = [self](SyncContext&) { SyncKeepAliveHook(self); };
  PrepareDownload(ctx);
  RunSteps(*run);
  SaveSyncResult(ctx);
  if (run->state != nullptr) run->state->holder.error.Clear();
  db.synchronizing_connection = kNoConnectionNumber;
  runtime::LeaveInternalConnection(*previous);
}

}  // namespace

void SynchronizeDatabase(SyncInfoRecord* info) { Synchronize(info, nullptr); }

void SynchronizeWideRecord(SyncInfoRecordWide* info) {
  if (info == nullptr) {
    // Passed on so that the connection check and the missing-record error come from the common
    // path.
    SynchronizeDatabase(nullptr);
    return;
  }
  // The field must hold the record's own address. A byte copy of a valid record still carries the
  // address of the first one and is refused.
  if (info->init_verify != info) {
    SetErrorStr(SqlCode::kSyncInfoInvalid, "init_verify");
    return;
  }
  std::unique_ptr<NarrowSyncInfo> narrow = SyncInfoFromWide(*info);
  if (narrow == nullptr) {
    if (!ErrorPending()) SetError(SqlCode::kOutOfMemory);
    return;
  }
  SynchronizeDatabase(&narrow->record);
  // The work was done on the narrow copy, so its result fields are carried back after a failed
  // synchronization too.
  SyncInfoCopyResult(*info, narrow->record);
}

bool SynchronizeWithParms(const char* profile, const char* text, ptrdiff_t length,
                          SyncObserver observer, void* user_data) {
  if (!runtime::RequireCurrentConnection()) return false;
  const std::string given =
      text == nullptr
          ? std::string()
          : (length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length)));
  const std::string name = profile != nullptr ? profile : "";
  std::string effective = given;
  // A null and an empty profile name are treated alike: the given text stands alone. With a name,
  // the stored profile text is the base and the given text is merged into it before the whole is
  // validated.
  if (!name.empty()) {
    std::optional<std::string> stored = SyncProfileText(*engine_context.database, name);
    if (!stored) return false;
    effective = *stored;
    if (!MergeSyncParms(name, effective, given)) return false;
  }
  if (!SyncParmsValidate(name, effective)) return false;
  std::unique_ptr<ParsedSyncParms> parsed = SyncParmsToRecord(name, effective);
  if (parsed == nullptr) return false;
  // The record belongs to `parsed`, which must live until the synchronization has returned.
  SyncInfoRecord& record = parsed->record;
  if (observer != nullptr) {
    record.observer = observer;
    record.user_data = user_data;
    SynchronizeDatabase(&record);
  } else {
    runtime::SyncListener listener = runtime::GetSyncListener(*engine_context.sqlca);
    // A connection without a listener of its own reports to the process-wide default one.
    if (listener.function == nullptr) {
      GetDefaultSyncObserver(listener.function, listener.user_data);
    }
    // Synchronize ignores the listener when the record has an observer, so the field is cleared
    // first.
    record.observer = nullptr;
    record.user_data = listener.user_data;
    Synchronize(&record, listener.function);
  }
  return !ErrorPending();
}

}  // namespace zm::sync
