#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zmprov/engine/value/sql_type.h"

namespace zm {

// What a row image and a packed row need of a table definition: per column its type byte
// (low 5 bits type, bit 7 nullable), declared size, name, offset in the image and null-bit
// number; the storage order; and the sizes derived from them. The catalog fills it when it
// loads a table; MakeRowLayout builds one from column types for new tables.
struct ColumnLayout {
  uint8_t type_flags = 0;
  uint16_t size = 0;
  std::string name;
  uint32_t offset = 0;
  uint16_t null_bit = 0;

  SqlType Type() const { return TypeOfFlags(type_flags); }
  bool Nullable() const { return (type_flags & kColumnNullableBit) != 0; }
};

inline constexpr uint32_t kRowImageHeaderSize = 4;
inline constexpr uint8_t kRowImageMarker = 15;

// Where a column's NULL flag lives in a row image: bit null_bit + 1 of the bitmap after the
// header (bit 0 is not used by columns).
inline constexpr uint32_t NullByteOffset(uint16_t null_bit) {
  return kRowImageHeaderSize + ((null_bit + 1u) >> 3);
}
inline constexpr uint8_t NullBitMask(uint16_t null_bit) {
  return static_cast<uint8_t>(1u << ((null_bit + 1u) & 7));
}

// One column of the storage order with what packing and unpacking it needs at hand, so that a
// row is walked without looking at its column descriptions.
struct StoredColumn {
  uint32_t offset = 0;
  uint32_t null_byte = 0;
  uint16_t column = 0;
  uint16_t size = 0;
  SqlType type = SqlType{};
  uint8_t null_mask = 0;
  bool nullable = false;
  bool long_value = false;
};

struct RowLayout {
  std::string table_name;
  uint16_t table_id = 0;
  std::vector<ColumnLayout> columns;
  std::vector<uint16_t> storage_order;  // place i stores column storage_order[i]
  uint16_t long_columns = 0;
  uint32_t image_size = 0;
  uint16_t null_bitmap_size = 0;
  uint16_t flag_bytes = 0;  // F of the packed row
  // The storage order spelled out (IndexStoredColumns); empty until then.
  std::vector<StoredColumn> stored;

  bool HasLongColumns() const { return long_columns > 0; }
};

// Derives `stored` from the columns and the storage order; builders of a layout call it last.
void IndexStoredColumns(RowLayout& layout);

// Flag bits of one column in a packed row: its NULL bit and a value bit for smallint, integer,
// st_geometry, bigint, bit and timestamp with time zone.
int PackedFlagBitsForColumn(SqlType type, bool nullable);
uint16_t TableComputePackedFlagBytes(const RowLayout& layout);

struct ColumnSpec {
  std::string name;
  SqlType type;
  uint16_t size;
  bool nullable;
};
// Lays the columns out in the image (aligned, after the header and null bitmap), stored in the
// order given.
RowLayout MakeRowLayout(const std::string& table_name, uint16_t table_id,
                        const std::vector<ColumnSpec>& columns);

}  // namespace zm
