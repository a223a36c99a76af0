/*
 * Reports progress to the run's observer or listener and gives up the engine lock around callbacks
 * and network waits where that is allowed. NotifySyncObserver refreshes the shared status, thins
 * out row events and turns a cancel into a pending error. The two network functions work as a
 * nested pair: the outermost call suspends the engine and its partner resumes it.
 */
#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/time/clock.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/error/narrow_to_wide.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/sync/entry/sync_run.h"

namespace zm::sync {
namespace {

constexpr uint32_t kObserverThrottleMs = 500;

uint32_t NowMs() {
  const auto ticks = platform::CurrentClock().Ticks().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(ticks).count());
}

bool RowLevel(SyncState state) {
  return state == SyncState::kUploadRow || state == SyncState::kDownloadRow;
}

void CallObserver(SyncRun& run) {
  if (run.observer != nullptr) {
    run.observer(&run.status);
  } else if (run.listener != nullptr) {
    run.listener(run.status.user_data, &run.status);
  }
}

bool HasObserver(const SyncRun& run) { return run.observer != nullptr || run.listener != nullptr; }

// The engine lock can be given up only by its outermost holder.
bool CanSuspend() { return engine_context.lock_nesting == 1; }

void RefreshCounters(SyncRun& run) {
  SyncContext& ctx = run.ctx;
  if (run.records_open) {
    // The base is added to what the open stream has counted: a base of 1000 and 250 bytes written
    // report 1250. With no stream open the last totals stand.
    ctx.counters[kBytesSent] = ctx.bytes_sent_base + run.records.TotalWritten();
    ctx.counters[kBytesReceived] = ctx.bytes_received_base + run.records.TotalRead();
    ctx.bytes_received = run.records.TotalRead();
  }
  run.status.counters = ctx.counters;
  run.status.rows_applied = ctx.rows_applied;
  run.status.rows_announced = ctx.rows_announced;
  run.status.table_index = ctx.sync_table_index;
}

}  // namespace

void NotifySyncObserver(SyncRun& run, SyncState state, uint16_t table) {
  SyncStatus& status = run.status;
  status.state = static_cast<uint32_t>(state);
  status.table_name.fill('\0');
  status.table_name_wide.fill(u'\0');
  status.table_number = 0;
  TableDefinition* definition = run.ctx.db->Table(table);
  if ((state == SyncState::kUploadTable || state == SyncState::kDownloadTable) &&
      definition != nullptr) {
    // Numbers start at 1, so that 0 can mean no table: table 0 is reported as 1.
    status.table_number = static_cast<uint16_t>(table + 1);
    const size_t n = std::min(definition->name.size(), kStatusTableNameChars);
    std::memcpy(status.table_name.data(), definition->name.data(), n);
    NarrowToWideBounded(std::string_view(definition->name).substr(0, n), status.table_name_wide);
  }
  status.waiting = 0;
  RefreshCounters(run);
  // Once cancelled, the status is still refreshed but the observer is not called again.
  if (!HasObserver(run) || status.cancel != 0) return;
  if (run.reduce_observer_calls && RowLevel(state)) {
    // After a row event at tick 1000, one at 1400 is dropped and one at 1500 goes out. Zero stands
    // for no earlier event, so a tick of 0 is stored as 1.
    const uint32_t now = NowMs();
    // A tick counter that wrapped below the stored value counts as not recent.
    if (run.last_throttled_tick != 0 && now >= run.last_throttled_tick &&
        now - run.last_throttled_tick < kObserverThrottleMs) {
      return;
    }
    run.last_throttled_tick = now == 0 ? 1 : now;
  } else {
    run.last_throttled_tick = 0;
  }
  // During a row walk the lock is kept, since other threads could change rows under the walk.
  if (!run.block_on_observer && CanSuspend() && !run.ctx.in_row_walk) {
    EngineContext saved;
    SuspendEngine(saved, false, nullptr);
    CallObserver(run);
    ResumeEngine(saved, nullptr);
  } else {
    CallObserver(run);
  }
  // An error already pending is kept.
  if (status.cancel != 0 && !ErrorPending()) SetError(SqlCode::kInterrupted);
}

bool SyncWaitPoll(void* context) {
  auto& run = *static_cast<SyncRun*>(context);
  if (run.records_open) run.records.KeepAlive();
  if (HasObserver(run) && run.status.cancel == 0) {
    run.status.waiting = 1;
    CallObserver(run);
  }
  // False asks the waiter to stop; no error is set here.
  return run.status.cancel == 0;
}

void SyncBeforeNetworkIo(void* context) {
  auto& run = *static_cast<SyncRun*>(context);
  // Counted even when the engine is not suspended, so that each call matches its partner. Two
  // nested waits count 1, 2 and then 1, 0; only the first and the last act.
  if (run.wait_nesting++ != 0) return;
  if (run.ctx.settings.disable_concurrency != 0 || run.ctx.in_row_walk || !CanSuspend()) return;
  // Other threads may use the database while this one waits for the network.
  if (run.state != nullptr) run.state->running = nullptr;
  SuspendEngine(run.saved_context, true, nullptr);
  run.suspended = true;
}

void SyncAfterNetworkIo(void* context) {
  auto& run = *static_cast<SyncRun*>(context);
  if (run.wait_nesting == 0 || --run.wait_nesting != 0) return;
  if (!run.suspended) return;
  run.suspended = false;
  // The lock is taken back before `running` is set again, the reverse of the order in which they
  // were given up.
  ResumeEngine(run.saved_context, nullptr);
  if (run.state != nullptr) run.state->running = &run;
}

}  // namespace zm::sync
