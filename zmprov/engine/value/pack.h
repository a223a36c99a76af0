#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "zmprov/engine/memory/byte_order.h"
#include "zmprov/engine/value/value_ref.h"

namespace zm {

// Packed values, by type: smallint, integer and bigint a sign bit and the LEB128 of the magnitude;
// tinyint and the unsigned types LEB128; bit only its flag bit; float and double their IEEE bits
// most significant byte first; numeric its decimal record; date the LEB128 minute count; time and
// timestamp LEB128 microseconds then minutes; with time zone the offset's sign bit and magnitude,
// then the value moved to offset 0; varchar and binary LEB128 length and bytes; uniqueidentifier
// 16 bytes; st_geometry the SRID's sign bit and magnitude, 00 15 and the 21-byte WKB point; long
// types nothing (their reference goes to the row's list).
//
// Writes the packed form of values: small integers as LEB128, signs and bit values in a flag
// bitmap, variable values without padding. With no output it only measures.
class PackWriter {
 public:
  PackWriter(uint8_t* out, size_t capacity, uint8_t* flags, size_t flag_bytes);

  void WriteFlag(bool on);
  void WriteBytes(const uint8_t* bytes, size_t n);
  void WriteVarint32(uint32_t v);
  void WriteVarint64(uint64_t v);
  void CountLongValue() { ++long_count_; }

  size_t Bytes() const { return bytes_; }
  uint16_t LongCount() const { return long_count_; }
  // False once a write ran past the capacity (nothing past it was written).
  bool Ok() const { return ok_; }

 private:
  uint8_t* out_;
  size_t capacity_;
  uint8_t* flags_;
  size_t flag_bits_;
  size_t bytes_ = 0;
  size_t bit_ = 0;
  uint16_t long_count_ = 0;
  bool ok_ = true;
};

// Reads packed values within the input; any read past its end or a field that breaks its
// column's limits fails the reader for good. A varint stops after 5 or 10 bytes even when its
// last byte asks for more, and a smallint magnitude or a text length keeps its low 16 bits: rows
// written before rely on both.
class PackReader {
 public:
  PackReader(std::span<const uint8_t> values, std::span<const uint8_t> flags)
      : values_(values), flags_(flags) {}

  bool ReadFlag() {
    if (bit_ >= flags_.size() * 8) {
      ok_ = false;
      return false;
    }
    const bool on = (flags_[bit_ >> 3] >> (bit_ & 7)) & 1;
    ++bit_;
    return on;
  }
  bool ReadBytes(uint8_t* out, size_t n) {
    if (!ok_ || n > values_.size() - pos_) {
      ok_ = false;
      return false;
    }
    if (n > 0) std::memcpy(out, values_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool Skip(size_t n);
  uint32_t ReadVarint32() { return ReadVarint<uint32_t, kMaxVarint32Bytes>(); }
  uint64_t ReadVarint64() { return ReadVarint<uint64_t, kMaxVarint64Bytes>(); }
  void Fail() { ok_ = false; }
  void CountLongValue() { ++long_count_; }

  size_t Consumed() const { return pos_; }
  uint16_t LongCount() const { return long_count_; }
  bool Ok() const { return ok_; }

 private:
  static constexpr uint8_t kVarintMore = 0x80;
  static constexpr uint8_t kVarintBits = 0x7F;
  static constexpr int kVarintShift = 7;
  static constexpr int kMaxVarint32Bytes = 5;
  static constexpr int kMaxVarint64Bytes = 10;

  template <typename T, int kMaxBytes>
  T ReadVarint() {
    // One byte is the common case: small numbers and short lengths.
    if (pos_ < values_.size() && (values_[pos_] & kVarintMore) == 0) return values_[pos_++];
    // Two and three bytes (numbers below 2^21) are read at once when they lie before the end.
    if (values_.size() - pos_ >= 3) {
      const uint8_t* in = values_.data() + pos_;
      const T low = static_cast<T>(in[0] & kVarintBits);
      if ((in[1] & kVarintMore) == 0) {
        pos_ += 2;
        return static_cast<T>(low | static_cast<T>(static_cast<T>(in[1]) << kVarintShift));
      }
      if ((in[2] & kVarintMore) == 0) {
        pos_ += 3;
        return static_cast<T>(low |
                              static_cast<T>(static_cast<T>(in[1] & kVarintBits) << kVarintShift) |
                              static_cast<T>(static_cast<T>(in[2]) << (2 * kVarintShift)));
      }
    }
    T v = 0;
    for (int i = 0; i < kMaxBytes; ++i) {
      if (pos_ >= values_.size()) {
        ok_ = false;
        return 0;
      }
      const uint8_t byte = values_[pos_++];
      v |= static_cast<T>(static_cast<T>(byte & kVarintBits) << (kVarintShift * i));
      if ((byte & kVarintMore) == 0) break;
    }
    return v;
  }

  std::span<const uint8_t> values_;
  std::span<const uint8_t> flags_;
  size_t pos_ = 0;
  size_t bit_ = 0;
  uint16_t long_count_ = 0;
  bool ok_ = true;
};

void PackValue(const ValueRef& value, PackWriter& writer);
// Reads one value into the value's storage; false when the input is damaged.
bool UnpackValue(ValueRef& value, PackReader& reader);

// Reads one value of a type whose packed form is an integer, a bit, a float or double, or a
// varchar or binary straight into its slot of a row image (size is the declared size); false
// with nothing read for any other type, which UnpackValue reads. Damage fails the reader.
[[gnu::always_inline]] inline bool UnpackSimpleValue(SqlType type, uint16_t size, uint8_t* slot,
                                                     PackReader& r) {
  switch (type) {
    case SqlType::kSmallint: {
      const bool negative = r.ReadFlag();
      const auto m = static_cast<uint16_t>(r.ReadVarint32());
      const auto v = static_cast<int16_t>(negative ? 0u - m : m);
      std::memcpy(slot, &v, sizeof(v));
      return true;
    }
    case SqlType::kInteger: {
      const bool negative = r.ReadFlag();
      const uint32_t m = r.ReadVarint32();
      const auto v = static_cast<int32_t>(negative ? 0u - m : m);
      std::memcpy(slot, &v, sizeof(v));
      return true;
    }
    case SqlType::kBigint: {
      const bool negative = r.ReadFlag();
      const uint64_t m = r.ReadVarint64();
      const auto v = static_cast<int64_t>(negative ? uint64_t{0} - m : m);
      std::memcpy(slot, &v, sizeof(v));
      return true;
    }
    case SqlType::kTinyint:
    case SqlType::kBit: {
      const auto v = static_cast<uint8_t>(type == SqlType::kBit ? r.ReadFlag() : r.ReadVarint32());
      *slot = v;
      return true;
    }
    case SqlType::kUnsignedSmallint: {
      const auto v = static_cast<uint16_t>(r.ReadVarint32());
      std::memcpy(slot, &v, sizeof(v));
      return true;
    }
    case SqlType::kUnsignedInt: {
      const uint32_t v = r.ReadVarint32();
      std::memcpy(slot, &v, sizeof(v));
      return true;
    }
    case SqlType::kUnsignedBigint: {
      const uint64_t v = r.ReadVarint64();
      std::memcpy(slot, &v, sizeof(v));
      return true;
    }
    case SqlType::kFloat: {
      uint8_t bytes[sizeof(uint32_t)] = {};
      r.ReadBytes(bytes, sizeof(bytes));
      const uint32_t v = GetU32BE(bytes);
      std::memcpy(slot, &v, sizeof(v));
      return true;
    }
    case SqlType::kDouble: {
      uint8_t bytes[sizeof(uint64_t)] = {};
      r.ReadBytes(bytes, sizeof(bytes));
      const uint64_t v = GetU64BE(bytes);
      std::memcpy(slot, &v, sizeof(v));
      return true;
    }
    case SqlType::kVarchar:
    case SqlType::kBinary: {
      const auto n = static_cast<uint16_t>(r.ReadVarint32());
      if (n > size) {
        r.Fail();
        return true;
      }
      std::memcpy(slot, &n, sizeof(n));
      r.ReadBytes(slot + kLengthPrefixSize, n);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace zm
