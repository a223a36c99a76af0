/*
 * Encodes the key columns of a row into bytes that memcmp can order, and compares whole rows
 * column by column for the cases the bytes leave open. BuildIndexKey appends one encoded column
 * after another until the columns or the capacity run out, and tracks whether the bytes alone
 * still decide the order. That verdict is written into the shared IndexLayout, so it describes the
 * latest key built with that layout and has to be read before the next one is built. Signed
 * values, NULLs and descending columns are mapped so that plain unsigned byte order holds.
 */
#include "zmprov/engine/value/index_key.h"

#include <algorithm>
#include <array>

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/memory/byte_order.h"
#include "zmprov/engine/value/database_settings.h"

namespace zm {
namespace {

constexpr uint16_t kSignBit16 = 0x8000;
constexpr uint32_t kSignBit32 = 0x80000000;
constexpr uint8_t kNumericHigh = 0x80;
constexpr uint8_t kNegativeMask = 0xFF;
// Sort-key bytes from here up escape a weight or start a character outside the code page.
constexpr uint8_t kFirstEscapeByte = 253;
constexpr size_t kMaxNumericKeyWidth = kDecimalMaxDigits + kDecimalHeaderSize + 2;

// A field cut at the key's end keeps its leading bytes, so the cut key never orders two values
// wrongly; it can only make them equal. NULL becomes zero bytes, the lowest value a field can
// have.
size_t PutFixed(const uint8_t* bytes, size_t width, bool is_null, uint8_t* out, size_t remaining) {
  const size_t n = std::min(width, remaining);
  if (is_null) {
    std::fill_n(out, n, uint8_t{0});
  } else {
    std::copy_n(bytes, n, out);
  }
  return n;
}

// A big-endian integer key field where the whole field fits and the value is not NULL; else
// the general form, which cuts it at the key's end or writes the NULL's zero bytes.
template <typename T, size_t (*kGeneral)(T, bool, uint8_t*, size_t)>
[[gnu::always_inline]] inline size_t PutInteger(T v, bool is_null, uint8_t* out, size_t remaining) {
  if (is_null || remaining < sizeof(T)) return kGeneral(v, is_null, out, remaining);
  for (size_t i = 0; i < sizeof(T); ++i) {
    out[i] = static_cast<uint8_t>(v >> (8 * (sizeof(T) - 1 - i)));
  }
  return sizeof(T);
}

}  // namespace

size_t KeyBytesU16(uint16_t v, bool is_null, uint8_t* out, size_t remaining) {
  uint8_t b[2];
  PutU16BE(b, v);
  return PutFixed(b, sizeof(b), is_null, out, remaining);
}

size_t KeyBytesU32(uint32_t v, bool is_null, uint8_t* out, size_t remaining) {
  uint8_t b[4];
  PutU32BE(b, v);
  return PutFixed(b, sizeof(b), is_null, out, remaining);
}

size_t KeyBytesU64(uint64_t v, bool is_null, uint8_t* out, size_t remaining) {
  uint8_t b[8];
  PutU64BE(b, v);
  return PutFixed(b, sizeof(b), is_null, out, remaining);
}

size_t KeyBytesByte(uint8_t v, bool is_null, uint8_t* out, size_t remaining) {
  return PutFixed(&v, 1, is_null, out, remaining);
}

// The first byte combines exponent and digit count, and the digits follow from the most
// significant, which is stored last. Positive bytes have the high bit set and negative ones are
// inverted, so a larger negative magnitude sorts lower: digit 5 becomes 0x85 or 0x7A, digit 7
// becomes 0x87 or 0x78.
size_t KeyBytesNumeric(const ValueRef& v, bool is_null, uint8_t* out, size_t remaining) {
  const size_t width = std::min<size_t>(v.StorageSize(), kMaxNumericKeyWidth);
  std::array<uint8_t, kMaxNumericKeyWidth> key{};
  if (!is_null) {
    const Decimal d = v.GetDecimal();
    const uint8_t mask = d.IsNegative() && d.count != 0 ? kNegativeMask : 0;
    // The padding has to sort a shorter number correctly against a longer one with the same
    // leading digits: 0x00 lies below every positive digit byte, 0xFF above every negative one.
    std::fill_n(key.begin(), width, mask);
    if (d.count == 0) {
      // Zero sorts above the negatives, whose first byte has a clear high bit, and below the
      // positives, whose second byte is at least 0x80 even when the first is equal.
      key[0] = kNumericHigh;
      if (width > 1) key[1] = 0;
    } else {
      key[0] = static_cast<uint8_t>(((d.sign_exponent + d.count) | kNumericHigh) ^ mask);
      for (size_t i = 0; i < d.count && i + 1 < width; ++i) {
        key[i + 1] = static_cast<uint8_t>((d.digits[d.count - 1 - i] | kNumericHigh) ^ mask);
      }
    }
  }
  // NULL needs no special case, as the key array is still all zeros then.
  return PutFixed(key.data(), width, false, out, remaining);
}

size_t KeyBytesDateTime(const ValueRef& v, bool with_micros, bool is_null, uint8_t* out,
                        size_t remaining) {
  const StoredTimestamp t = v.GetStoredTimestamp();
  uint8_t b[8];
  // Minutes come first because they outweigh microseconds; a date writes only these four bytes.
  PutU32BE(b, t.minutes);
  PutU32BE(b + 4, t.microseconds);
  return PutFixed(b, with_micros ? 8 : 4, is_null, out, remaining);
}

uint8_t BuildIndexKey(const RowBuffer& row, IndexLayout& index, size_t columns,
                      std::span<uint8_t> out, size_t* exact_prefix) {
  const size_t capacity = std::min<size_t>(index.key_capacity, out.size());
  bool exact = true;
  size_t prefix = SIZE_MAX;
  // With no room there is nothing to decide by, so the flag is cleared and the rows must be
  // compared.
  if (capacity == 0) {
    index.flags = static_cast<uint16_t>(index.flags & ~kIndexExactKeyFlag);
    if (exact_prefix != nullptr) *exact_prefix = 0;
    return 0;
  }
  std::fill_n(out.begin(), capacity, uint8_t{0});
  const size_t n = std::min(columns, index.key_columns.size());
  size_t length = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint16_t word = index.key_columns[i];
    const size_t column = word & kKeyColumnMask;
    const ColumnLayout& c = row.Layout().columns[column];
    const ValueRef v = row.Column(column);
    // Once a column leaves the order open, the later ones are written like NULLs. Their real bytes
    // would otherwise order two rows whose earlier column may still differ. The integer pairs
    // (NULL, 5) and (NULL, 7) therefore both give eight zero bytes and an inexact key.
    const bool is_null = !exact || (c.Nullable() && row.GetNullBit(column));
    if (c.Nullable() && row.GetNullBit(column)) exact = false;
    uint8_t* at = out.data() + length;
    const size_t remaining = capacity - length;
    size_t used = 0;
    size_t width = 0;
    switch (c.Type()) {
      case SqlType::kSmallint:
        width = 2;
        // Flipping the sign bit moves negatives below positives in unsigned order: -1 becomes 7F
        // FF, 0 becomes 80 00 and 1 becomes 80 01.
        used = PutInteger<uint16_t, KeyBytesU16>(
            static_cast<uint16_t>(v.Load<uint16_t>() ^ kSignBit16), is_null, at, remaining);
        break;
      case SqlType::kUnsignedSmallint:
        width = 2;
        used = PutInteger<uint16_t, KeyBytesU16>(v.Load<uint16_t>(), is_null, at, remaining);
        break;
      case SqlType::kInteger:
        width = 4;
        used = PutInteger<uint32_t, KeyBytesU32>(v.Load<uint32_t>() ^ kSignBit32, is_null, at,
                                                 remaining);
        break;
      case SqlType::kUnsignedInt:
        width = 4;
        used = PutInteger<uint32_t, KeyBytesU32>(v.Load<uint32_t>(), is_null, at, remaining);
        break;
      case SqlType::kBigint:
        width = 8;
        used = PutInteger<uint64_t, KeyBytesU64>(v.Load<uint64_t>() ^ (uint64_t{kSignBit32} << 32),
                                                 is_null, at, remaining);
        break;
      case SqlType::kUnsignedBigint:
        width = 8;
        used = PutInteger<uint64_t, KeyBytesU64>(v.Load<uint64_t>(), is_null, at, remaining);
        break;
      case SqlType::kTinyint:
      case SqlType::kBit:
        width = 1;
        used = KeyBytesByte(v.Load<uint8_t>(), is_null, at, remaining);
        break;
      case SqlType::kDate:
        width = 4;
        used = KeyBytesDateTime(v, false, is_null, at, remaining);
        break;
      case SqlType::kTime:
      case SqlType::kTimestamp:
        width = 8;
        used = KeyBytesDateTime(v, true, is_null, at, remaining);
        break;
      case SqlType::kTimestampTz: {
        width = 8;
        StoredTimestamp t = v.GetStoredTimestamp();
        StoredTimestamp utc;
        // The key holds UTC, so equal instants in different zones get equal bytes: 10:00 with zone
        // 120 is encoded as 08:00.
        TimestampPlusMinutes(utc, t, -t.zone);
        alignas(8) uint8_t buffer[12];
        ValueRef shifted(0, kNoValueId, buffer, TypeCode(SqlType::kTimestamp), 0);
        shifted.SetStoredTimestamp(utc);
        used = KeyBytesDateTime(shifted, true, is_null, at, remaining);
        break;
      }
      case SqlType::kNumeric:
        width = v.StorageSize();
        used = KeyBytesNumeric(v, is_null, at, remaining);
        break;
      case SqlType::kVarchar: {
        width = c.size;
        used = std::min<size_t>(c.size, remaining);
        if (!is_null) {
          const Collation collation = CurrentCollation();
          collation.SortKey({v.Bytes(), v.StoredLength()}, {at, used}, CurrentCaseSensitive());
          // A UTF-8 sort key may be longer than its text; escapes show where it may be cut.
          if (collation.utf8_mode &&
              std::any_of(at, at + used, [](uint8_t b) { return b >= kFirstEscapeByte; })) {
            exact = false;
            // Only the first such text can set this, since later columns are written like NULLs.
            // After a 4-byte integer, a text field of 6 bytes puts the prefix at 10.
            prefix = std::min(prefix, length + used);
          }
        }
        break;
      }
      case SqlType::kBinary:
      case SqlType::kUniqueidentifier: {
        width = c.size;
        used = std::min<size_t>(c.size, remaining);
        // A value shorter than its column leaves the zeros of the initial fill behind it.
        if (!is_null) std::copy_n(v.Bytes(), std::min<size_t>(v.StoredLength(), used), at);
        break;
      }
      case SqlType::kLongVarchar:
      case SqlType::kLongBinary:
        break;
      default:
        // No key encoding: the rest of the key stays zero and the rows decide.
        width = remaining + 1;
        used = remaining;
        exact = false;
        break;
    }
    // A cut column is undecided past its last byte: with a capacity of 4, a smallint takes 2 bytes
    // and a following integer keeps only its upper 2.
    if (width > remaining) exact = false;
    // In a nullable column an all-zero value looks the same as NULL, for example an unsigned 0, so
    // the rows must decide. This test has to precede the inversion below, which turns the zeros
    // into 0xFF.
    if (c.Nullable() && exact && std::all_of(at, at + used, [](uint8_t b) { return b == 0; })) {
      exact = false;
    }
    // Inverting the used bytes reverses the order of the column, NULLs included, which then sort
    // last.
    if ((word & kKeyDescendingBit) != 0) {
      for (size_t k = 0; k < used; ++k) at[k] = static_cast<uint8_t>(~at[k]);
    }
    length += used;
    if (length >= capacity) {
      // The key is full while columns remain that it says nothing about.
      if (i + 1 < n) exact = false;
      break;
    }
  }
  index.flags = static_cast<uint16_t>(exact ? (index.flags | kIndexExactKeyFlag)
                                            : (index.flags & ~kIndexExactKeyFlag));
  if (exact_prefix != nullptr) *exact_prefix = std::min(prefix, length);
  // The length fits a byte, because it cannot exceed the uint8_t key capacity.
  return static_cast<uint8_t>(length);
}

int CompareColumn(const RowBuffer& a, const RowBuffer& b, size_t column) {
  const bool a_null = a.IsColumnNull(column);
  const bool b_null = b.IsColumnNull(column);
  if (a_null || b_null) return CompareNulls(a_null, b_null);
  // Both rows must have the same type in this column.
  return a.Column(column).CompareSameType(b.Column(column));
}

int CompareKeys(const RowBuffer& a, const RowBuffer& b, const IndexLayout& index, size_t columns) {
  const size_t n = std::min(columns, index.key_columns.size());
  for (size_t i = 0; i < n; ++i) {
    const uint16_t word = index.key_columns[i];
    const int c = CompareColumn(a, b, word & kKeyColumnMask);
    // The sign is turned for NULLs as well, matching the inverted key bytes.
    if (c != 0) return (word & kKeyDescendingBit) != 0 ? -c : c;
  }
  return 0;
}

bool HasNullKeyColumn(const RowBuffer& row, const IndexLayout& index, size_t columns) {
  const size_t n = std::min(columns, index.key_columns.size());
  for (size_t i = 0; i < n; ++i) {
    if (row.IsColumnNull(index.key_columns[i] & kKeyColumnMask)) return true;
  }
  return false;
}

int CopyKeyColumns(RowBuffer& dest, std::span<const uint16_t> dest_columns, const RowBuffer& src,
                   std::span<const uint16_t> src_columns) {
  int any_null = 0;
  const size_t n = std::min(dest_columns.size(), src_columns.size());
  for (size_t i = 0; i < n; ++i) {
    const size_t d = dest_columns[i] & kKeyColumnMask;
    const size_t s = src_columns[i] & kKeyColumnMask;
    const bool null = src.IsColumnNull(s);
    // The bit is also cleared for a non-NULL value, so a NULL left from an earlier use of the
    // destination does not survive.
    if (dest.Layout().columns[d].Nullable()) dest.SetNullBit(d, null);
    if (null) {
      any_null = 1;
      continue;
    }
    const ValueRef from = src.Column(s);
    // The source's storage size sets the length, so the destination column must be at least as
    // wide and store the type alike. For a NULL the old destination bytes stay.
    std::memcpy(dest.ColumnAddress(d), from.Data(), from.StorageSize());
  }
  return any_null;
}

}  // namespace zm
