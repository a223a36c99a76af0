/*
 * Serialises engine calls behind one mutex and keeps the shared engine context in step with
 * whoever holds it. The outermost entry binds the context to the caller's SQLCA and connection. A
 * suspend copies the context out before letting the mutex go, and the matching resume puts that
 * copy back once the mutex is held again. Users are counted under a second mutex, and the last one
 * to leave runs the hooks and resets the context.
 */
#include "zmprov/engine/lock/engine_lock.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <thread>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_mutex.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/engine/value/value_ref.h"

namespace zm {
namespace {

constexpr size_t kMaxShutdownHooks = 16;

EngineMutex engine_mutex;
// Guards the user count and the hook list; never held while waiting for the engine lock.
std::mutex users_mutex;
uint32_t engine_users = 0;
std::array<ShutdownHook, kMaxShutdownHooks> shutdown_hooks{};
size_t shutdown_hook_count = 0;
ConnectionSelector connection_selector = nullptr;
SyncObserver default_observer = nullptr;
void* default_observer_context = nullptr;

void SelectNoConnection() {
  engine_context.connection_number = kNoConnectionNumber;
  SelectDatabase(nullptr, nullptr);
}

}  // namespace

void SetConnectionSelector(ConnectionSelector selector) { connection_selector = selector; }

void EnterEngineLock(SQLCA& sqlca) {
  engine_mutex.lock();
  if (engine_context.lock_nesting++ != 0) return;
  engine_context.sqlca = &sqlca;
  engine_context.error_pending = false;
  engine_context.saved_depth = 0;
  ResetSqlcaStatus(sqlca);
  engine_context.connection_slot = sqlca.ConnectionSlot();
  // Clears what the previous holder selected, because the selector below does not run for
  // kNoConnectionSlot or while none is installed.
  SelectNoConnection();
  if (connection_selector != nullptr && engine_context.connection_slot != kNoConnectionSlot) {
    connection_selector(engine_context.connection_slot);
  }
}

void LeaveEngineLock() {
  if (engine_context.lock_nesting > 0) --engine_context.lock_nesting;
  engine_mutex.unlock();
}

void SuspendEngine(EngineContext& saved, bool yield, SuspendedPin* pin) {
  bool give_way = false;
  if (yield && engine_context.page_reads > kFairnessPageReads) {
    // Reset before the context is copied, or the resume would bring the old count back and the
    // next yielding suspend would give way again. With the limit at 200, 201 reads give way and
    // 200 do not.
    engine_context.page_reads = 0;
    give_way = true;
  }
  saved = engine_context;
  // Other holders select databases of their own meanwhile.
  saved.suspended_settings = &CurrentDatabaseSettings();
  saved.suspended_long_values = CurrentLongValueAccess();
  if (pin != nullptr) pin->Unpin();
  // The copy keeps the count from before this step: at nesting 1 the shared count drops to 0, so
  // the next thread makes an outermost entry, and the resume restores 1.
  if (engine_context.lock_nesting > 0) --engine_context.lock_nesting;
  engine_context.error_handler = nullptr;
  engine_mutex.unlock();
  if (give_way) std::this_thread::yield();
}

void ResumeEngine(const EngineContext& saved, SuspendedPin* pin) {
  engine_mutex.lock();
  engine_context = saved;
  SetCurrentDatabaseSettings(saved.suspended_settings);
  SetLongValueAccess(saved.suspended_long_values);
  if (pin != nullptr) pin->Repin();
}

bool EngineAddUser(SQLCA& sqlca) {
  {
    // Counted before waiting for the engine lock, so that a last user on its way out sees the
    // newcomer and skips the shutdown.
    std::lock_guard<std::mutex> users(users_mutex);
    ++engine_users;
  }
  EnterEngineLock(sqlca);
  return true;
}

void EngineReleaseUser() {
  LeaveEngineLock();
  std::array<ShutdownHook, kMaxShutdownHooks> hooks{};
  size_t count = 0;
  {
    std::lock_guard<std::mutex> users(users_mutex);
    if (engine_users == 0 || --engine_users != 0) return;
    hooks = shutdown_hooks;
    count = shutdown_hook_count;
  }
  std::lock_guard<EngineMutex> lock(engine_mutex);
  {
    // A user that came while this one waited for the lock has the engine ready and keeps it.
    std::lock_guard<std::mutex> users(users_mutex);
    if (engine_users != 0) return;
  }
  // Runs with users_mutex free, so a hook can ask for the user count without blocking on its own
  // thread.
  for (size_t i = count; i > 0; --i) hooks[i - 1]();
  ClearErrorCallback();
  default_observer = nullptr;
  default_observer_context = nullptr;
  engine_context = EngineContext{};
}

void SetDefaultSyncObserver(SQLCA& sqlca, SyncObserver observer, void* context) {
  EngineLockGuard guard(sqlca);
  default_observer = observer;
  default_observer_context = context;
}

void GetDefaultSyncObserver(SyncObserver& observer, void*& context) {
  observer = default_observer;
  context = default_observer_context;
}

uint32_t EngineUserCount() {
  std::lock_guard<std::mutex> users(users_mutex);
  return engine_users;
}

void AddEngineShutdownHook(ShutdownHook hook) {
  std::lock_guard<std::mutex> users(users_mutex);
  // Ends the search at the filled part; the slots after it are null.
  const auto end = shutdown_hooks.begin() + static_cast<std::ptrdiff_t>(shutdown_hook_count);
  if (std::find(shutdown_hooks.begin(), end, hook) != end) return;
  if (shutdown_hook_count < kMaxShutdownHooks) shutdown_hooks[shutdown_hook_count++] = hook;
}

}  // namespace zm
