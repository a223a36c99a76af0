// The synchronization exports of a connection: synchronize with progress through a callback
// object, the stored result, the standing listener and the undo of a kept partial download.

#include <algorithm>
#include <string_view>

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/callback_handshake.h"
#include "zmprov/api/exports/connection_call.h"
#include "zmprov/api/exports/timestamp_convert.h"
#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/engine/datetime/timestamp.h"
#include "zmprov/sync/entry/sync_status.h"

using zm::api::ConnectionCall;
using zm::api::Put;
using zm::api::ZMConnectionImpl;

namespace {

// Flattens the engine's status into the interface's record. The counters sit in one array indexed
// by SyncCounter, and some change name on the way: kEqualRowsReceived becomes unchanged_received
// and kTruncateDeletesReceived becomes truncated_rows. A new field in the record must be copied
// here, or it stays zero from the initializer.
NativeSyncStatus ToNative(const zm::sync::SyncStatus& s) {
  NativeSyncStatus n{};
  n.state = static_cast<uint16_t>(s.state);
  n.table_count = s.table_count;
  n.table_index = s.table_index;
  n.table_number = s.table_number;
  using C = zm::sync::SyncCounter;
  n.bytes_sent = s.counters[C::kBytesSent];
  n.inserts_sent = s.counters[C::kInsertsSent];
  n.updates_sent = s.counters[C::kUpdatesSent];
  n.deletes_sent = s.counters[C::kDeletesSent];
  n.bytes_received = s.counters[C::kBytesReceived];
  n.inserts_received = s.counters[C::kInsertsReceived];
  n.updates_received = s.counters[C::kUpdatesReceived];
  n.unchanged_received = s.counters[C::kEqualRowsReceived];
  n.deletes_received = s.counters[C::kDeletesReceived];
  n.missing_deletes_received = s.counters[C::kMissingDeletesReceived];
  n.truncated_rows = s.counters[C::kTruncateDeletesReceived];
  n.waiting = s.waiting;
  n.rows_applied = s.rows_applied;
  n.rows_total = s.rows_announced;
  return n;
}

// Common end of both callback routes: converts the status and passes it to the thunk with the
// table name and the cancel field. The status is taken as non-const because its own cancel field
// is handed on, not the copy's.
void Publish(void* handshake, zm::sync::SyncStatus& status) {
  // The view is measured up to the first zero character, so the name in the array must be
  // terminated.
  const std::u16string_view name(status.table_name_wide.data());
  zm::api::SyncObserverThunk(handshake, ToNative(status), name, status.cancel);
}

// The observer of a synchronization started with a callback object.
void HandshakeObserver(zm::sync::SyncStatus* status) { Publish(status->user_data, *status); }

// The standing listener: its user data is the callback object's hand-shake.
void HandshakeListener(void* user_data, const void* status) {
  // The listener signature delivers a const untyped pointer, while Publish needs a mutable
  // SyncStatus; the object behind it must really be one.
  Publish(user_data, *static_cast<zm::sync::SyncStatus*>(const_cast<void*>(status)));
}

}  // namespace

extern "C" {

// Runs the synchronization to its end on the calling thread's call. With a callback object,
// HandshakeObserver receives the handshake as user data; without one, no observer is installed, so
// HandshakeObserver never sees a null handshake from here.
int32_t ZMNativeConnSynchronize(ZMConnection* connection, const char16_t* parameters,
                                ZMCallback* callback) {
  zm::api::CallbackHandshake* handshake = zm::api::HandshakeOf(callback);
  const int32_t status = ConnectionCall(connection, [&](ZMConnectionImpl& c) {
    c.Synchronize(static_cast<const char16_t*>(nullptr), parameters,
                  handshake != nullptr ? HandshakeObserver : nullptr, handshake);
  });
  // Comes after ConnectionCall has returned, because the observer uses the handshake during the
  // synchronization. It runs whether the status is success or failure, which is why the status is
  // held in a local.
  if (handshake != nullptr) handshake->Terminate();
  return status;
}

int32_t ZMNativeConnGetSyncResult(ZMConnection* connection, uint16_t* authentication_status,
                                  int64_t* authentication_value, uint8_t* ignored_rows,
                                  uint8_t* partial_download_kept, uint16_t* stream_error_code,
                                  char16_t* stream_error_params, int32_t* stream_system_error,
                                  NativeTimestamp* sync_time, uint8_t* upload_ok) {
  zm::sync::SyncStateRecord record;
  bool found = false;
  const int32_t status = ConnectionCall(connection, [&](ZMConnectionImpl& c) {
    found = c.GetSyncResult(record);
    // With no stored result nothing is written, and the outputs keep what the caller had in them.
    if (!found) return;
    Put(authentication_status, record.auth_status);
    Put(authentication_value, static_cast<int32_t>(record.auth_value));
    Put(ignored_rows, record.ignored_rows != 0 ? 1 : 0);
    Put(partial_download_kept, record.partial_download_kept != 0 ? 1 : 0);
    Put(stream_error_code, record.stream_error_code);
    Put(stream_system_error, record.stream_error_system);
    Put(upload_ok, record.upload_ok != 0 ? 1 : 0);
    if (stream_error_params != nullptr) {
      // The search is bounded by the array: if no zero is found, the whole array is the text, so
      // the record need not be terminated.
      const std::string_view text(
          record.stream_error_parms.data(),
          std::find(record.stream_error_parms.begin(), record.stream_error_parms.end(), '\0') -
              record.stream_error_parms.begin());
      const std::u16string wide = zm::runtime::WideFrom<zm::runtime::NarrowTarget::kAnsi>(text);
      // The caller's buffer must hold ZM_SYNC_ERROR_PARAMS_CHARS characters. Longer text is cut
      // one short of that, which leaves room for the terminator written below.
      const size_t n = std::min<size_t>(wide.size(), ZM_SYNC_ERROR_PARAMS_CHARS - 1);
      std::copy_n(wide.begin(), n, stream_error_params);
      stream_error_params[n] = u'\0';
    }
    // The stored time is decoded into engine parts first and only then turned into the interface's
    // record, whose months count from 1 and whose fraction is in milliseconds.
    if (sync_time != nullptr) {
      zm::DateTimeParts parts{};
      zm::TimestampDecode(record.time, parts);
      *sync_time = zm::api::FromEngineParts(parts);
    }
  });
  return found ? status : 0;
}

int32_t ZMNativeConnSetSyncListener(ZMConnection* connection, ZMCallback* callback,
                                    int32_t remove) {
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) {
    // A nonzero remove passes a null listener, with the handshake still given as user data. The
    // handshake is not terminated here as it is after a synchronization, since a standing listener
    // goes on being called after this returns.
    c.SetSyncListener(remove != 0 ? nullptr : HandshakeListener, zm::api::HandshakeOf(callback));
  });
}

int32_t ZMNativeConnRollbackPartialDownload(ZMConnection* connection) {
  return ConnectionCall(connection, [](ZMConnectionImpl& c) { c.RollbackPartialDownload(); });
}

}  // extern "C"
