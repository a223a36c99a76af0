#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lumtrail {

// A thread's last few lookups by exact module name, for the record path: a thread traces into
// few modules, most often the same one many times. An entry holds while its owner and
// generation stand; what it points to must live at least as long. One per thread, so nothing
// here takes a lock.
template <typename Value>
class ThreadLookupCache {
 public:
  static constexpr size_t kEntries = 4;

  // The cached value, or null.
  Value* Find(uint64_t owner, uint64_t generation, std::u16string_view name) const {
    for (size_t i = 0; i < kEntries; ++i) {
      // The most recent entry first.
      const Entry& entry = entries_[(last_ + kEntries - i) % kEntries];
      if (entry.owner == owner && entry.generation == generation && SameName(entry.name, name)) {
        return entry.value;
      }
    }
    return nullptr;
  }

  void Store(uint64_t owner, uint64_t generation, std::u16string_view name, Value* value) {
    last_ = (last_ + 1) % kEntries;
    Entry& entry = entries_[last_];
    entry.owner = owner;
    entry.generation = generation;
    entry.name.assign(name);
    entry.value = value;
  }

 private:
  struct Entry {
    uint64_t owner = 0;  // 0: empty
    uint64_t generation = 0;
    std::u16string name;
    Value* value = nullptr;
  };

  // Module names are short: a loop here costs less than a call of memcmp.
  static bool SameName(const std::u16string& cached, std::u16string_view name) {
    if (cached.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      if (cached[i] != name[i]) return false;
    }
    return true;
  }

  std::array<Entry, kEntries> entries_;
  size_t last_ = 0;
};

}  // namespace lumtrail
