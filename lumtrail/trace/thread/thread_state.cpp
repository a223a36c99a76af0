#include "lumtrail/trace/thread/thread_state.h"

#include "common/system/library_entry.h"

namespace lumtrail {
namespace {

// A plain pointer, so that nothing is destroyed behind the thread-end hook's back.
thread_local ThreadTraceState* thread_state = nullptr;

}  // namespace

ThreadTraceState* CurrentThreadState() { return thread_state; }

ThreadTraceState& EnsureThreadState() {
  if (thread_state == nullptr) {
    thread_state = new ThreadTraceState();
    WatchThreadEnd();
  }
  return *thread_state;
}

void ReleaseThreadState() {
  delete thread_state;
  thread_state = nullptr;
}

}  // namespace lumtrail
