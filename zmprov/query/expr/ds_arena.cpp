/*
 * Hands out zeroed, aligned pieces of the newest block and opens another block when a request does
 * not fit. The limit counts whole block capacities, so a first request of one byte already uses
 * 8192 of it.
 */
#include "zmprov/query/expr/ds_arena.h"

#include <cstring>

#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/value/sql_type.h"

namespace zm {

namespace {
constexpr size_t kAlign = alignof(std::max_align_t);
size_t RoundUp(size_t size) { return (size + kAlign - 1) & ~(kAlign - 1); }
}  // namespace

void* DsArena::Alloc(size_t size, uint32_t position) {
  // A size beyond the bound could wrap when rounded up.
  if (size > limit_) RaiseAtStatement(static_cast<int32_t>(SqlCode::kOutOfMemory), position);
  const size_t rounded = RoundUp(size == 0 ? 1 : size);
  // Only the last block is tried; the unused tail of an earlier one stays unused.
  if (blocks_.empty() || blocks_.back().capacity - used_ < rounded) {
    const size_t capacity = rounded > kBlockSize ? rounded : kBlockSize;
    if (total_ + capacity > limit_) {
      RaiseAtStatement(static_cast<int32_t>(SqlCode::kOutOfMemory), position);
    }
    std::unique_ptr<std::byte[]> data(new (std::nothrow) std::byte[capacity]);
    if (!data) RaiseAtStatement(static_cast<int32_t>(SqlCode::kOutOfMemory), position);
    blocks_.push_back(Block{std::move(data), capacity});
    used_ = 0;
    total_ += capacity;
  }
  std::byte* result = blocks_.back().data.get() + used_;
  used_ += rounded;
  std::memset(result, 0, rounded);
  return result;
}

char* DsArena::CopyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(Alloc(length + 1));
  if (length != 0) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// Marks must be released newest first, because `used` refers to the block that was last when the
// mark was taken. Pointers obtained after the mark become invalid.
void DsArena::Release(const Mark& mark) {
  while (blocks_.size() > mark.blocks) blocks_.pop_back();
  used_ = mark.used;
  total_ = mark.total;
}

}  // namespace zm
