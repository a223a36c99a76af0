/*
 * Keeps two program-wide counters of heap blocks taken and given back, fed in one of two ways
 * chosen at compile time. Without a sanitizer, the replaced operators new and delete at the end
 * count and then call malloc and free; with one, hooks called by its allocator do the counting.
 * The query functions read the same counters either way.
 */
#include "tests/support/alloc/allocation_count.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC defines the macros above, while Clang answers through __has_feature. That test needs its own
// nested #if, since a preprocessor without __has_feature could not parse the call.
#define QV_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifdef QV_SANITIZER_ALLOCATOR
// The sanitizer runtimes of both compilers export these; only one of them ships the header.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_current_allocated_bytes();
}
#endif

namespace {

// Constant-initialized, so blocks taken by static constructors of other files are counted
// correctly. Relaxed order is enough, as the counters guard no other data.
std::atomic<uint64_t> taken{0};
std::atomic<uint64_t> given_back{0};

#ifdef QV_SANITIZER_ALLOCATOR

// Runs inside the allocator, so it must not allocate.
void OnTake(const volatile void*, size_t) { taken.fetch_add(1, std::memory_order_relaxed); }
void OnGiveBack(const volatile void*) { given_back.fetch_add(1, std::memory_order_relaxed); }

const bool hooks_installed = __sanitizer_install_malloc_and_free_hooks(OnTake, OnGiveBack) != 0;

#else

const bool hooks_installed = true;

void* TakeOrNull(size_t size) noexcept {
  taken.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which Take would report as bad_alloc, although new must give a
  // block for size 0.
  return std::malloc(size == 0 ? 1 : size);
}

void* Take(size_t size) {
  if (void* block = TakeOrNull(size)) return block;
  throw std::bad_alloc();
}

void GiveBack(void* block) noexcept {
  // Deleting null is legal and matches no block taken, so it is not counted.
  if (block == nullptr) return;
  given_back.fetch_add(1, std::memory_order_relaxed);
  std::free(block);
}

#endif

}  // namespace

namespace qv_test {

bool CountingHeapBlocks() { return hooks_installed; }
uint64_t HeapBlocksTaken() { return taken.load(std::memory_order_relaxed); }
uint64_t HeapBlocksGivenBack() { return given_back.load(std::memory_order_relaxed); }

size_t HeapBytesInUse() {
#ifdef QV_SANITIZER_ALLOCATOR
  return __sanitizer_get_current_allocated_bytes();
#else
  // This includes blocks from plain malloc, which the two counters do not see in this build.
  return mallinfo2().uordblks;
#endif
}

}  // namespace qv_test

#ifndef QV_SANITIZER_ALLOCATOR
void* operator new(size_t size) { return Take(size); }
void* operator new[](size_t size) { return Take(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return TakeOrNull(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return TakeOrNull(size); }
void operator delete(void* block) noexcept { GiveBack(block); }
void operator delete[](void* block) noexcept { GiveBack(block); }
void operator delete(void* block, size_t) noexcept { GiveBack(block); }
void operator delete[](void* block, size_t) noexcept { GiveBack(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { GiveBack(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { GiveBack(block); }
#endif
