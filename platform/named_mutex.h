#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A mutex shared by every process of the machine that opens the same name: an flock on a lock
// file in the state folder, re-entrant for the thread that holds it. The lock file stays; it
// holds no data. A process that dies releases its hold with its descriptors.
class NamedMutex {
 public:
  // Creates or opens the lock file; nullptr when it cannot be created.
  static std::unique_ptr<NamedMutex> Open(const std::u16string& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Waits at most the time-out for the mutex; false when the wait timed out or failed.
  bool Lock(int32_t timeout_ms);
  // Gives back one Lock that succeeded.
  void Unlock();

 private:
  struct State;
  explicit NamedMutex(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform
