#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A growable, owned block of bytes with a size (bytes in use) and a capacity (bytes the array
// reports as allocated). The capacity follows fixed rules that callers may observe:
//   - SetSize(n, grow): n equal to the capacity only moves the size. Otherwise the capacity
//     becomes n, except when growing with `grow` set, where it doubles if twice the old
//     capacity holds n. A capacity of 0 releases the data.
//   - Insert / InsertFill: the capacity becomes the new size exactly.
//   - Remove: when twice the new size is below the capacity, the capacity shrinks to the size.
// Behind the reported capacity the memory itself grows geometrically, so that appending,
// growing and inserting in a loop are amortised constant time per byte.
// Results are CommonResult codes; nothing throws. Offsets of the inserting operations must not
// exceed the size.
class CByteArray {
 public:
  CByteArray() = default;
  // SetSize(n) without growth: n zero bytes.
  explicit CByteArray(int32_t n);
  // A copy of `length` bytes at `bytes`.
  CByteArray(int32_t length, const uint8_t* bytes);
  CByteArray(const CByteArray& other);
  CByteArray(CByteArray&& other) noexcept;
  ~CByteArray() = default;
  CByteArray& operator=(const CByteArray& other);
  CByteArray& operator=(CByteArray&& other) noexcept;

  int32_t GetSize() const { return size_; }
  int32_t GetCapacity() const { return capacity_; }
  // Null when the array has no data block.
  uint8_t* GetData() { return data_.get(); }
  const uint8_t* GetData() const { return data_.get(); }

  // See the class comment. New bytes are zero. kCommonOk or kCommonOutOfMemory.
  int SetSize(int32_t n, bool grow = false);
  // Pointer to byte i; when i is not below the size the size becomes i + 1 (through
  // SetSize(i + 1, true) when i is not below the capacity). Null when memory runs out or i is
  // negative.
  uint8_t* ElementAt(int32_t i);
  uint8_t* operator[](int32_t i) { return ElementAt(i); }

  // Inserts n bytes at `offset` (n <= 0 does nothing). A null source leaves the gap zero.
  int Insert(int32_t offset, const uint8_t* bytes, int32_t n);
  int Insert(int32_t offset, const CByteArray& other);
  // Inserts n copies of *byte at `offset`.
  int InsertFill(int32_t offset, const uint8_t* byte, int32_t n);
  // Removes up to n bytes at `offset`; an offset outside 0..size-1 does nothing.
  int Remove(int32_t offset, int32_t n);
  // Releases the data.
  int RemoveAll() { return SetSize(0); }
  // Copies n bytes to `offset`, growing the array (SetSize(offset + n, true)) as needed.
  int Write(int32_t offset, const uint8_t* bytes, int32_t n);
  // Copies min(offset + n, size) - offset bytes from `offset` to `out` (none when that is not
  // positive).
  int Read(int32_t offset, uint8_t* out, int32_t n) const;

  // Frees the current data and takes over `size` bytes allocated with `new uint8_t[]`; size
  // and capacity become `size`.
  int Attach(uint8_t* block, int32_t size);

  // Same object, or the same size and bytes.
  bool operator==(const CByteArray& other) const;
  bool operator!=(const CByteArray& other) const { return !(*this == other); }

 private:
  // Makes the reported capacity `capacity`, moving the first `keep` bytes when the memory
  // itself must change. False when memory runs out (nothing changed then).
  bool Reshape(int32_t capacity, int32_t keep);
  int InsertGap(int32_t offset, int32_t n);
  // True when `bytes` points into this array's memory, which a growth may move.
  bool PointsInside(const uint8_t* bytes) const;

  std::unique_ptr<uint8_t[]> data_;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
  size_t allocated_ = 0;  // bytes behind data_, at least capacity_
};
