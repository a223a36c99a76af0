#pragma once

#include <vector>

#include "zmprov/sync/exchange/sync_context.h"

namespace zm::sync {

// The records of the upload request, each written through the context's record stream; false
// when the stream or the engine holds an error afterwards.
bool SendProtocolHeader(SyncContext& ctx, bool probe);
bool SendTimeout(SyncContext& ctx);
bool SendSequenceIds(SyncContext& ctx);
bool SendCredentials(SyncContext& ctx);
bool SendPublications(SyncContext& ctx);
bool SendTimestampPrecision(SyncContext& ctx);
bool SendSchema(SyncContext& ctx, bool digest_only);
bool SendUploadEnd(SyncContext& ctx);
bool SendResumeRequest(SyncContext& ctx);

// The tables that take part, in upload order.
std::vector<uint16_t> ParticipatingTables(SyncContext& ctx);
// True when neither the stream nor the engine holds an error.
bool RecordsOk(SyncContext& ctx);

}  // namespace zm::sync
