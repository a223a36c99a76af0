/*
 * Turns a list of column descriptions into the byte positions of a row image. MakeRowLayout
 * assigns offsets and null bits in one pass, then derives the packed flag size and last the flat
 * storage-order list. Both derivations read the finished columns, so they have to follow the loop.
 */
#include "zmprov/engine/value/row_layout.h"

namespace zm {

int PackedFlagBitsForColumn(SqlType type, bool nullable) {
  int bits = nullable ? 1 : 0;
  switch (type) {
    case SqlType::kSmallint:
    case SqlType::kInteger:
    case SqlType::kGeometry:
    case SqlType::kBigint:
    case SqlType::kBit:
    case SqlType::kTimestampTz:
      ++bits;
      break;
    default:
      break;
  }
  return bits;
}

// Rounds up to whole bytes: three nullable integers need 6 bits and so 1 byte, five need 10 bits
// and so 2.
uint16_t TableComputePackedFlagBytes(const RowLayout& layout) {
  int bits = 0;
  for (const ColumnLayout& c : layout.columns)
    bits += PackedFlagBitsForColumn(c.Type(), c.Nullable());
  return static_cast<uint16_t>((bits + 7) / 8);
}

void IndexStoredColumns(RowLayout& layout) {
  // Clearing first lets the list be rebuilt after the columns or their order change.
  layout.stored.clear();
  layout.stored.reserve(layout.storage_order.size());
  for (const uint16_t column : layout.storage_order) {
    const ColumnLayout& c = layout.columns[column];
    StoredColumn s;
    s.offset = c.offset;
    s.null_byte = NullByteOffset(c.null_bit);
    s.column = column;
    s.size = c.size;
    s.type = c.Type();
    s.null_mask = NullBitMask(c.null_bit);
    s.nullable = c.Nullable();
    s.long_value = IsLongType(c.Type());
    layout.stored.push_back(s);
  }
}

RowLayout MakeRowLayout(const std::string& table_name, uint16_t table_id,
                        const std::vector<ColumnSpec>& columns) {
  RowLayout layout;
  layout.table_name = table_name;
  layout.table_id = table_id;
  uint16_t nullable = 0;
  for (const ColumnSpec& c : columns) nullable = static_cast<uint16_t>(nullable + c.nullable);
  // Bit 0 of the bitmap is not used by columns.
  layout.null_bitmap_size = static_cast<uint16_t>((nullable + 1 + 7) / 8);
  // With one nullable column the data may start at 4 + 1 = 5. A leading integer is then aligned up
  // to 8, a smallint after it lands at 12, and the end at 14 is rounded up to an image of 16
  // bytes.
  uint32_t offset = kRowImageHeaderSize + layout.null_bitmap_size;
  uint16_t null_bit = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnSpec& spec = columns[i];
    ColumnLayout c;
    c.name = spec.name;
    c.size = spec.size;
    c.type_flags =
        static_cast<uint8_t>(TypeCode(spec.type) | (spec.nullable ? kColumnNullableBit : 0));
    uint32_t alignment = 1;
    const uint32_t size = TypeStorageSize(spec.type, spec.size, &alignment);
    offset = (offset + alignment - 1) / alignment * alignment;
    c.offset = offset;
    offset += size;
    // A column that is not nullable gets 0, the same number as the first nullable one, so null_bit
    // has a meaning only once the nullable flag has been tested.
    c.null_bit = spec.nullable ? null_bit++ : 0;
    if (IsLongType(spec.type)) ++layout.long_columns;
    layout.columns.push_back(c);
    layout.storage_order.push_back(static_cast<uint16_t>(i));
  }
  layout.image_size = (offset + 7) / 8 * 8;
  layout.flag_bytes = TableComputePackedFlagBytes(layout);
  IndexStoredColumns(layout);
  return layout;
}

}  // namespace zm
