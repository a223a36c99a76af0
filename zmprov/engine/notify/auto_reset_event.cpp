/*
 * Builds an auto-reset event from a flag, a mutex and a condition variable; the flag remembers a
 * Set made before Wait, and several such sets count as one.
 */
#include <chrono>

#include "zmprov/engine/notify/notification_center.h"

namespace zm {

void AutoResetEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  signal_.notify_one();
}

void AutoResetEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool AutoResetEvent::Wait(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!signal_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return set_; })) {
    return false;
  }
  set_ = false;
  return true;
}

}  // namespace zm
