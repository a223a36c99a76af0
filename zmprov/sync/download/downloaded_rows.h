#pragma once

#include <cstdint>

namespace zm {
class DatabaseObject;
}

namespace zm::sync {

struct SyncContext;

// Called every so many rows of a walk, so that a long walk keeps the conversation alive.
using WalkKeepAlive = void (*)(void* context);
struct WalkPulse {
  WalkKeepAlive call = nullptr;
  void* context = nullptr;
};

// Walks over the rows a download holds in the internal connection's slot. Each runs under the
// engine lock with the database current.

// The row stored last whose long values are not complete: it is in no index yet.
struct UnindexedRow {
  uint16_t table = 0;
  uint32_t row = 0;
};

// Gives every downloaded row back: stored rows go, replaced and deleted rows are current again.
// checkpoint_each checkpoints after each table.
bool UndoDownloadedRows(DatabaseObject& db, bool checkpoint_each, const UnindexedRow& unindexed,
                        WalkPulse pulse = {});

// The referential steps of the download's commit: rows that referred to deleted or replaced
// rows are marked deleted in turn (until nothing changes), and stored rows of tables that
// check their foreign keys are dropped when a parent is missing.
bool CheckDownloadedRows(DatabaseObject& db, WalkPulse pulse = {});

// The first step of the commit: stored rows take state 0 in the internal slot, which is what
// recovery keeps once the database notes that its internal rows are being committed (and
// erases while it does not).
bool ReadyDownloadedRows(DatabaseObject& db, WalkPulse pulse = {});

// Makes every downloaded row an ordinary committed one: deleted and replaced rows go.
bool SettleDownloadedRows(DatabaseObject& db, bool checkpoint_each, WalkPulse pulse = {});

}  // namespace zm::sync
