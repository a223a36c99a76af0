#pragma once

#include <array>
#include <cstdint>

#include "zmprov/engine/error/sqlca.h"

namespace zm {

class DatabaseObject;
struct DatabaseSettings;
class LongValueAccess;

// The failure fields of a started database. The database object owns them; the error state
// reads and writes them through the current context while that database is current.
struct DatabaseFailureState {
  uint16_t sensitive_depth = 0;  // Nonzero while a commit is writing.
  bool failing = false;
  bool recorded = false;
  ErrorRecord status;

  bool IsFailing() const { return sensitive_depth > 0 || failing; }
};

inline constexpr uint8_t kNoConnectionNumber = 15;
inline constexpr uint8_t kInternalConnectionNumber = 14;
// Save-and-clear brackets nest (clean-up inside clean-up); deeper brackets share the top slot.
inline constexpr uint8_t kSavedStatusDepth = 8;

// The engine's per-call state, one block that the engine lock copies out and back whole around
// waits outside the engine. Used only under the engine lock; one instance per process.
struct EngineContext {
  SQLCA* sqlca = nullptr;
  uint8_t connection_slot = kNoConnectionSlot;
  bool error_pending = false;
  uint8_t ignore_count = 0;
  uint8_t error_count = 0;
  uint8_t saved_depth = 0;
  std::array<ErrorRecord, kSavedStatusDepth> saved_status{};
  void* error_handler = nullptr;
  uint8_t connection_number = kNoConnectionNumber;
  DatabaseObject* database = nullptr;
  DatabaseFailureState* database_failure = nullptr;
  uint8_t lock_nesting = 0;
  uint32_t page_reads = 0;
  ErrorRecord status_before;
  // What the current database installed besides the fields above (DatabaseObject::Select),
  // filled only by SuspendEngine, so that a resumed call finds its own database's again.
  const DatabaseSettings* suspended_settings = nullptr;
  LongValueAccess* suspended_long_values = nullptr;
};

// The process's engine context.
extern EngineContext engine_context;

// Makes a database (or none) current. failure may be null only when database is.
inline void SelectDatabase(DatabaseObject* database, DatabaseFailureState* failure) {
  engine_context.database = database;
  engine_context.database_failure = failure;
}

}  // namespace zm
