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

struct RowLayout {
  std::string table_name;
  uint16_t table_id = 0;
  std::vector<ColumnLayout> columns;
  std::vector<uint16_t> storage_order;  // place i stores column storage_order[i]
  uint16_t long_columns = 0;
  uint32_t image_size = 0;
  uint16_t null_bitmap_size = 0;
  uint16_t flag_bytes = 0;  // F of the packed row

  bool HasLongColumns() const { return long_columns > 0; }
};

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
