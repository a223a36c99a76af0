#pragma once

#include "zmprov/sync/exchange/sync_context.h"

namespace zm {
class DatabaseObject;
}

namespace zm::sync {

// The second half of an exchange: the server's replies, the download data applied row by row
// under the internal connection, and its commit, undo or kept partial state. Everything runs
// under the engine lock with the database current and the internal connection claimed; the
// downloaded rows stay held by the internal connection's slot until they are settled.

// Installs the download reader into the context (the upload's reply reader calls it for the
// record with id 1) and readies the read buffer.
void PrepareDownload(SyncContext& ctx);

// Reads the replies up to the end of the request and finishes the download (or, for an
// upload-only request, saves the result).
bool DownloadPhase(SyncContext& ctx);

// The download data of the record being read: the header, then each participating table.
bool DownloadTables(SyncContext& ctx);

// Settles the downloaded rows, keeps them for a later resume, or undoes them; false when the
// pending error is a communication failure.
bool FinishDownload(SyncContext& ctx);

// Record 23 with the pending SQLCODE, or record 22.
bool SendDownloadAck(SyncContext& ctx);

// For a request that continues a kept partial download: the counters, result fields and
// resume position of the last synchronization. False when either entry is missing.
bool RestoreRestartState(SyncContext& ctx);

// Forgets a kept partial download and undoes its rows; true when one was pending.
bool RollbackPartialDownload(DatabaseObject& db);

}  // namespace zm::sync
