#pragma once

#include <cstdint>
#include <vector>

#include "common/text/wide_string.h"

// A growable array of wide strings whose capacity follows the rules of CByteArray::SetSize:
// n equal to the capacity only moves the size; otherwise the capacity becomes n, or doubles
// when growing with `grow` set and twice the old capacity holds n. Results are CommonResult
// codes; nothing throws.
class CWideStringArray {
 public:
  CWideStringArray() = default;

  int32_t GetSize() const { return static_cast<int32_t>(items_.size()); }
  int32_t GetCapacity() const { return capacity_; }
  // The item at `index`, which must be below the size.
  CWideString& operator[](int32_t index) { return items_[static_cast<size_t>(index)]; }
  const CWideString& operator[](int32_t index) const { return items_[static_cast<size_t>(index)]; }

  // New items are empty; items past n are dropped.
  int SetSize(int32_t n, bool grow = false);
  // Puts a copy of `item` at index GetSize(), growing with the grow flag.
  int Add(const CWideString& item);
  // Assigns copies of items[0..count) from `index` on. Past the capacity the array first grows
  // by SetSize(index + count, true); within it only the size moves.
  int SetAtGrow(int32_t index, const CWideString* items, int32_t count);
  void RemoveAll();

 private:
  std::vector<CWideString> items_;
  int32_t capacity_ = 0;
};
