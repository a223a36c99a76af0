/*
 * Converts rows between an image with fixed column offsets and the compact packed form that is
 * stored. Pack walks the columns in storage order, sending NULL and value bits to the leading flag
 * bytes and values after them, then appends the long-value references and their count; Unpack
 * takes the same path backwards, starting by cutting that list off the end. Both must visit
 * columns in the same order, since the packed bytes carry no column numbers. PackedRow chooses the
 * memory for a packed row, and LongRefList reads the trailing list. The bit string helpers at the
 * end work on plain bytes and share no state with the rows.
 */
#include "zmprov/engine/value/row_buffer.h"

#include <algorithm>
#include <array>

#include "zmprov/engine/value/pack.h"
#include "zmprov/engine/value/value_error.h"

namespace zm {
namespace {

constexpr size_t kRowBitmapOffset = kRowImageHeaderSize;
constexpr size_t kCountByteSize = 1;
constexpr int kDamagedRowReason = 13;
constexpr uint8_t kAllBits = 0xFF;

}  // namespace

// The view is built from owned_, which works because owned_ is declared before image_ and so
// already has its full size.
RowBuffer::RowBuffer(const RowLayout& layout)
    : layout_(&layout), owned_(layout.image_size, 0), image_(owned_) {
  image_[0] = kRowImageMarker;
}

RowBuffer::RowBuffer(const RowLayout& layout, std::span<uint8_t> image)
    : layout_(&layout), image_(image) {}

// Covers the header and NULL bitmap as well as the column values.
void RowBuffer::Clear() { std::fill(image_.begin(), image_.end(), uint8_t{0}); }

void RowBuffer::CopyFrom(std::span<const uint8_t> image) {
  // The shorter length wins: a short source leaves the rest of the image as it was, and a long one
  // is cut off.
  std::copy_n(image.begin(), std::min(image.size(), image_.size()), image_.begin());
}

// Bits of columns that are not nullable are set too. That does no harm to IsColumnNull or Pack,
// which look at a column's nullability before its bit.
void RowBuffer::SetAllNull(bool on) {
  std::fill_n(image_.begin() + kRowBitmapOffset, layout_->null_bitmap_size,
              on ? kAllBits : uint8_t{0});
}

// Clearing NULL on a column that is not nullable succeeds without touching the bitmap; setting it
// there is the error.
bool RowBuffer::SetColumnNull(size_t n, bool on) {
  if (!layout_->columns[n].Nullable()) {
    if (on) {
      RaiseValueStatus(SqlCode::kColumnNotNullable,
                       {layout_->columns[n].name, layout_->table_name});
      return false;
    }
    return true;
  }
  SetNullBit(n, on);
  return true;
}

// Returns 0 both for too little room, which raises nothing here, and for too many references,
// which raises an error. PackedRow tells the two apart by ErrorPending.
size_t RowBuffer::Pack(uint8_t* out, size_t capacity) const {
  const size_t flag_bytes = layout_->flag_bytes;
  if (out != nullptr) {
    if (capacity < flag_bytes) return 0;
    // Every flag byte: a NULL column skips its value bits, which must not keep stale memory.
    std::fill_n(out, flag_bytes, uint8_t{0});
  }
  PackWriter w(out == nullptr ? nullptr : out + flag_bytes,
               out == nullptr ? 0 : capacity - flag_bytes, out, flag_bytes);
  const uint8_t* const image = image_.data();
  for (const StoredColumn& c : layout_->stored) {
    if (c.nullable) {
      const bool null = (image[c.null_byte] & c.null_mask) != 0;
      w.WriteFlag(null);
      if (null) continue;
    }
    // The cast is there because ValueRef takes a mutable address even when the value is to be
    // read.
    PackValue(ValueRef(layout_->table_id, kNoValueId, const_cast<uint8_t*>(image + c.offset),
                       TypeCode(c.type), c.size),
              w);
  }
  if (w.LongCount() > kMaxLongRefs) {
    RaiseValueStatus(SqlCode::kRecordTooLarge);
    return 0;
  }
  size_t size = flag_bytes + w.Bytes();
  // Two non-NULL long columns add 2 * 8 + 1 = 17 bytes. When they are all NULL the count byte is
  // still added.
  if (layout_->HasLongColumns()) size += w.LongCount() * kLongRefSize + kCountByteSize;
  if (out == nullptr) return size;
  // The values may fit while the list does not, so the full size is checked before the list is
  // written.
  if (!w.Ok() || size > capacity) return 0;
  if (layout_->HasLongColumns()) {
    // The cast loses nothing, as more than 255 references were refused above.
    out[size - 1] = static_cast<uint8_t>(w.LongCount());
    uint8_t* slot = out + flag_bytes + w.Bytes();
    // This second pass must skip the same NULL columns as the first, or the references would not
    // line up with the count and with the order in which Unpack takes them.
    for (const StoredColumn& c : layout_->stored) {
      if (!c.long_value || (c.nullable && (image[c.null_byte] & c.null_mask) != 0)) continue;
      std::memcpy(slot, image + c.offset, kLongRefSize);
      slot += kLongRefSize;
    }
  }
  return size;
}

bool RowBuffer::Unpack(std::span<const uint8_t> packed, size_t columns, bool references_follow,
                       size_t& consumed, size_t& long_count) {
  consumed = 0;
  long_count = 0;
  const size_t flag_bytes = layout_->flag_bytes;
  if (packed.size() < flag_bytes) return false;
  std::span<const uint8_t> values = packed.subspan(flag_bytes);
  LongRefList refs;
  const bool with_refs = references_follow && layout_->HasLongColumns();
  if (with_refs) {
    if (!refs.OpenBuffer(packed)) return false;
    const size_t list = refs.Count() * kLongRefSize + kCountByteSize;
    if (list > values.size()) return false;  // the list may not reach into the flag bytes
    // Cutting the list off first keeps a damaged value from being read out of the references. With
    // 40 packed bytes, 2 flag bytes and 2 references, the values get 40 - 2 - 17 = 21 bytes.
    values = values.first(values.size() - list);
  }
  // Most tables' bitmap is one byte: a store, not a call.
  uint8_t* const bitmap = image_.data() + kRowBitmapOffset;
  if (layout_->null_bitmap_size == 1) {
    // The loop below only sets NULL bits, so old ones must be cleared first.
    bitmap[0] = 0;
  } else {
    std::fill_n(bitmap, layout_->null_bitmap_size, uint8_t{0});
  }
  PackReader r(values, packed.first(flag_bytes));
  uint8_t* const image = image_.data();
  // Stored columns past this number keep their old value bytes, but their NULL bits are now clear.
  const size_t m = std::min(columns, layout_->stored.size());
  for (const StoredColumn& c : std::span(layout_->stored).first(m)) {
    if (c.nullable && r.ReadFlag()) {
      image[c.null_byte] |= c.null_mask;
      continue;
    }
    uint8_t* slot = image + c.offset;
    // True means the type was handled, not that the input was sound. Damage stays recorded in the
    // reader and is caught by the Ok test after the loop.
    if (!UnpackSimpleValue(c.type, c.size, slot, r)) {
      ValueRef v(layout_->table_id, kNoValueId, slot, TypeCode(c.type), c.size);
      if (!UnpackValue(v, r)) return false;
      if (with_refs && c.long_value) {
        const uint8_t* ref = refs.Next();
        // The row has more non-NULL long columns than references.
        if (ref == nullptr) return false;
        std::memcpy(slot, ref, kLongRefSize);
      }
    }
  }
  if (!r.Ok()) return false;
  consumed = flag_bytes + r.Consumed();
  long_count = r.LongCount();
  return true;
}

bool RowBuffer::UnpackStored(std::span<const uint8_t> packed, size_t columns) {
  size_t consumed = 0;
  size_t long_count = 0;
  if (Unpack(packed, columns, true, consumed, long_count)) return true;
  RaiseStorageFailure(kDamagedRowReason);
  return false;
}

PackedRow::PackedRow(const RowBuffer& row) {
  // A row too large for the inline bytes packs to nothing there, with no error: it is measured
  // and packed again.
  const size_t size = row.Pack(inline_.data(), inline_.size());
  if (size != 0 || ErrorPending()) {
    data_ = inline_.data();
    size_ = size;
    return;
  }
  const size_t needed = row.Pack(nullptr, 0);
  if (needed == 0 || ErrorPending()) return;
  large_.resize(needed);
  // On a mismatch data_ and size_ keep their defaults, so Bytes() is empty.
  if (row.Pack(large_.data(), large_.size()) != needed) return;
  data_ = large_.data();
  size_ = needed;
}

bool StoredRowMatches(const RowBuffer& row, std::span<const uint8_t> stored) {
  const PackedRow packed(row);
  const std::span<const uint8_t> bytes = packed.Bytes();
  // Without the empty test, a row that failed to pack would equal an empty stored record.
  return !bytes.empty() && std::equal(bytes.begin(), bytes.end(), stored.begin(), stored.end());
}

size_t RowSizeWithLongRefs(const RowLayout& layout, size_t size, size_t count) {
  return layout.HasLongColumns() ? size + count * kLongRefSize + kCountByteSize : size;
}

// Reverses RowSizeWithLongRefs using the row's own last byte: 67 bytes ending in 2 give 67 - 17 =
// 50. A count that needs more bytes than the row has gives 0.
size_t RowSizeWithoutLongRefs(const RowLayout& layout, std::span<const uint8_t> row) {
  if (!layout.HasLongColumns() || row.empty()) return row.size();
  const size_t list = row.back() * kLongRefSize + kCountByteSize;
  return list <= row.size() ? row.size() - list : 0;
}

bool LongRefList::OpenBuffer(std::span<const uint8_t> row) {
  if (row.empty()) return false;
  count_ = row.back();
  next_ = 0;
  const size_t list = count_ * kLongRefSize + kCountByteSize;
  if (list > row.size()) return false;
  // Points into the caller's row, which must stay alive and in place while Next is used.
  first_ = row.data() + row.size() - list;
  return true;
}

bool LongRefList::CreateInBuffer(size_t count, std::span<uint8_t> row) {
  const size_t list = count * kLongRefSize + kCountByteSize;
  // An empty row fails here, since the list takes at least its count byte, so row.back() below has
  // a byte to write.
  if (count > kMaxLongRefs || list > row.size()) return false;
  row.back() = static_cast<uint8_t>(count);
  count_ = count;
  next_ = 0;
  first_ = row.data() + row.size() - list;
  return true;
}

const uint8_t* LongRefList::Next() {
  if (next_ >= count_) return nullptr;
  return first_ + kLongRefSize * next_++;
}

namespace {

// Bit 1 is the lowest bit of the last byte. In 4 bytes, bit 9 is the lowest bit of byte 2 and bit
// 32 the highest of byte 0. Callers check n first, because n = 0 would wrap.
size_t ByteOfBit(size_t length, size_t n) { return length - 1 - (n - 1) / 8; }
uint8_t MaskOfBit(size_t n) { return static_cast<uint8_t>(1u << ((n - 1) & 7)); }

}  // namespace

bool BitStringTest(const uint8_t* bytes, size_t length, size_t n) {
  return n >= 1 && n <= length * 8 && (bytes[ByteOfBit(length, n)] & MaskOfBit(n)) != 0;
}

void BitStringSet(uint8_t* bytes, size_t length, size_t n) {
  if (n >= 1 && n <= length * 8) bytes[ByteOfBit(length, n)] |= MaskOfBit(n);
}

void BitStringClear(uint8_t* bytes, size_t length, size_t n) {
  if (n >= 1 && n <= length * 8) {
    bytes[ByteOfBit(length, n)] = static_cast<uint8_t>(bytes[ByteOfBit(length, n)] & ~MaskOfBit(n));
  }
}

// Here k counts bytes from the end. For the bytes 00 FF the full last byte is skipped, and bit 0
// of the byte before it gives 1 * 8 + 0 + 1 = 9.
size_t BitStringTakeFirstClear(uint8_t* bytes, size_t length) {
  for (size_t k = 0; k < length; ++k) {
    uint8_t& byte = bytes[length - 1 - k];
    if (byte == kAllBits) continue;
    for (size_t bit = 0; bit < 8; ++bit) {
      if ((byte & (1u << bit)) == 0) {
        byte = static_cast<uint8_t>(byte | (1u << bit));
        return k * 8 + bit + 1;
      }
    }
  }
  return 0;
}

size_t BitStringCountSet(const uint8_t* bytes, size_t length) {
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) n += static_cast<size_t>(__builtin_popcount(bytes[i]));
  return n;
}

// Numbers bits as BitStringTest does, so the bytes 10 00 (hex) give 13; 0 means no bit is set.
size_t BitStringLowestSet(const uint8_t* bytes, size_t length) {
  for (size_t n = 1; n <= length * 8; ++n) {
    if (BitStringTest(bytes, length, n)) return n;
  }
  return 0;
}

int CountBits64(uint64_t v) { return __builtin_popcountll(v); }

}  // namespace zm
