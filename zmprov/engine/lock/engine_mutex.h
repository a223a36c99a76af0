#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace zm {

// The mutex behind the engine lock: re-entrant for its owner, and an uncontended lock or unlock
// is one atomic exchange without a system call. Every call into the engine takes it, often
// several times a row, so its uncontended paths are inline and carry no more than that. A
// thread that finds it held sleeps on it (a futex through std::atomic::wait) until the owner
// lets it go.
class EngineMutex {
 public:
  EngineMutex() = default;
  EngineMutex(const EngineMutex&) = delete;
  EngineMutex& operator=(const EngineMutex&) = delete;

  void lock() {
    const std::thread::id me = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return;
    }
    uint32_t seen = kFree;
    if (!state_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
      WaitForRelease(seen);
    }
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
  }

  void unlock() {
    if (--depth_ != 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    if (state_.exchange(kFree, std::memory_order_release) == kContended) WakeWaiter();
  }

 private:
  enum State : uint32_t { kFree = 0, kHeld = 1, kContended = 2 };

  // The contended paths: sleeps until the mutex is this thread's (seen: the state the failed
  // exchange found), and wakes one sleeper after a release.
  void WaitForRelease(uint32_t seen);
  void WakeWaiter();

  std::atomic<uint32_t> state_{kFree};
  // The owning thread; only the owner ever finds its own id here.
  std::atomic<std::thread::id> owner_{};
  uint32_t depth_ = 0;  // entries of the owner, read and written by the owner alone
};

}  // namespace zm
