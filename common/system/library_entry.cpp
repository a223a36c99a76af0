/*
 * Turns the end of a watched thread into a call of the one registered hook, through a thread-local
 * object whose destructor enters LibraryEntryHook.
 */
#include "common/system/library_entry.h"

#include <atomic>

namespace {

constexpr int kTrue = 1;

std::atomic<ThreadEndHook> thread_end_hook{nullptr};
std::atomic<const void*> library_module{nullptr};

// Lives in each watched thread; its destructor runs as the thread ends.
struct ThreadEndWatch {
  ~ThreadEndWatch() { LibraryEntryHook(LibraryModule(), kLibraryThreadDetach, nullptr); }
};

}  // namespace

void SetThreadEndHook(ThreadEndHook hook) { thread_end_hook.store(hook); }

int LibraryEntryHook(const void* module, uint32_t reason, void* /*reserved*/) {
  switch (reason) {
    case kLibraryProcessAttach:
      library_module.store(module);
      break;
    case kLibraryThreadDetach:
      // Loaded once into a local, so the pointer tested is the pointer called even if
      // SetThreadEndHook swaps it meanwhile.
      if (const ThreadEndHook hook = thread_end_hook.load(); hook != nullptr) hook();
      break;
    default:
      break;
  }
  return kTrue;
}

const void* LibraryModule() { return library_module.load(); }

void WatchThreadEnd() {
  // Constructed on a thread's first pass only, so repeated calls still give one notice.
  thread_local ThreadEndWatch watch;
  (void)watch;
}
