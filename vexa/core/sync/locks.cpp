#include "vexa/core/sync/locks.h"

#include <chrono>

namespace vo {

CvoEvent::WaitResult CvoEvent::Wait(uint32_t milliseconds) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (!changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return set_; })) {
    return kTimedOut;
  }
  if (!manual_) set_ = false;
  return kSignalled;
}

CvoEvent::WaitResult CvoEvent::WaitInfinite() {
  std::unique_lock<std::mutex> hold(mutex_);
  changed_.wait(hold, [this] { return set_; });
  if (!manual_) set_ = false;
  return kSignalled;
}

bool CvoEvent::Set() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    set_ = true;
  }
  if (manual_) {
    changed_.notify_all();
  } else {
    changed_.notify_one();
  }
  return true;
}

bool CvoEvent::Reset() {
  std::lock_guard<std::mutex> hold(mutex_);
  set_ = false;
  return true;
}

}  // namespace vo
