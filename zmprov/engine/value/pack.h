#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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
  PackReader(std::span<const uint8_t> values, std::span<const uint8_t> flags);

  bool ReadFlag();
  bool ReadBytes(uint8_t* out, size_t n);
  bool Skip(size_t n);
  uint32_t ReadVarint32();
  uint64_t ReadVarint64();
  void Fail() { ok_ = false; }
  void CountLongValue() { ++long_count_; }

  size_t Consumed() const { return pos_; }
  uint16_t LongCount() const { return long_count_; }
  bool Ok() const { return ok_; }

 private:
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

}  // namespace zm
