#include "zmprov/engine/lock/engine_mutex.h"

namespace zm {

void EngineMutex::WaitForRelease(uint32_t seen) {
  // Mark the mutex contended, so that its release wakes a sleeper, and sleep until it is free.
  if (seen != kContended) seen = state_.exchange(kContended, std::memory_order_acquire);
  while (seen != kFree) {
    state_.wait(kContended, std::memory_order_relaxed);
    seen = state_.exchange(kContended, std::memory_order_acquire);
  }
}

void EngineMutex::WakeWaiter() { state_.notify_one(); }

}  // namespace zm
