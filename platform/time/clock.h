#pragma once

#include <chrono>
#include <mutex>

namespace platform {

// The process's source of wall-clock time, monotonic ticks and sleep. Every time reading and
// every wait of a back-off goes through the current clock, so that a test can install a
// `ManualClock` and never wait out a delay. The current clock is process-wide; installing one
// is not meant to race with its use (tests install theirs before starting any work).
class Clock {
 public:
  virtual ~Clock() = default;

  // Wall-clock time, UTC.
  virtual std::chrono::system_clock::time_point Now() const = 0;
  // Monotonic time for time-outs and intervals; unaffected by changes of the wall clock.
  virtual std::chrono::steady_clock::time_point Ticks() const = 0;
  // Blocks the calling thread for the duration (a manual clock only moves on).
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// The clock in use: the machine's own unless a test installed another.
Clock& CurrentClock();

// Installs a clock for the life of the object and puts the previous one back afterwards. The
// clock must outlive the object.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

// A clock that stands still until it is moved: `Sleep` and `Advance` move both the wall clock
// and the ticks forward at once and return without waiting. Safe to use from several threads.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point start);

  std::chrono::system_clock::time_point Now() const override;
  std::chrono::steady_clock::time_point Ticks() const override;
  void Sleep(std::chrono::milliseconds duration) override;

  void Advance(std::chrono::milliseconds duration);
  // Moves the wall clock only, as a change of the machine's time would; ticks stay.
  void SetNow(std::chrono::system_clock::time_point now);
  // Total time slept through `Sleep` so far.
  std::chrono::milliseconds Slept() const;

 private:
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point now_;
  std::chrono::steady_clock::time_point ticks_;
  std::chrono::milliseconds slept_{0};
};

}  // namespace platform
