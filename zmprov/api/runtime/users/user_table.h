#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zm::runtime {

// The users who may connect to a database, as one 288-byte record of the database
// (docs/users.md): a capacity of 4, a count, and four entries of a user id, a password hash
// and the salt that went into the hash. Stored little-endian.

inline constexpr size_t kUserTableSize = 288;
inline constexpr uint16_t kUserCapacity = 4;
inline constexpr size_t kUserIdBytes = 32;
// Ids are at most this long, so that the stored id keeps its terminator.
inline constexpr size_t kMaxUserIdBytes = kUserIdBytes - 1;
inline constexpr size_t kPasswordHashBytes = 32;

struct UserEntry {
  std::array<char, kUserIdBytes> id{};  // NUL-padded
  std::array<std::byte, kPasswordHashBytes> hash{};
  uint32_t salt = 0;

  std::string_view Id() const;
};

struct UserTable {
  uint16_t capacity = kUserCapacity;
  uint16_t count = 0;
  std::array<UserEntry, kUserCapacity> entries{};

  // The entry of that id, compared without regard to case over at most 31 bytes.
  std::optional<size_t> Find(std::string_view id) const;
  // Removes entry i: the last entry takes its place.
  void Remove(size_t i);
};

// Reads a stored table. An untrusted record: the count is capped at 4 and each id ends at its
// 32nd byte whatever the record holds. Nothing when the record is too short.
std::optional<UserTable> DecodeUserTable(std::span<const std::byte> record);
void EncodeUserTable(const UserTable& table, std::span<std::byte, kUserTableSize> out);

}  // namespace zm::runtime
