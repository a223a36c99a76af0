#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <utility>

#include "common/text/cursor_list.h"

namespace com_Telmora_Corrowin {

// Values keyed by an int id, kept in ascending id order, with a cursor for GetFirst/GetNext.
// Owns its values; a map of pointers leaves deleting what they point to to its owner.
template <typename V>
class CIdMap {
 public:
  CIdMap() = default;
  CIdMap(const CIdMap& other) : entries_(other.entries_) {}
  CIdMap& operator=(const CIdMap& other) {
    entries_ = other.entries_;
    position_ = 0;
    return *this;
  }

  // The stored value, or null.
  V* Lookup(int32_t key) {
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
  }
  const V* Lookup(int32_t key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
  }

  // Inserts the key or replaces its value; `stored` receives the address of the stored value.
  int SetAt(int32_t key, const V& value, V** stored = nullptr) {
    V& slot = entries_[key];
    slot = value;
    if (stored != nullptr) *stored = &slot;
    return 0;
  }

  int SetAt(int32_t key, V&& value, V** stored = nullptr) {
    V& slot = entries_[key];
    slot = std::move(value);
    if (stored != nullptr) *stored = &slot;
    return 0;
  }

  // The value at a position in key order, or null.
  V* GetAt(int32_t position) {
    if (position < 0 || position >= GetCount()) return nullptr;
    return &std::next(entries_.begin(), position)->second;
  }

  V* GetFirst() {
    position_ = 0;
    return Current();
  }
  V* GetNext() {
    ++position_;
    return Current();
  }

  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  void RemoveAll() {
    entries_.clear();
    position_ = 0;
  }

  // Reading in key order without touching the cursor.
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }

 private:
  V* Current() { return GetAt(static_cast<int32_t>(position_)); }

  std::map<int32_t, V> entries_;
  size_t position_ = 0;
};

// The lists of settings the store hands out.
template <typename T>
using SettingsList = CCursorList<T>;

}  // namespace com_Telmora_Corrowin
