#include "zmprov/api/runtime/users/user_table.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/file/little_endian.h"

namespace zm::runtime {
namespace {

constexpr size_t kCapacityOffset = 12;
constexpr size_t kCountOffset = 14;
constexpr size_t kEntriesOffset = 16;
constexpr size_t kEntrySize = 68;
constexpr size_t kHashOffset = kUserIdBytes;
constexpr size_t kSaltOffset = kHashOffset + kPasswordHashBytes;
static_assert(kSaltOffset + sizeof(uint32_t) == kEntrySize);
static_assert(kEntriesOffset + kUserCapacity * kEntrySize == kUserTableSize);

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameId(std::string_view a, std::string_view b) {
  a = a.substr(0, kMaxUserIdBytes);
  b = b.substr(0, kMaxUserIdBytes);
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

}  // namespace

std::string_view UserEntry::Id() const {
  const auto end = std::find(id.begin(), id.end(), '\0');
  return {id.data(), static_cast<size_t>(end - id.begin())};
}

std::optional<size_t> UserTable::Find(std::string_view wanted) const {
  for (size_t i = 0; i < count; ++i) {
    if (SameId(entries[i].Id(), wanted)) return i;
  }
  return std::nullopt;
}

void UserTable::Remove(size_t i) {
  if (i >= count) return;
  entries[i] = entries[count - 1u];
  entries[count - 1u] = UserEntry{};
  --count;
}

std::optional<UserTable> DecodeUserTable(std::span<const std::byte> record) {
  if (record.size() < kUserTableSize) return std::nullopt;
  UserTable table;
  table.capacity = LoadLittle<uint16_t>(record, kCapacityOffset);
  table.count = std::min(LoadLittle<uint16_t>(record, kCountOffset), kUserCapacity);
  for (size_t i = 0; i < table.count; ++i) {
    UserEntry& entry = table.entries[i];
    const size_t at = kEntriesOffset + i * kEntrySize;
    std::memcpy(entry.id.data(), record.data() + at, kMaxUserIdBytes);
    entry.id[kMaxUserIdBytes] = '\0';
    std::memcpy(entry.hash.data(), record.data() + at + kHashOffset, kPasswordHashBytes);
    entry.salt = LoadLittle<uint32_t>(record, at + kSaltOffset);
  }
  return table;
}

void EncodeUserTable(const UserTable& table, std::span<std::byte, kUserTableSize> out) {
  std::fill(out.begin(), out.end(), std::byte{0});
  StoreLittle(out, kCapacityOffset, table.capacity);
  StoreLittle(out, kCountOffset, table.count);
  for (size_t i = 0; i < std::min(table.count, kUserCapacity); ++i) {
    const UserEntry& entry = table.entries[i];
    const size_t at = kEntriesOffset + i * kEntrySize;
    std::memcpy(out.data() + at, entry.id.data(), kUserIdBytes);
    std::memcpy(out.data() + at + kHashOffset, entry.hash.data(), kPasswordHashBytes);
    StoreLittle(out, at + kSaltOffset, entry.salt);
  }
}

}  // namespace zm::runtime
