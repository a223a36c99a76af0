#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zm {

inline constexpr int kCollationNameSize = 12;
inline constexpr int kCollationUpperBytes = 128;

// Character class bits of a byte; bits 0-1 count the bytes that follow a multi-byte lead byte.
inline constexpr uint8_t kClassWhiteSpace = 0x80;
inline constexpr uint8_t kClassDigit = 0x40;
inline constexpr uint8_t kClassLetter = 0x20;
inline constexpr uint8_t kClassFollowMask = 0x03;

// One collation: the byte tables that decide comparison, sort keys, case and character length,
// and the map between the collation's code page and Unicode. Each database keeps its own copy
// in its catalog, so the 1,812-byte layout is a stored format.
struct CollationRecord {
  uint32_t reserved;
  std::array<uint8_t, 256> sort;          // weights, case-sensitive
  std::array<uint8_t, 256> sort_no_case;  // weights, case-insensitive
  std::array<uint8_t, 256> lower;
  std::array<uint8_t, 256> upper;
  std::array<uint8_t, 256> char_class;
  // Code points of the 128 upper byte values, ascending, for binary search.
  std::array<uint16_t, kCollationUpperBytes> code_points;
  // 0-127: the code-page byte of code_points[i]; 128-255: byte b's index in code_points.
  std::array<uint8_t, 256> byte_map;
  uint16_t charset_number;
  uint16_t reserved2;
  std::array<char, kCollationNameSize> name;

  std::string_view Name() const;
  const std::array<uint8_t, 256>& Weights(bool case_sensitive) const {
    return case_sensitive ? sort : sort_no_case;
  }
};

inline constexpr size_t kCollationRecordSize = 1812;
static_assert(sizeof(CollationRecord) == kCollationRecordSize);

inline constexpr int kBuiltinCollationCount = 29;

// The built-in records, in name order.
const std::array<CollationRecord, kBuiltinCollationCount>& BuiltinCollations();
// A built-in record by name (case ignored), or null.
const CollationRecord* LookupCollationRecord(std::string_view name);

}  // namespace zm
