#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// An address range reserved once, whose blocks are committed and given back one at a time, so
// that a cache can grow and shrink without moving its frames. Blocks are kBlockSize bytes.
class ReservedRange {
 public:
  static constexpr size_t kBlockSize = 65536;

  // Reserves blocks × kBlockSize bytes of address space; valid() tells whether it worked.
  explicit ReservedRange(size_t blocks);
  ~ReservedRange();
  ReservedRange(const ReservedRange&) = delete;
  ReservedRange& operator=(const ReservedRange&) = delete;

  bool valid() const { return base_ != nullptr; }
  size_t blocks() const { return blocks_; }
  std::byte* Block(size_t index) const { return base_ + index * kBlockSize; }
  // Makes a block usable (zero-filled); false when the system refuses the memory.
  bool Commit(size_t index);
  // Gives a block's memory back to the system; its address stays reserved.
  void Decommit(size_t index);

 private:
  std::byte* base_ = nullptr;
  size_t blocks_ = 0;
};

// Physical memory of the machine, in bytes.
struct MemoryStatus {
  uint64_t total = 0;
  uint64_t available = 0;
};
MemoryStatus QueryMemoryStatus();

}  // namespace platform
