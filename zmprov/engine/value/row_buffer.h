#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zmprov/engine/value/row_layout.h"
#include "zmprov/engine/value/value_ref.h"

namespace zm {

inline constexpr size_t kMaxLongRefs = 255;

// The packed row, as row records store it (a stored format: every byte binds):
//   flag bitmap   F bytes, bit i in byte i >> 3 (least significant first): per column in storage
//                 order its NULL bit when nullable (1 = NULL), then its value bit when its type
//                 has one (the sign of smallint, integer, bigint, the SRID and the zone offset;
//                 the value of bit). A NULL column has only its NULL bit.
//   values        per column that is not NULL, its packed bytes (pack.h)
//   references    8 bytes per non-NULL long column, in storage order     } only in tables with
//   count         1 byte, the number of references                      } long columns

// A row image: every column at its own offset, NULLs in a bitmap from byte 4. It owns its image,
// or views one that the caller keeps alive. The layout outlives the buffer.
class RowBuffer {
 public:
  explicit RowBuffer(const RowLayout& layout);
  RowBuffer(const RowLayout& layout, std::span<uint8_t> image);
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;

  const RowLayout& Layout() const { return *layout_; }
  std::span<uint8_t> Image() { return image_; }
  std::span<const uint8_t> Image() const { return image_; }
  uint8_t* ColumnAddress(size_t n) { return image_.data() + layout_->columns[n].offset; }
  const uint8_t* ColumnAddress(size_t n) const {
    return image_.data() + layout_->columns[n].offset;
  }
  // A reference to column n for a cursor id.
  ValueRef Column(size_t n, uint16_t cursor_id = kNoValueId) {
    const ColumnLayout& c = layout_->columns[n];
    return ValueRef(layout_->table_id, cursor_id, ColumnAddress(n), c.type_flags, c.size);
  }
  ValueRef Column(size_t n) const {
    const ColumnLayout& c = layout_->columns[n];
    return ValueRef(layout_->table_id, kNoValueId, const_cast<uint8_t*>(ColumnAddress(n)),
                    c.type_flags, c.size);
  }

  void Clear();
  void CopyFrom(std::span<const uint8_t> image);
  void SetAllNull(bool on);
  bool GetNullBit(size_t n) const {
    const uint16_t bit = layout_->columns[n].null_bit;
    return (image_[NullByteOffset(bit)] & NullBitMask(bit)) != 0;
  }
  void SetNullBit(size_t n, bool on) {
    const uint16_t bit = layout_->columns[n].null_bit;
    uint8_t& byte = image_[NullByteOffset(bit)];
    const uint8_t mask = NullBitMask(bit);
    byte = static_cast<uint8_t>(on ? (byte | mask) : (byte & ~mask));
  }
  bool IsColumnNull(size_t n) const { return layout_->columns[n].Nullable() && GetNullBit(n); }
  // NULL on a column that is not nullable raises -195 (column, table); false then.
  bool SetColumnNull(size_t n, bool on);

  // The packed size; with out null only measures. More than 255 long references raise -1117
  // and give 0. `capacity` bounds the write.
  size_t Pack(uint8_t* out, size_t capacity) const;
  // Unpacks the first min(columns, count) columns in storage order, checking every length
  // against the input's end and the columns' limits; nothing is raised (callers know whether the
  // bytes came from a page or a download). `consumed` excludes the reference list.
  bool Unpack(std::span<const uint8_t> packed, size_t columns, bool references_follow,
              size_t& consumed, size_t& long_count);
  // Unpack of a stored record: damage raises -305 with reason 13.
  bool UnpackStored(std::span<const uint8_t> packed, size_t columns);

 private:
  const RowLayout* layout_;
  std::vector<uint8_t> owned_;
  std::span<uint8_t> image_;
};

// A row packed once, into bytes of its own that hold most rows, else into memory it takes.
// Empty when the row cannot be packed (the error, if any, is pending).
class PackedRow {
 public:
  explicit PackedRow(const RowBuffer& row);
  PackedRow(const PackedRow&) = delete;
  PackedRow& operator=(const PackedRow&) = delete;

  std::span<const uint8_t> Bytes() const { return {data_, size_}; }

 private:
  static constexpr size_t kInlineSize = 512;
  std::array<uint8_t, kInlineSize> inline_;
  std::vector<uint8_t> large_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// True when the stored record equals the row packed now, byte for byte.
bool StoredRowMatches(const RowBuffer& row, std::span<const uint8_t> stored);

size_t RowSizeWithLongRefs(const RowLayout& layout, size_t size, size_t count);
size_t RowSizeWithoutLongRefs(const RowLayout& layout, std::span<const uint8_t> row);

// The long-value references at the end of a packed row: count byte last, references before it.
class LongRefList {
 public:
  // False when the count byte names more references than the row holds.
  bool OpenBuffer(std::span<const uint8_t> row);
  bool CreateInBuffer(size_t count, std::span<uint8_t> row);
  // The next 8-byte reference, or null after the last.
  const uint8_t* Next();
  size_t Count() const { return count_; }

 private:
  const uint8_t* first_ = nullptr;
  size_t count_ = 0;
  size_t next_ = 0;
};

// Bit n (1-based) of a byte string, counted from its end.
bool BitStringTest(const uint8_t* bytes, size_t length, size_t n);
void BitStringSet(uint8_t* bytes, size_t length, size_t n);
void BitStringClear(uint8_t* bytes, size_t length, size_t n);
// Sets the first clear bit from the end and returns its number; 0 when all are set.
size_t BitStringTakeFirstClear(uint8_t* bytes, size_t length);
size_t BitStringCountSet(const uint8_t* bytes, size_t length);
size_t BitStringLowestSet(const uint8_t* bytes, size_t length);
int CountBits64(uint64_t v);

}  // namespace zm
