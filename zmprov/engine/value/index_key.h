#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zmprov/engine/value/row_buffer.h"

namespace zm {

inline constexpr uint16_t kKeyColumnMask = 0x3FFF;
inline constexpr uint16_t kKeyDescendingBit = 0x4000;
inline constexpr uint16_t kIndexExactKeyFlag = 0x400;

// What key building needs of an index definition. `flags` carries the exact-key flag, written
// by every BuildIndexKey call.
struct IndexLayout {
  uint8_t key_capacity = 4;
  std::vector<uint16_t> key_columns;
  uint16_t flags = 0;

  bool ExactKey() const { return (flags & kIndexExactKeyFlag) != 0; }
};

// Key bytes of the first min(columns, key columns) key columns, whose memcmp order is the SQL
// order. Sets the exact-key flag when the key decides the order by itself. `exact_prefix`
// receives how many leading bytes decide alone: the end of the first text column whose sort key
// may not hold its whole text (the key length when there is none).
uint8_t BuildIndexKey(const RowBuffer& row, IndexLayout& index, size_t columns,
                      std::span<uint8_t> out, size_t* exact_prefix = nullptr);

// Encoders; each writes at most `remaining` bytes and returns the bytes used.
size_t KeyBytesU16(uint16_t v, bool is_null, uint8_t* out, size_t remaining);
size_t KeyBytesU32(uint32_t v, bool is_null, uint8_t* out, size_t remaining);
size_t KeyBytesU64(uint64_t v, bool is_null, uint8_t* out, size_t remaining);
size_t KeyBytesByte(uint8_t v, bool is_null, uint8_t* out, size_t remaining);
size_t KeyBytesNumeric(const ValueRef& v, bool is_null, uint8_t* out, size_t remaining);
size_t KeyBytesDateTime(const ValueRef& v, bool with_micros, bool is_null, uint8_t* out,
                        size_t remaining);

int CompareKeys(const RowBuffer& a, const RowBuffer& b, const IndexLayout& index, size_t columns);
int CompareColumn(const RowBuffer& a, const RowBuffer& b, size_t column);
bool HasNullKeyColumn(const RowBuffer& row, const IndexLayout& index, size_t columns);
// Copies key columns place by place (NULL bit, then the value's in-row bytes); returns 1 when a
// copied column was NULL, else 0.
int CopyKeyColumns(RowBuffer& dest, std::span<const uint16_t> dest_columns, const RowBuffer& src,
                   std::span<const uint16_t> src_columns);

}  // namespace zm
