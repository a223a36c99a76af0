#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace zm {

// The mutex behind the engine lock: re-entrant for its owner, and an uncontended lock or unlock
// is one atomic exchange without a system call. Every call into the engine takes it, often
// several times a row, so it carries no more than that. A thread that finds it held sleeps on
// it (a futex through std::atomic::wait) until the owner lets it go.
class EngineMutex {
 public:
  EngineMutex() = default;
  EngineMutex(const EngineMutex&) = delete;
  EngineMutex& operator=(const EngineMutex&) = delete;

  void lock();
  void unlock();

 private:
  enum State : uint32_t { kFree = 0, kHeld = 1, kContended = 2 };

  std::atomic<uint32_t> state_{kFree};
  // The owning thread; only the owner ever finds its own id here.
  std::atomic<std::thread::id> owner_{};
  uint32_t depth_ = 0;  // entries of the owner, read and written by the owner alone
};

}  // namespace zm
