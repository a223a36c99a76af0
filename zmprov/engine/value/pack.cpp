/*
 * Converts column values to and from a compact row form made of two streams, one of single-bit
 * flags and one of value bytes. Signs and bit columns go to the flags, most integers and lengths
 * become varints, and long values are only counted. PackValue and UnpackValue must handle the
 * parts of each type in the same order, since nothing in the streams marks types or boundaries.
 * Both sides remember a failure and carry on, so the caller checks the outcome at the end.
 */
#include "zmprov/engine/value/pack.h"

#include <algorithm>
#include <limits>

#include "zmprov/engine/memory/byte_order.h"
#include "zmprov/engine/spatial/point.h"

namespace zm {
namespace {

constexpr uint8_t kVarintMore = 0x80;
constexpr uint8_t kVarintBits = 0x7F;
constexpr int kVarintShift = 7;
constexpr int kMaxVarint64Bytes = 10;
constexpr uint32_t kMostPositiveZone = std::numeric_limits<int16_t>::max();
constexpr uint32_t kMostNegativeZoneMagnitude = kMostPositiveZone + 1;
constexpr uint8_t kGeometryPrefix0 = 0x00;
constexpr uint8_t kGeometryWkbLength = 0x15;

uint32_t Magnitude32(int64_t v) {
  // Negating in unsigned arithmetic avoids signed overflow: the smallest 32-bit integer gives
  // 2147483648.
  return static_cast<uint32_t>(v < 0 ? uint64_t{0} - static_cast<uint64_t>(v)
                                     : static_cast<uint64_t>(v));
}

// The zone shift between local time and UTC. A day-only count has no time of day to shift: moved
// by minutes it would land on the day before and lose a day at every write and read.
uint32_t ShiftUnlessDayOnly(uint32_t minutes, int32_t zone) {
  if ((minutes & kDayOnlyFlag) == kDayOnlyFlag) return minutes;
  return TimestampAddMinutes(minutes, zone);
}

}  // namespace

PackWriter::PackWriter(uint8_t* out, size_t capacity, uint8_t* flags, size_t flag_bytes)
    : out_(out), capacity_(capacity), flags_(flags), flag_bits_(flag_bytes * 8) {}

// Flags fill each byte from its lowest bit: flag 10 lands in byte 1 under mask 0x04. The counter
// advances even without a buffer or past its end, so a writer with null buffers measures the space
// needed.
void PackWriter::WriteFlag(bool on) {
  if (flags_ != nullptr) {
    if (bit_ < flag_bits_) {
      uint8_t& byte = flags_[bit_ >> 3];
      const auto mask = static_cast<uint8_t>(1u << (bit_ & 7));
      byte = static_cast<uint8_t>(on ? (byte | mask) : (byte & ~mask));
    } else {
      ok_ = false;
    }
  }
  ++bit_;
}

void PackWriter::WriteBytes(const uint8_t* bytes, size_t n) {
  if (out_ != nullptr) {
    // Since the byte count grows even when nothing is stored, every write after an overflow fails
    // too, and no later value slips in behind a gap.
    if (bytes_ + n > capacity_) {
      ok_ = false;
    } else if (n > 0) {
      std::memcpy(out_ + bytes_, bytes, n);
    }
  }
  bytes_ += n;
}

void PackWriter::WriteVarint32(uint32_t v) { WriteVarint64(v); }

void PackWriter::WriteVarint64(uint64_t v) {
  uint8_t buffer[kMaxVarint64Bytes];
  size_t n = 0;
  // Groups of seven bits go out lowest first, with the high bit marking that more follow: 300
  // becomes AC 02. The loop runs at least once, so 0 still takes one byte, and 64 bits need at
  // most ten.
  do {
    uint8_t byte = static_cast<uint8_t>(v & kVarintBits);
    v >>= kVarintShift;
    if (v != 0) byte |= kVarintMore;
    buffer[n++] = byte;
  } while (v != 0);
  WriteBytes(buffer, n);
}

bool PackReader::Skip(size_t n) {
  // Comparing with the bytes left, rather than adding n to the position, keeps a huge length from
  // wrapping around.
  if (!ok_ || n > values_.size() - pos_) {
    ok_ = false;
    return false;
  }
  pos_ += n;
  return true;
}

void PackValue(const ValueRef& v, PackWriter& w) {
  switch (v.Type()) {
    case SqlType::kSmallint: {
      const int16_t x = v.Load<int16_t>();
      // Sign and magnitude keep small negatives short: -5 is a set flag and the byte 05, where
      // two's complement would fill the whole varint.
      w.WriteFlag(x < 0);
      w.WriteVarint32(Magnitude32(x));
      break;
    }
    case SqlType::kInteger: {
      const int32_t x = v.Load<int32_t>();
      w.WriteFlag(x < 0);
      w.WriteVarint32(Magnitude32(x));
      break;
    }
    case SqlType::kBigint: {
      const int64_t x = v.Load<int64_t>();
      w.WriteFlag(x < 0);
      w.WriteVarint64(x < 0 ? uint64_t{0} - static_cast<uint64_t>(x) : static_cast<uint64_t>(x));
      break;
    }
    case SqlType::kTinyint:
      w.WriteVarint32(v.Load<uint8_t>());
      break;
    case SqlType::kUnsignedSmallint:
      w.WriteVarint32(v.Load<uint16_t>());
      break;
    case SqlType::kUnsignedInt:
      w.WriteVarint32(v.Load<uint32_t>());
      break;
    case SqlType::kUnsignedBigint:
      w.WriteVarint64(v.Load<uint64_t>());
      break;
    case SqlType::kBit:
      // A bit lives wholly in the flag stream and takes no value bytes.
      w.WriteFlag(v.Load<uint8_t>() != 0);
      break;
    case SqlType::kFloat: {
      uint8_t bytes[4];
      PutU32BE(bytes, v.Load<uint32_t>());
      w.WriteBytes(bytes, sizeof(bytes));
      break;
    }
    case SqlType::kDouble: {
      uint8_t bytes[8];
      PutU64BE(bytes, v.Load<uint64_t>());
      w.WriteBytes(bytes, sizeof(bytes));
      break;
    }
    case SqlType::kNumeric: {
      const uint8_t* d = v.Data();
      // The first byte is the digit count, followed by one more header byte and the digits, so 3
      // digits take 5 bytes. The cap bounds the copy by the largest decimal.
      w.WriteBytes(d, static_cast<size_t>(std::min<uint8_t>(d[0], kDecimalMaxDigits)) + 2);
      break;
    }
    case SqlType::kDate:
      w.WriteVarint32(v.GetStoredTimestamp().minutes);
      break;
    case SqlType::kTime:
    case SqlType::kTimestamp: {
      const StoredTimestamp t = v.GetStoredTimestamp();
      w.WriteVarint32(t.microseconds);
      w.WriteVarint32(t.minutes);
      break;
    }
    case SqlType::kTimestampTz: {
      const StoredTimestamp t = v.GetStoredTimestamp();
      w.WriteFlag(t.zone < 0);
      w.WriteVarint32(Magnitude32(t.zone));
      w.WriteVarint32(t.microseconds);
      // Minutes are stored in UTC next to the zone: with zone 120 the writer subtracts 120 and the
      // reader adds it back.
      w.WriteVarint32(ShiftUnlessDayOnly(t.minutes, -t.zone));
      break;
    }
    case SqlType::kVarchar:
    case SqlType::kBinary:
      w.WriteVarint32(v.StoredLength());
      w.WriteBytes(v.Bytes(), v.StoredLength());
      break;
    case SqlType::kUniqueidentifier:
      w.WriteBytes(v.Bytes(), kUuidSize);
      break;
    case SqlType::kGeometry: {
      const int32_t srid = PointSrid(v.Data());
      const uint8_t prefix[2] = {kGeometryPrefix0, kGeometryWkbLength};
      w.WriteFlag(srid < 0);
      w.WriteVarint32(Magnitude32(srid));
      // The reader takes these two bytes as varints; both are below 0x80, so each is a complete
      // one-byte varint, the second giving the length of what follows.
      w.WriteBytes(prefix, sizeof(prefix));
      w.WriteBytes(v.Data() + kPointSridSize, kPointWkbSize);
      break;
    }
    case SqlType::kLongVarchar:
    case SqlType::kLongBinary:
      w.CountLongValue();
      break;
    default:
      break;
  }
}

bool UnpackValue(ValueRef& v, PackReader& r) {
  if (UnpackSimpleValue(v.Type(), v.Size(), v.Data(), r)) return r.Ok();
  switch (v.Type()) {
    case SqlType::kNumeric: {
      uint8_t header[kDecimalHeaderSize] = {};
      if (!r.ReadBytes(header, sizeof(header))) break;
      const int max_digits = DigitBudget(PrecisionOf(v.Size()));
      // The count is checked before any digit is read, because it sets how many bytes are written
      // into the value.
      if (header[0] > max_digits || header[0] > kDecimalMaxDigits) {
        r.Fail();
        break;
      }
      uint8_t* d = v.Data();
      d[0] = header[0];
      d[1] = header[1];
      if (!r.ReadBytes(d + kDecimalHeaderSize, header[0])) break;
      for (int i = 0; i < header[0]; ++i) {
        // Each digit byte holds two decimal digits, 0 to 99. The bytes are already in the value
        // when this fails, so a value must not be used after a false return.
        if (d[kDecimalHeaderSize + i] > 99) r.Fail();
      }
      break;
    }
    case SqlType::kDate: {
      StoredTimestamp t;
      t.minutes = r.ReadVarint32();
      v.SetStoredTimestamp(t);
      break;
    }
    case SqlType::kTime:
    case SqlType::kTimestamp: {
      StoredTimestamp t;
      t.microseconds = r.ReadVarint32();
      t.minutes = r.ReadVarint32();
      v.SetStoredTimestamp(t);
      break;
    }
    case SqlType::kTimestampTz: {
      StoredTimestamp t;
      const bool negative = r.ReadFlag();
      const uint32_t m = r.ReadVarint32();
      // A zone is 16 bits when written: a larger magnitude is damage, not a zone to wrap.
      if (m > (negative ? kMostNegativeZoneMagnitude : kMostPositiveZone)) {
        r.Fail();
        break;
      }
      t.zone = static_cast<int16_t>(negative ? -static_cast<int32_t>(m) : static_cast<int32_t>(m));
      t.microseconds = r.ReadVarint32();
      t.minutes = ShiftUnlessDayOnly(r.ReadVarint32(), t.zone);
      v.SetStoredTimestamp(t);
      break;
    }
    case SqlType::kUniqueidentifier:
      // The length is not in the stream, as it is fixed, so it is set here.
      v.Store(static_cast<uint16_t>(kUuidSize));
      r.ReadBytes(v.MutableBytes(), kUuidSize);
      break;
    case SqlType::kGeometry: {
      const bool negative = r.ReadFlag();
      const int64_t m = r.ReadVarint32();
      const int64_t signed_srid = negative ? -m : m;
      // An SRID is 32 bits when written: one beyond them is damage.
      if (signed_srid < std::numeric_limits<int32_t>::min() ||
          signed_srid > std::numeric_limits<int32_t>::max()) {
        r.Fail();
        break;
      }
      const auto srid = static_cast<int32_t>(signed_srid);
      // Clearing first leaves zeros after the SRID when the length below is not that of a point.
      std::memset(v.Data(), 0, kGeometryValueSize);
      std::memcpy(v.Data(), &srid, sizeof(srid));
      r.ReadVarint32();
      const uint32_t length = r.ReadVarint32();
      if (length == kPointWkbSize) {
        r.ReadBytes(v.Data() + kPointSridSize, kPointWkbSize);
      } else {
        // Skipping the bytes keeps the reader at the start of the next value.
        r.Skip(length);
      }
      break;
    }
    case SqlType::kLongVarchar:
    case SqlType::kLongBinary:
      r.CountLongValue();
      break;
    default:
      break;
  }
  // This reports the reader's whole state, so a failure in an earlier value also makes this one
  // return false.
  return r.Ok();
}

}  // namespace zm
