#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "lumtrail/trace/config/trace_settings.h"

// What the calling thread tells the trace engine about the work it does: per module a user and
// device, a session id and a passport. Only the owning thread reads or changes its state, so
// nothing here takes a lock.
namespace lumtrail {

struct CTraceUserDevice {
  std::u16string module_name;
  std::u16string user;
  std::u16string device;
  int32_t own_file = 0;  // non-zero: the pair writes log files of its own
};

struct CTracePassport {
  CTracePassport() { live.fetch_add(1, std::memory_order_relaxed); }
  CTracePassport(const CTracePassport&) = delete;
  CTracePassport& operator=(const CTracePassport&) = delete;
  ~CTracePassport() { live.fetch_sub(1, std::memory_order_relaxed); }

  // Whether any thread holds a passport: while none does, a record's filter need not look at
  // the calling thread's state. A thread sees its own passports in this count at once.
  static bool AnyAlive() { return live.load(std::memory_order_relaxed) != 0; }

  int32_t level = kLevelDisable;
  std::u16string device_name;
  std::u16string root_context_id;
  std::u16string transaction_id;

 private:
  static inline std::atomic<int64_t> live{0};
};

struct ThreadTraceState {
  std::map<std::u16string, CTraceUserDevice, NoCaseLess> bindings;
  std::unique_ptr<CTracePassport> passport;
  std::u16string session_id;
};

// The calling thread's state, or null when it has none.
ThreadTraceState* CurrentThreadState();
// Creates the state on first use and asks to hear of the thread's end.
ThreadTraceState& EnsureThreadState();
// Releases the calling thread's state.
void ReleaseThreadState();

}  // namespace lumtrail
