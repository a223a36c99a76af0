#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace zm {

// The bump allocator of one statement: nodes, names, lists and plan operators live here and die
// together with the arena. A failed statement unwinds with one exception, so what is placed here
// must own no heap memory (it is never destroyed one by one). Blocks are 8 KB, or the size of a
// larger request; the whole arena is bounded so that a statement whose copies grow without end
// (nested BETWEEN doubles its operand) fails with -78 instead of eating the machine.
class DsArena {
 public:
  static constexpr size_t kBlockSize = 8192;
  static constexpr size_t kDefaultLimit = size_t{256} << 20;

  explicit DsArena(size_t limit = kDefaultLimit) : limit_(limit) {}
  DsArena(const DsArena&) = delete;
  DsArena& operator=(const DsArena&) = delete;

  // Zeroed memory aligned to max_align_t; raises -78 at `position` when the bound is reached.
  void* Alloc(size_t size, uint32_t position = 0);

  template <typename T, typename... Args>
  T* New(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (Alloc(sizeof(T))) T(std::forward<Args>(args)...);
  }

  // Zeroed room for `count` objects of a trivial type, such as a list of node pointers.
  template <typename T>
  T* NewArray(size_t count, uint32_t position = 0) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    const size_t size = count > limit_ / sizeof(T) ? limit_ + 1 : count * sizeof(T);
    return static_cast<T*>(Alloc(size, position));
  }

  // Copies `length` bytes and a NUL.
  char* CopyText(const char* text, size_t length);

  struct Mark {
    size_t blocks;
    size_t used;
    size_t total;
  };
  Mark GetMark() const { return Mark{blocks_.size(), used_, total_}; }
  // Frees every block newer than the mark and returns to it.
  void Release(const Mark& mark);

  size_t TotalBytes() const { return total_; }

 private:
  struct Block {
    std::unique_ptr<std::byte[]> data;
    size_t capacity;
  };
  size_t limit_;
  std::vector<Block> blocks_;
  size_t used_ = 0;
  size_t total_ = 0;
};

}  // namespace zm
