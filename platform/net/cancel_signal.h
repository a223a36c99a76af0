#pragma once

#include <atomic>

namespace platform {

// A flag that wakes the waits of sockets that watch it. Cancel may be called from any thread at
// any time; it only sets the flag, so it frees nothing that a blocked operation still uses. The
// flag stays set until Reset, and every wait that starts while it is set ends at once. Reset
// belongs to the thread that runs the operations; a Cancel that races with it may be lost.
class CancelSignal {
 public:
  CancelSignal();
  ~CancelSignal();
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;

  void Cancel();
  void Reset();
  // A look at the flag, without a system call: sockets ask before every send and receive.
  bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // The descriptor that becomes readable once cancelled, for the waits of this layer.
  int WaitHandle() const { return event_fd_; }

 private:
  int event_fd_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace platform
