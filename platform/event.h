#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// A signal that threads of one process wait for. A manual-reset event stays set until Reset and
// releases every waiter; an auto-reset event releases one waiter and resets itself as it does.
// Any thread may call any member; the event must outlive its waiters.
class Event {
 public:
  enum class Mode { kManualReset, kAutoReset };
  enum class WaitResult { kSignalled, kTimeout };

  Event(Mode mode, bool initially_set) : manual_(mode == Mode::kManualReset), set_(initially_set) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;

  // Waits until the event is set or the time is over; a zero time only looks.
  WaitResult Wait(std::chrono::milliseconds timeout);
  void WaitForever();

 private:
  bool TakeLocked();

  const bool manual_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_;
};

}  // namespace platform
