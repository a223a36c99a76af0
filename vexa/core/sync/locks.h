#pragma once

#include <cstdint>
#include <mutex>

#include "platform/event.h"

namespace vo {

// Everything that a scope lock can hold: lists, queues, the log.
class CvoLockableObject {
 public:
  virtual ~CvoLockableObject() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

// A lock that its owner thread may take again; every Lock needs its Unlock.
class CvoCriticalSection : public CvoLockableObject {
 public:
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

// A scope lock that can be taken and released several times; at its end it releases exactly
// what it still holds. An absent object gives a lock that does nothing.
class CvoAutoLock {
 public:
  explicit CvoAutoLock(CvoLockableObject* object) : object_(object) {
    if (object_ != nullptr) Lock();
  }
  ~CvoAutoLock() {
    while (object_ != nullptr && count_ > 0) Unlock();
  }
  CvoAutoLock(const CvoAutoLock&) = delete;
  CvoAutoLock& operator=(const CvoAutoLock&) = delete;

  void Lock() {
    if (object_ == nullptr) return;
    object_->Lock();
    ++count_;
  }
  void Unlock() {
    if (object_ == nullptr || count_ < 1) return;
    object_->Unlock();
    --count_;
  }
  int32_t count() const { return count_; }

 private:
  CvoLockableObject* object_;
  int32_t count_ = 0;
};

// An event that threads wait on: manual-reset stays set until Reset, auto-reset releases one
// waiter and resets itself.
class CvoEvent {
 public:
  enum WaitResult : int32_t { kSignalled = 0, kTimedOut = 1, kFailed = 2 };

  CvoEvent(bool manual_reset, bool initially_set)
      : event_(
            manual_reset ? platform::Event::Mode::kManualReset : platform::Event::Mode::kAutoReset,
            initially_set) {}
  virtual ~CvoEvent() = default;

  virtual WaitResult Wait(uint32_t milliseconds);
  virtual WaitResult WaitInfinite();
  virtual bool Set();
  virtual bool Reset();

 private:
  platform::Event event_;
};

}  // namespace vo
