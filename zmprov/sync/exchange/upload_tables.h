#pragma once

#include "zmprov/sync/exchange/sync_context.h"

namespace zm::sync {

// Records 16, 19 (the changed rows of every participating table) and 17.
bool UploadTables(SyncContext& ctx);

// After the server's answer: every row sent in this upload becomes synchronized
// (FinalizeUploadedRow) or counts as not sent again (ResetUploadMarks). Both walk only the
// changed rows of every user table, with the in-row-walk flag set.
bool FinalizeUploadedRows(SyncContext& ctx);
bool ResetUploadMarks(SyncContext& ctx);

// The new row state of one row; nullopt when it stays. count_delta is added to the table's
// count of rows to upload.
std::optional<uint16_t> FinalizedState(uint16_t state, uint8_t slot, int& count_delta);
std::optional<uint16_t> ResetState(uint16_t state, uint8_t slot, int& count_delta);

}  // namespace zm::sync
