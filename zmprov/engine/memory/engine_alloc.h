#pragma once

#include <cstddef>
#include <cstdint>

namespace zm {

// Allocation flags: zero the block; put a size header in front so that freeing can wipe it.
inline constexpr uint8_t kAllocZero = 2;
inline constexpr uint8_t kAllocWiped = 4;
inline constexpr size_t kWipeHeaderSize = 16;

// A heap block, or null. With kAllocWiped the pointer lies 16 bytes into a block of the
// requested size + 16 rounded up to 4, whose first word holds that size. Key material and
// pages of encrypted databases are allocated so.
void* EngineAlloc(size_t size, uint8_t flags);
// EngineAlloc that records -78 when no block can be had.
void* EngineAllocOrRaise(size_t size, uint8_t flags);
// Frees a block with the flags it was allocated with; a wiped block is zeroed first.
void EngineFree(void* block, uint8_t flags);

// Lets tests make allocations fail: while the hook answers true for a size, EngineAlloc gives
// null. Null removes it.
using AllocFailureHook = bool (*)(size_t size);
void SetAllocFailureHook(AllocFailureHook hook);

// Carves an aligned piece from a region: the cursor rounded up to the alignment (a power of
// two), or null when gap + size exceed the bytes left. Moves the cursor past the piece.
void* AlignedCarve(size_t alignment, size_t size, uint8_t*& cursor, size_t& bytes_left);

}  // namespace zm
