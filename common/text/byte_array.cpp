/*
 * Manages a byte block through three numbers that must stay ordered: size, then reported capacity,
 * then allocated memory. SetSize, InsertGap and Remove change the capacity through Reshape, which
 * alone decides whether the block is really replaced. Writers either zero or overwrite the bytes
 * they bring into use, because memory past the size may still hold old data.
 */
#include "common/text/byte_array.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "common/text/result_code.h"

namespace {

constexpr int32_t kMaxSize = std::numeric_limits<int32_t>::max();

}  // namespace

CByteArray::CByteArray(int32_t n) { SetSize(n); }

CByteArray::CByteArray(int32_t length, const uint8_t* bytes) {
  if (length > 0) Insert(0, bytes, length);
}

// The copy's capacity is the source's size, not the source's capacity.
CByteArray::CByteArray(const CByteArray& other) { Insert(0, other); }

// The counts are zeroed along with the moved pointer, so the source remains a usable empty array.
CByteArray::CByteArray(CByteArray&& other) noexcept
    : data_(std::move(other.data_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      allocated_(std::exchange(other.allocated_, 0)) {}

CByteArray& CByteArray::operator=(const CByteArray& other) {
  if (this == &other) return *this;
  RemoveAll();
  Insert(0, other);
  return *this;
}

CByteArray& CByteArray::operator=(CByteArray&& other) noexcept {
  if (this == &other) return *this;
  data_ = std::move(other.data_);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  allocated_ = std::exchange(other.allocated_, 0);
  return *this;
}

bool CByteArray::Reshape(int32_t capacity, int32_t keep) {
  const auto wanted = static_cast<size_t>(capacity);
  if (capacity == 0) {
    data_.reset();
    // With 100 bytes allocated, 101 wanted allocates 200, 50 keeps the block and 40 moves to a
    // block of 40. The reported capacity becomes the wanted number in each case.
    allocated_ = 0;
  } else if (wanted > allocated_ || wanted * 2 < allocated_) {
    // Growing doubles the memory so that a run of small growths stays linear; shrinking far
    // gives the memory back.
    const size_t block_size = wanted > allocated_ ? std::max(wanted, allocated_ * 2) : wanted;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[block_size]);
    if (block == nullptr) return false;
    if (keep > 0) std::memcpy(block.get(), data_.get(), static_cast<size_t>(keep));
    data_ = std::move(block);
    allocated_ = block_size;
  }
  capacity_ = capacity;
  return true;
}

int CByteArray::SetSize(int32_t n, bool grow) {
  if (n < 0) n = 0;
  if (n != capacity_) {
    int32_t capacity = n;
    // From capacity 10, growing to 15 gives 20, but growing to 25 gives exactly 25. The
    // half-maximum test keeps the doubling from overflowing.
    if (n > capacity_ && grow && capacity_ <= kMaxSize / 2 && capacity_ * 2 >= n) {
      capacity = capacity_ * 2;
    }
    if (!Reshape(capacity, std::min(size_, n))) return kCommonOutOfMemory;
  }
  // Needed even without a new block: shrinking from 10 to 5 can keep the memory, and a later
  // growth to 8 would otherwise expose old bytes 5 to 7.
  if (n > size_) std::memset(data_.get() + size_, 0, static_cast<size_t>(n - size_));
  size_ = n;
  return kCommonOk;
}

uint8_t* CByteArray::ElementAt(int32_t i) {
  if (i < 0) return nullptr;
  if (i >= size_) {
    // The new size i + 1 would overflow here.
    if (i == kMaxSize) return nullptr;
    if (i >= capacity_) {
      if (SetSize(i + 1, true) != kCommonOk) return nullptr;
    } else {
      // Moves the size by hand because SetSize would lower the capacity: with size 3 and capacity
      // 8, index 5 gives size 6 and leaves 8.
      std::memset(data_.get() + size_, 0, static_cast<size_t>(i + 1 - size_));
      size_ = i + 1;
    }
  }
  return data_.get() + i;
}

int CByteArray::InsertGap(int32_t offset, int32_t n) {
  offset = std::clamp(offset, 0, size_);
  // Compared by subtraction, since adding first could overflow.
  if (n > kMaxSize - size_) return kCommonOutOfMemory;
  const int32_t new_size = size_ + n;
  if (!Reshape(new_size, size_)) return kCommonOutOfMemory;
  uint8_t* data = data_.get();
  // The ranges may overlap, hence memmove. Inserting 2 bytes at 3 into 5 moves bytes 3 and 4 to 5
  // and 6; the caller must fill the gap.
  std::memmove(data + offset + n, data + offset, static_cast<size_t>(size_ - offset));
  size_ = new_size;
  return kCommonOk;
}

bool CByteArray::PointsInside(const uint8_t* bytes) const {
  // std::less orders even pointers into unrelated blocks, which the plain operator does not
  // promise.
  const std::less<const uint8_t*> before;
  return bytes != nullptr && data_ != nullptr && !before(bytes, data_.get()) &&
         before(bytes, data_.get() + allocated_);
}

int CByteArray::Insert(int32_t offset, const uint8_t* bytes, int32_t n) {
  if (n <= 0) return kCommonOk;
  // Opening the gap may free or shift the source bytes, so they are copied out first. The copy
  // lies outside the block, so the recursion ends after one step.
  if (PointsInside(bytes)) {
    const std::vector<uint8_t> copy(bytes, bytes + n);
    return Insert(offset, copy.data(), n);
  }
  const int result = InsertGap(offset, n);
  if (result != kCommonOk) return result;
  // InsertGap has already raised the size, so size_ - n is the old size and this clamp lands on
  // the same offset as the one there.
  uint8_t* gap = data_.get() + std::clamp(offset, 0, size_ - n);
  if (bytes != nullptr) {
    std::memcpy(gap, bytes, static_cast<size_t>(n));
  } else {
    std::memset(gap, 0, static_cast<size_t>(n));
  }
  return kCommonOk;
}

int CByteArray::Insert(int32_t offset, const CByteArray& other) {
  return Insert(offset, other.GetData(), other.GetSize());
}

int CByteArray::InsertFill(int32_t offset, const uint8_t* byte, int32_t n) {
  if (n <= 0 || byte == nullptr) return kCommonOk;
  const uint8_t value = *byte;  // read first: `byte` may point into this array
  const int result = InsertGap(offset, n);
  if (result != kCommonOk) return result;
  std::memset(data_.get() + std::clamp(offset, 0, size_ - n), value, static_cast<size_t>(n));
  return kCommonOk;
}

int CByteArray::Remove(int32_t offset, int32_t n) {
  if (offset < 0 || offset >= size_ || n <= 0) return kCommonOk;
  n = std::min(n, size_ - offset);
  uint8_t* data = data_.get();
  std::memmove(data + offset, data + offset + n, static_cast<size_t>(size_ - offset - n));
  size_ -= n;
  if (size_ * 2 < capacity_) Reshape(size_, size_);  // a failed shrink keeps the larger block
  return kCommonOk;
}

int CByteArray::Write(int32_t offset, const uint8_t* bytes, int32_t n) {
  if (n <= 0 || offset < 0) return kCommonOk;
  if (n > kMaxSize - offset) return kCommonOutOfMemory;
  if (PointsInside(bytes)) {
    const std::vector<uint8_t> copy(bytes, bytes + n);
    return Write(offset, copy.data(), n);
  }
  const int32_t end = offset + n;
  if (end > capacity_) {
    const int result = SetSize(end, true);
    if (result != kCommonOk) return result;
  } else if (end > size_) {
    // Clears from the old end, so a write beyond it leaves zeros between: size 4, offset 6 and 2
    // bytes zero 4 to 7. A null source keeps those zeros and leaves earlier bytes untouched.
    std::memset(data_.get() + size_, 0, static_cast<size_t>(end - size_));
    size_ = end;
  }
  if (bytes != nullptr) std::memcpy(data_.get() + offset, bytes, static_cast<size_t>(n));
  return kCommonOk;
}

int CByteArray::Read(int32_t offset, uint8_t* out, int32_t n) const {
  if (offset < 0 || n <= 0 || offset >= size_) return kCommonOk;
  const int32_t count = std::min(n, size_ - offset);
  std::memcpy(out, data_.get() + offset, static_cast<size_t>(count));
  return kCommonOk;
}

int CByteArray::Attach(uint8_t* block, int32_t size) {
  data_.reset(block);
  size_ = block == nullptr ? 0 : std::max(size, 0);
  capacity_ = size_;
  allocated_ = static_cast<size_t>(size_);
  return kCommonOk;
}

bool CByteArray::operator==(const CByteArray& other) const {
  if (this == &other) return true;
  // The size is tested first, as an empty array may have no block to compare.
  return size_ == other.size_ && (size_ == 0 || std::memcmp(data_.get(), other.data_.get(),
                                                            static_cast<size_t>(size_)) == 0);
}
