#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "vexa/core/sync/locks.h"

namespace vo {

// Condition codes passed to the conditions' callback.
enum ConnectionCondition : int32_t {
  CC_READY_TO_CONNECT = 1,
  CC_CANNOT_CONNECT = 2,
  CC_RECONNECT = 3,
  CC_CONNECTION_MGR_DROPPED_CONN = 4,
};

using ConnectionConditionCallback = void (*)(int32_t code, void* context);

// The free bytes available to the caller on the volume of a path; false when it cannot be
// read (`error` gets the system's number). Tests replace it.
using FreeSpaceQuery = bool (*)(const std::u16string& path, uint64_t* free_bytes, int32_t* error);
void SetFreeSpaceQuery(FreeSpaceQuery query);  // null restores the real one

// When the server queue may connect and how long it waits first: the reconnect back-off (at
// once after the first two failed attempts, then 10 seconds each time) and the device's free
// storage in the data folder. While storage is low (under 4 MiB) the client does not connect,
// so that nothing is delivered that cannot be stored; a checker thread looks again every 30
// seconds and announces the recovery through the callback. Owned by the server queue and used
// from its thread; IsLowStorage also runs on the checker thread. The destructor ends the checker.
class CvoConnectionConditions {
 public:
  CvoConnectionConditions(ConnectionConditionCallback callback, void* context);
  ~CvoConnectionConditions();
  CvoConnectionConditions(const CvoConnectionConditions&) = delete;
  CvoConnectionConditions& operator=(const CvoConnectionConditions&) = delete;

  // Ends the checker thread and forgets the callback; the destructor does it too. The owner
  // calls it before it lets go of the object, so that no callback arrives meanwhile.
  void Shutdown();

  void Reset();
  void NextReconnectDelay();
  // Seconds before the next attempt; 3600 with 2964 recorded while storage is low.
  int32_t GetRetryConnectionDelay();
  bool CanConnect();
  bool IsLowStorage();

  int32_t delay() const { return delay_.load(); }
  int32_t attempts() const { return attempts_.load(); }
  bool checker_running();

  static constexpr uint32_t kLowStorageThreshold = 4194304;
  static constexpr uint32_t kLowStorageRecovery = kLowStorageThreshold + 256;
  static constexpr int32_t kLowStorageDelaySeconds = 3600;
  static constexpr int32_t kMaxDelaySeconds = 10;
  static constexpr uint32_t kCheckerIntervalMs = 30000;

 private:
  void StartChecker();
  void RunChecker();
  void Notify(int32_t code);

  // Reset also runs on the checker thread, through the callback.
  std::atomic<int32_t> delay_{0};
  std::atomic<int32_t> attempts_{0};
  std::mutex checker_lock_;
  std::unique_ptr<CvoEvent> checker_event_;
  std::thread checker_;
  ConnectionConditionCallback callback_;
  void* context_;
};

// The process-wide low-storage state (tests).
bool IsLowStorageFlagSet();
void ClearLowStorageFlag();

}  // namespace vo
