// The synchronization operations of a connection: starting one, stored profiles, its standing
// listener, the stored result and the undo of a kept partial download.

#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/sync/download/download_phase.h"
#include "zmprov/sync/entry/sync_entry.h"
#include "zmprov/sync/exchange/sync_profile_store.h"

namespace zm::api {
namespace {

// The code that also names a missing user table: here, synchronization is not enabled.
constexpr SqlCode kSyncNotEnabled = SqlCode::kUserTableMissing;
constexpr uint8_t kStateOpenAfterUndo = kStateOpen;

// Runs body under the lock on the current connection; -1092 when the hook it needs is empty.
template <typename Body>
bool WithSyncHook(SQLCA& sqlca, bool hook_set, Body body) {
  EngineLockGuard lock(sqlca);
  if (!hook_set) {
    SetError(kSyncNotEnabled);
    return false;
  }
  body();
  return !ErrorPending();
}

}  // namespace

bool ZMConnectionImpl::Synchronize(const char* profile, const char* parameters,
                                   sync::SyncObserver observer, void* user_data) {
  // The hook pointer is copied once, so the pointer tested for null is the same one that is called
  // later under the lock.
  const auto hook = sync::InstalledSyncHooks().synchronize_with_parms;
  return WithSyncHook(sqlca_, hook != nullptr, [&] {
    if (runtime::RequireCurrentConnection()) hook(profile, parameters, -1, observer, user_data);
  });
}

bool ZMConnectionImpl::Synchronize(const char16_t* profile, const char16_t* parameters,
                                   sync::SyncObserver observer, void* user_data) {
  const auto hook = sync::InstalledSyncHooks().synchronize_with_parms;
  return WithSyncHook(sqlca_, hook != nullptr, [&] {
    if (!runtime::RequireCurrentConnection()) return;
    // The hook takes narrow strings, so it runs inside the callback that receives the converted
    // profile and parameters. The callback's constant true is discarded, and WithSyncHook judges
    // the call by the pending error.
    runtime::CallNarrowForm<runtime::NarrowTarget::kDatabase>(
        [&](const char* narrow_profile, const char* narrow_parameters) {
          hook(narrow_profile, narrow_parameters, -1, observer, user_data);
          return true;
        },
        profile, parameters);
  });
}

bool ZMConnectionImpl::SynchronizeWithInfo(sync::SyncInfoRecord* info) {
  const auto hook = sync::InstalledSyncHooks().synchronize_record;
  return WithSyncHook(sqlca_, hook != nullptr, [&] { hook(info); });
}

// The wide record has a hook of its own, so it is passed on as it is, without the narrowing that
// the wide SetSyncProfile performs.
bool ZMConnectionImpl::SynchronizeWithInfo(sync::SyncInfoRecordWide* info) {
  const auto hook = sync::InstalledSyncHooks().synchronize_wide_record;
  return WithSyncHook(sqlca_, hook != nullptr, [&] { hook(info); });
}

void ZMConnectionImpl::InitSyncInfo(sync::SyncInfoRecord& record) { sync::SyncInfoInit(record); }

void ZMConnectionImpl::InitSyncInfo(sync::SyncInfoRecordWide& record) {
  sync::SyncInfoInit(record);
}

// A null name is refused with kBadArgument, but a null record is allowed and handed on to the
// profile store.
bool ZMConnectionImpl::SetSyncProfile(const char* name, const sync::SyncInfoRecord* record) {
  EngineLockGuard lock(sqlca_);
  if (!runtime::RequireCurrentConnection()) return false;
  if (name == nullptr) {
    SetError(SqlCode::kBadArgument);
    return false;
  }
  return sync::StoreSyncProfile(*CurrentDatabase(), name, record);
}

bool ZMConnectionImpl::SetSyncProfile(const char16_t* name,
                                      const sync::SyncInfoRecordWide* record) {
  EngineLockGuard lock(sqlca_);
  if (!runtime::RequireCurrentConnection()) return false;
  if (name == nullptr) {
    SetError(SqlCode::kBadArgument);
    return false;
  }
  // The narrow copy gets a check word of its own, so the caller's record is checked here.
  if (record != nullptr && record->init_verify != record) {
    // init_verify has to hold the address of the record itself, so a record that was copied
    // bytewise to another address fails here. A null record skips the test.
    SetErrorStr(SqlCode::kSyncInfoInvalid, "init_verify");
    return false;
  }
  // Declared outside the block because the callback below takes the address of the record inside
  // it; the copy must live until StoreSyncProfile has returned.
  std::unique_ptr<sync::NarrowSyncInfo> narrow;
  if (record != nullptr) {
    narrow = sync::SyncInfoFromWide(*record);
    if (narrow == nullptr) {
      SetError(SqlCode::kOutOfMemory);
      return false;
    }
  }
  return runtime::CallNarrowForm<runtime::NarrowTarget::kDatabase>(
      [&](const char* narrow_name) {
        return sync::StoreSyncProfile(*CurrentDatabase(), narrow_name,
                                      narrow != nullptr ? &narrow->record : nullptr);
      },
      name);
}

bool ZMConnectionImpl::RollbackPartialDownload() {
  EngineLockGuard lock(sqlca_);
  if (!runtime::RequireCurrentConnection()) return false;
  DatabaseObject& db = *CurrentDatabase();
  if (!sync::RollbackPartialDownload(db)) {
    // An error already raised by the undo is kept. The general kDownloadNotResumable is set just
    // when the undo failed without giving a reason.
    if (!ErrorPending()) SetError(SqlCode::kDownloadNotResumable);
    return false;
  }
  // The order matters: the undo has succeeded, then the state byte is stored, then the commit
  // runs. The error state is read after the commit, so a failed commit also makes the method
  // return false.
  db.Storage().SetStateByte(kStateOpenAfterUndo);
  db.CommitTransaction(TransactionHooks::Flush::kAlways);
  return !ErrorPending();
}

// Without a current connection the method returns before out is written.
bool ZMConnectionImpl::GetSyncResult(sync::SyncStateRecord& out) {
  EngineLockGuard lock(sqlca_);
  if (!runtime::RequireCurrentConnection()) return false;
  return sync::ReadSyncState(*CurrentDatabase(), out);
}

// Needs no current connection: the function and its user_data are registered together for this
// SQLCA, and the result is true in every case.
bool ZMConnectionImpl::SetSyncListener(runtime::SyncListenerFunction listener, void* user_data) {
  EngineLockGuard lock(sqlca_);
  runtime::SetSyncListener(sqlca_, runtime::SyncListener{listener, user_data});
  return true;
}

}  // namespace zm::api
