#pragma once

#include <cstdint>

// The library's entry hook: what a deliverable does when it is loaded and unloaded and when a
// thread that used it ends. Linux has no per-thread notice to shared libraries, so a thread
// that keeps per-thread state in the library asks for one with WatchThreadEnd.
enum LibraryEntryReason : uint32_t {
  kLibraryProcessDetach = 0,
  kLibraryProcessAttach = 1,
  kLibraryThreadAttach = 2,
  kLibraryThreadDetach = 3,
};

// Releases the ending thread's state of a layer above this one (the trace engine registers
// one that frees its per-thread trace state when its manager exists). Must not throw.
using ThreadEndHook = void (*)();

// Registers the hook (null removes it); a later call replaces the earlier hook.
void SetThreadEndHook(ThreadEndHook hook);

// Process attach remembers `module` (an address inside the library) for LibraryModule; thread
// detach runs the thread-end hook, if any; other reasons do nothing. Always returns 1 (true).
int LibraryEntryHook(const void* module, uint32_t reason, void* reserved);

// The module remembered at process attach, or null before it.
const void* LibraryModule();

// Arranges for the calling thread's end to reach LibraryEntryHook with kLibraryThreadDetach.
// Calling it again on the same thread changes nothing.
void WatchThreadEnd();
