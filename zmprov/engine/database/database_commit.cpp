/*
 * Ends statements and transactions for a database and decides when its storage is checkpointed. An
 * installed transaction hook takes over the end of a statement, a commit or a rollback; the
 * remaining lines of those methods serve an engine without that hook. On that path a commit either
 * flushes at once or is only counted in flush_policy, and Flush sets the count back to zero.
 */
#include <chrono>

#include "platform/time/clock.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"

namespace zm {

uint32_t FlushPolicy::NowMs() {
  const auto ticks = platform::CurrentClock().Ticks().time_since_epoch();
  // The 32-bit value wraps after about 49.7 days, so only unsigned differences between two
  // readings mean anything.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(ticks).count());
}

bool DatabaseObject::EndStatement() {
  TransactionHooks& hooks = InstalledTransactionHooks();
  if (hooks.end_statement_changes) return hooks.end_statement_changes(*this);
  return !ErrorPending();
}

bool DatabaseObject::Flush() {
  if (!Started()) return false;
  flush_policy.commits = 0;
  flush_policy.last_flush_tick = FlushPolicy::NowMs();
  // A flush in the middle of a schema update would store a half-built schema.
  if (schema_update_mode != SchemaUpdateMode::kNone) return true;
  return storage_->Checkpoint();
}

bool DatabaseObject::CommitTransaction(TransactionHooks::Flush flush) {
  TransactionHooks& hooks = InstalledTransactionHooks();
  if (hooks.commit) return hooks.commit(*this, flush);
  if (ErrorPending()) return false;
  bool flush_now = flush == TransactionHooks::Flush::kAlways;
  if (flush == TransactionHooks::Flush::kByMode) {
    const ConnectionSlot* slot = CurrentConnectionSlot();
    // A commit with no connection slot flushes. With only kCommitFlushByPolicy (4) set, 4 & 2 is
    // 0, so the commit is just counted.
    flush_now = slot == nullptr || (slot->commit_mode & kCommitFlushAlways) != 0;
  }
  if (flush_now) return Flush();
  ++flush_policy.commits;
  return true;
}

void DatabaseObject::RollbackTransaction() {
  TransactionHooks& hooks = InstalledTransactionHooks();
  if (hooks.rollback) hooks.rollback(*this);
}

bool DatabaseObject::CheckpointConnection() {
  if (!Started() || failure.recorded) return false;
  return Flush();
}

}  // namespace zm
