#pragma once

#include <cstdint>

#include "zmprov/engine/catalog/table_ids.h"
#include "zmprov/engine/error/sqlca.h"

namespace zm {

inline constexpr uint8_t kConnectionSlotCount = 15;
inline constexpr uint8_t kUserConnectionCount = 14;

// Bits of a connection's commit-mode byte.
enum CommitModeBit : uint8_t {
  kCommitStopSyncDelete = 1,      // deletes are not uploaded
  kCommitFlushAlways = 2,         // flush at every commit
  kCommitFlushByPolicy = 4,       // flush when the flush policy says so
  kCommitReadUncommitted = 16,    // isolation level read_uncommitted
  kCommitChangingReferences = 32  // referencing rows are being changed
};

// Head of a connection's change log: the newest log page of the temporary space, the newest
// entry's position in it, and the statement's bookkeeping. The transaction layer owns the log.
inline constexpr uint32_t kNoLogPage = 0x7FFFFF;
inline constexpr uint16_t kEmptyLogPosition = 65535;
enum ChangeLogFlag : uint8_t {
  kLoggedInsert = 1 << 1,
  kLoggedUpdate = 1 << 2,
  kLoggedDelete = 1 << 3,
  kForeignKeyChecksNeeded = 1 << 4,
};
struct ChangeLogHead {
  uint32_t newest_page = kNoLogPage;
  uint16_t newest_position = kEmptyLogPosition;
  uint16_t entries_per_page = 0;
  uint32_t statement_entries = 0;
  // The statement's inserted rows that still wait for their index entries: its newest insert
  // entries, since only a statement's first entry may be indexed at once.
  uint32_t statement_unindexed_inserts = 0;
  uint8_t flags = 0;

  bool Empty() const { return newest_position == kEmptyLogPosition; }
  void ClearStatement() {
    statement_entries = 0;
    statement_unindexed_inserts = 0;
  }
};

// One of the 15 connection records of a database: 0-13 callers' connections, 14 the internal
// connection. The identity fields keep the table and the value of the last key generated for
// the connection (and of the one pending in the current statement), so that the connection is
// told its own key even after other connections inserted.
struct ConnectionSlot {
  SQLCA* owner = nullptr;
  ChangeLogHead change_log;
  uint8_t commit_mode = 0;
  uint16_t last_identity_table = kNoTableId;
  uint16_t pending_identity_table = kNoTableId;
  uint64_t last_identity_value = 0;
  uint64_t pending_identity_value = 0;

  bool ReadUncommitted() const {
    return (commit_mode & (kCommitReadUncommitted | kCommitChangingReferences)) != 0;
  }
};

}  // namespace zm
