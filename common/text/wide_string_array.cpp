#include "common/text/wide_string_array.h"

#include <limits>
#include <new>

#include "common/text/result_code.h"

namespace {

constexpr int32_t kMaxSize = std::numeric_limits<int32_t>::max();

}  // namespace

int CWideStringArray::SetSize(int32_t n, bool grow) {
  if (n < 0) n = 0;
  int32_t capacity = capacity_;
  if (n != capacity_) {
    capacity = n;
    if (n > capacity_ && grow && capacity_ <= kMaxSize / 2 && capacity_ * 2 >= n) {
      capacity = capacity_ * 2;
    }
  }
  try {
    items_.resize(static_cast<size_t>(n));
    if (capacity == 0) {
      items_.shrink_to_fit();
    } else if (static_cast<size_t>(capacity) > items_.capacity()) {
      items_.reserve(static_cast<size_t>(capacity));
    }
  } catch (const std::bad_alloc&) {
    return kCommonOutOfMemory;
  }
  capacity_ = capacity;
  return kCommonOk;
}

int CWideStringArray::Add(const CWideString& item) { return SetAtGrow(GetSize(), &item, 1); }

int CWideStringArray::SetAtGrow(int32_t index, const CWideString* items, int32_t count) {
  if (index < 0 || count <= 0 || items == nullptr) return kCommonOk;
  if (count > kMaxSize - index) return kCommonOutOfMemory;
  // Copies first: `items` may lie in this array, which growing moves.
  std::vector<CWideString> copies;
  try {
    copies.assign(items, items + count);
  } catch (const std::bad_alloc&) {
    return kCommonOutOfMemory;
  }
  const int32_t end = index + count;
  if (end > capacity_) {
    const int result = SetSize(end, true);
    if (result != kCommonOk) return result;
  } else if (end > GetSize()) {
    // Within the capacity only the size moves, as CByteArray::ElementAt does.
    try {
      items_.resize(static_cast<size_t>(end));
    } catch (const std::bad_alloc&) {
      return kCommonOutOfMemory;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    items_[static_cast<size_t>(index) + static_cast<size_t>(i)] =
        std::move(copies[static_cast<size_t>(i)]);
  }
  return kCommonOk;
}

void CWideStringArray::RemoveAll() {
  items_.clear();
  items_.shrink_to_fit();
  capacity_ = 0;
}
