/*
 * Hands out the process's clock through one atomic pointer, where null stands for the machine's
 * own clock. ScopedClock swaps that pointer and keeps the old value, so nested scopes must end in
 * the reverse order of their creation. ManualClock keeps its times under a mutex, and its Sleep
 * advances them instead of blocking.
 */
#include "platform/time/clock.h"

#include <atomic>
#include <thread>

namespace platform {
namespace {

class MachineClock : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override {
    return std::chrono::system_clock::now();
  }
  std::chrono::steady_clock::time_point Ticks() const override {
    return std::chrono::steady_clock::now();
  }
  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

MachineClock& TheMachineClock() {
  static MachineClock clock;
  return clock;
}

std::atomic<Clock*> current_clock{nullptr};

}  // namespace

Clock& CurrentClock() {
  Clock* clock = current_clock.load(std::memory_order_acquire);
  return clock != nullptr ? *clock : TheMachineClock();
}

ScopedClock::ScopedClock(Clock& clock)
    : previous_(current_clock.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() { current_clock.store(previous_, std::memory_order_release); }

ManualClock::ManualClock(std::chrono::system_clock::time_point start)
    : now_(start), ticks_(std::chrono::steady_clock::time_point{}) {}

std::chrono::system_clock::time_point ManualClock::Now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::chrono::steady_clock::time_point ManualClock::Ticks() const {
  std::lock_guard lock(mutex_);
  return ticks_;
}

void ManualClock::Sleep(std::chrono::milliseconds duration) {
  {
    // The lock must end with this block: Advance takes the same non-recursive mutex, so holding it
    // across that call would deadlock.
    std::lock_guard lock(mutex_);
    if (duration.count() > 0) slept_ += duration;
  }
  Advance(duration);
  // Lets the thread that should run during the wait do so.
  std::this_thread::yield();
}

void ManualClock::Advance(std::chrono::milliseconds duration) {
  // Ticks are monotonic and must not run backwards, so a zero or negative step changes nothing.
  if (duration.count() <= 0) return;
  std::lock_guard lock(mutex_);
  now_ += duration;
  ticks_ += duration;
}

void ManualClock::SetNow(std::chrono::system_clock::time_point now) {
  std::lock_guard lock(mutex_);
  now_ = now;
}

std::chrono::milliseconds ManualClock::Slept() const {
  std::lock_guard lock(mutex_);
  return slept_;
}

}  // namespace platform
