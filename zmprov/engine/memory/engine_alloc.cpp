/*
 * Wraps malloc and free with a flagged variant that stores its own length, so that EngineFree can
 * zero a block without being told its size. EngineFree looks for that header on the strength of
 * its flags alone, so kAllocWiped must be given there exactly when it was given to the allocation.
 * AlignedCarve allocates nothing and just divides a region the caller already has.
 */
#include "zmprov/engine/memory/engine_alloc.h"

#include <cstdlib>
#include <cstring>

#include "zmprov/engine/error/error_state.h"

namespace zm {
namespace {

constexpr size_t kWipeRounding = 4;

// Zeroing through a volatile pointer so that the wipe is not optimised away before free().
void Wipe(void* block, size_t size) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(block);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

AllocFailureHook g_failure_hook = nullptr;

}  // namespace

void SetAllocFailureHook(AllocFailureHook hook) { g_failure_hook = hook; }

void* EngineAlloc(size_t size, uint8_t flags) {
  if (g_failure_hook != nullptr && g_failure_hook(size)) return nullptr;
  if ((flags & kAllocWiped) != 0) {
    // Size 10 gives (10 + 16 + 3) / 4 * 4 = 28 bytes, header included.
    const size_t total =
        (size + kWipeHeaderSize + kWipeRounding - 1) / kWipeRounding * kWipeRounding;
    if (total > UINT32_MAX) return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(total));
    if (block == nullptr) return nullptr;
    // Zeroing has to come before the size is stored, or it would erase the header.
    if ((flags & kAllocZero) != 0) std::memset(block, 0, total);
    const auto stored = static_cast<uint32_t>(total);
    std::memcpy(block, &stored, sizeof(stored));
    return block + kWipeHeaderSize;
  }
  // malloc(0) may return null, which would look like exhaustion, so one byte is asked for.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr && (flags & kAllocZero) != 0) std::memset(block, 0, size);
  return block;
}

void* EngineAllocOrRaise(size_t size, uint8_t flags) {
  void* block = EngineAlloc(size, flags);
  if (block == nullptr) SetError(SqlCode::kOutOfMemory);
  return block;
}

void EngineFree(void* block, uint8_t flags) {
  if (block == nullptr) return;
  if ((flags & kAllocWiped) != 0) {
    uint8_t* start = static_cast<uint8_t*>(block) - kWipeHeaderSize;
    uint32_t total = 0;
    std::memcpy(&total, start, sizeof(total));
    Wipe(start, total);
    std::free(start);
    return;
  }
  std::free(block);
}

void* AlignedCarve(size_t alignment, size_t size, uint8_t*& cursor, size_t& bytes_left) {
  const auto address = reinterpret_cast<uintptr_t>(cursor);
  // With alignment 8, address 13 gives 8 - 5 = 3. The outer mask turns the 8 of an aligned address
  // into 0.
  const size_t gap = (alignment - (address & (alignment - 1))) & (alignment - 1);
  // On null, cursor and bytes_left keep their values.
  if (gap + size > bytes_left) return nullptr;
  uint8_t* piece = cursor + gap;
  cursor = piece + size;
  bytes_left -= gap + size;
  return piece;
}

}  // namespace zm
