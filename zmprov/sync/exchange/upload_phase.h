#pragma once

#include "zmprov/sync/exchange/sync_context.h"

namespace zm::sync {

// The first half of an exchange: the opening records, feature negotiation, the recovery of an
// upload of unknown outcome, schema and changed rows, and the end of the request. False when
// an error is pending afterwards.
bool UploadPhase(SyncContext& ctx);

bool ProbeServerFeatures(SyncContext& ctx);
// Asks for the outcome of the last upload and marks its rows by the answer.
bool QueryUploadState(SyncContext& ctx);
// On the server's request: the whole schema and an empty upload.
bool ResendSchema(SyncContext& ctx);

// One reply record, acted on as far as the upload needs (download data goes to the context's
// download reader); false on a framing failure or a pending error.
bool ReadReplyRecord(SyncContext& ctx);
// The server's feature record (type 36).
bool ProcessFeatureRecord(SyncContext& ctx);

// Sequence ids: the current one becomes the previous one (an acknowledged upload), or goes.
bool AdvanceSequenceIds(DatabaseObject& db);
bool RemoveCurrentSequenceId(DatabaseObject& db);

// Writes the result of the synchronization so far (see SaveSyncResult in sync_state.h).
void SaveSyncResult(SyncContext& ctx);

}  // namespace zm::sync
