#include "zmprov/engine/lock/engine_mutex.h"

namespace zm {

void EngineMutex::lock() {
  const std::thread::id me = std::this_thread::get_id();
  if (owner_.load(std::memory_order_relaxed) == me) {
    ++depth_;
    return;
  }
  uint32_t seen = kFree;
  if (!state_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
    // Mark the mutex contended, so that its release wakes a sleeper, and sleep until it is free.
    if (seen != kContended) seen = state_.exchange(kContended, std::memory_order_acquire);
    while (seen != kFree) {
      state_.wait(kContended, std::memory_order_relaxed);
      seen = state_.exchange(kContended, std::memory_order_acquire);
    }
  }
  owner_.store(me, std::memory_order_relaxed);
  depth_ = 1;
}

void EngineMutex::unlock() {
  if (--depth_ != 0) return;
  owner_.store(std::thread::id(), std::memory_order_relaxed);
  if (state_.exchange(kFree, std::memory_order_release) == kContended) state_.notify_one();
}

}  // namespace zm
