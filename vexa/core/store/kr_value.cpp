/*
 * Holds one typed value and converts it to and from a byte form made of a type byte and a payload.
 * The setters clear the old content first and then set type_, which decides what the getters
 * return and how ToByteForm lays out the payload. FromByteForm reverses this through the same
 * setters, so a value read from bytes gets the same width and sign treatment as one set directly.
 * Dates and spans pass through as raw bytes and are interpreted only by the DateTime and TimeSpan
 * conversions.
 */
#include "vexa/core/store/kr_value.h"

#include <cstring>

#include "common/text/byte_array.h"
#include "common/time/date_time.h"
#include "common/time/time_span.h"

namespace vo {
namespace {

constexpr int32_t kBadForm = -4;
constexpr size_t kLengthWord = 4;

// Least significant byte first: 258 with width 2 gives 02 01.
void PutLittle(std::vector<uint8_t>& out, uint64_t value, int32_t width) {
  for (int32_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Does not check the length; callers make sure that width bytes are there.
uint64_t GetLittle(std::span<const uint8_t> bytes, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

// Only the two signed types need this. The others were masked to their width by SetInteger and
// stay non-negative.
int64_t SignExtend(uint64_t value, int32_t type) {
  switch (type) {
    case kKrInt16:
      return static_cast<int16_t>(value);
    case kKrInt32:
      return static_cast<int32_t>(value);
    default:
      return static_cast<int64_t>(value);
  }
}

}  // namespace

// Doubles as the test for an integer type: 0 means that the value has no integer to read or write.
int32_t KrIntegerWidth(int32_t type) {
  switch (type) {
    case kKrByte:
    case kKrByteValue:
    case kKrBoolByte:
      return 1;
    case kKrInt16:
    case kKrUInt16:
      return 2;
    case kKrInt32:
    case kKrUInt32:
      return 4;
    default:
      return 0;
  }
}

// The number, date and span members keep their old content, but the getters check type_ first, so
// it cannot be seen.
void KrValue::SetNull() {
  type_ = kKrNull;
  text_.clear();
  bytes_.clear();
}

void KrValue::SetInteger(KrType type, int64_t value) {
  SetNull();
  type_ = type;
  const int32_t width = KrIntegerWidth(type);
  // Cuts the number to the type's width before the sign is restored: 65535 as kKrInt16 becomes -1,
  // and -1 as kKrUInt16 becomes 65535. A type that is not an integer has width 0 and a mask of 0,
  // so the number becomes 0.
  const uint64_t mask = width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
  integer_ = SignExtend(static_cast<uint64_t>(value) & mask, type);
}

void KrValue::SetDouble(double value) {
  SetNull();
  type_ = kKrDouble;
  real_ = value;
}

void KrValue::SetText(std::u16string text) {
  SetNull();
  type_ = kKrText;
  text_ = std::move(text);
}

void KrValue::SetBytes(std::vector<uint8_t> bytes) {
  SetNull();
  type_ = kKrBytes;
  bytes_ = std::move(bytes);
}

void KrValue::SetDate(const KrDateBytes& date) {
  SetNull();
  type_ = kKrDateTime;
  date_ = date;
}

void KrValue::SetSpan(const KrSpanBytes& span) {
  SetNull();
  type_ = kKrTimeSpan;
  span_ = span;
}

// If the conversion fails or gives an unexpected size, the value still becomes a date-time, with
// all bytes zero.
void KrValue::SetDateTime(const DateTime& value) {
  CByteArray bytes;
  KrDateBytes date{};
  if (value.ToByteArray(bytes) == 0 && bytes.GetSize() == DateTime::kByteSize) {
    std::memcpy(date.data(), bytes.GetData(), date.size());
  }
  SetDate(date);
}

void KrValue::SetTimeSpan(const TimeSpan& value) {
  CByteArray bytes;
  KrSpanBytes span{};
  if (value.ToByteArray(bytes) == 0 && bytes.GetSize() == TimeSpan::kByteSize) {
    std::memcpy(span.data(), bytes.GetData(), span.size());
  }
  SetSpan(span);
}

// Also false when the stored bytes are not accepted as a date-time, not just for another type.
bool KrValue::GetDateTime(DateTime* out) const {
  if (type_ != kKrDateTime) return false;
  return out->FromByteArray(CByteArray(static_cast<int32_t>(date_.size()), date_.data())) == 0;
}

bool KrValue::GetTimeSpan(TimeSpan* out) const {
  if (type_ != kKrTimeSpan) return false;
  return out->FromByteArray(CByteArray(static_cast<int32_t>(span_.size()), span_.data())) == 0;
}

int64_t KrValue::Integer() const { return KrIntegerWidth(type_) > 0 ? integer_ : 0; }

// Returns a reference, so a value of another type needs an empty string that outlives the call.
// The reference to text_ shows later changes to this value.
const std::u16string& KrValue::Text() const {
  static const std::u16string kEmpty;
  return type_ == kKrText ? text_ : kEmpty;
}

const std::vector<uint8_t>& KrValue::Bytes() const {
  static const std::vector<uint8_t> kEmpty;
  return type_ == kKrBytes ? bytes_ : kEmpty;
}

// Examples: a kKrInt16 of -2 gives 02 FE FF, the text "A" gives 09 41 00 00 00, and a null is the
// single byte 00.
std::vector<uint8_t> KrValue::ToByteForm() const {
  std::vector<uint8_t> out{static_cast<uint8_t>(type_)};
  if (const int32_t width = KrIntegerWidth(type_); width > 0) {
    PutLittle(out, static_cast<uint64_t>(integer_), width);
    return out;
  }
  switch (type_) {
    case kKrDouble: {
      uint64_t bits = 0;
      std::memcpy(&bits, &real_, sizeof(bits));
      PutLittle(out, bits, sizeof(bits));
      break;
    }
    case kKrText:
      for (char16_t c : text_) PutLittle(out, c, 2);
      PutLittle(out, 0, 2);
      break;
    case kKrDateTime:
      out.insert(out.end(), date_.begin(), date_.end());
      break;
    case kKrTimeSpan:
      out.insert(out.end(), span_.begin(), span_.end());
      break;
    case kKrBytes:
      // Bytes may contain zeros, so they carry a length in front where text relies on its
      // terminator.
      PutLittle(out, bytes_.size(), kLengthWord);
      out.insert(out.end(), bytes_.begin(), bytes_.end());
      break;
    default:
      break;
  }
  return out;
}

// Lengths are checked before a setter is called, so a refused form leaves the value as it was.
// Bytes after the payload are ignored, which lets the table code pass in a whole zero-padded slot.
int32_t KrValue::FromByteForm(std::span<const uint8_t> form) {
  if (form.empty()) return kBadForm;
  const int32_t type = form[0];
  const std::span<const uint8_t> payload = form.subspan(1);
  if (const int32_t width = KrIntegerWidth(type); width > 0) {
    if (payload.size() < static_cast<size_t>(width)) return kBadForm;
    SetInteger(static_cast<KrType>(type), static_cast<int64_t>(GetLittle(payload, width)));
    return 0;
  }
  switch (type) {
    case kKrNull:
      SetNull();
      return 0;
    case kKrDouble: {
      if (payload.size() < sizeof(double)) return kBadForm;
      const uint64_t bits = GetLittle(payload, sizeof(double));
      double value = 0;
      std::memcpy(&value, &bits, sizeof(value));
      SetDouble(value);
      return 0;
    }
    case kKrText: {
      std::u16string text;
      // Ends at the terminator or at the last complete unit, so text without a terminator is
      // accepted and an odd last byte is ignored.
      for (size_t at = 0; at + 1 < payload.size(); at += 2) {
        const auto c = static_cast<char16_t>(GetLittle(payload.subspan(at), 2));
        if (c == 0) break;
        text += c;
      }
      SetText(std::move(text));
      return 0;
    }
    case kKrDateTime: {
      KrDateBytes date{};
      if (payload.size() < date.size()) return kBadForm;
      std::memcpy(date.data(), payload.data(), date.size());
      SetDate(date);
      return 0;
    }
    case kKrTimeSpan: {
      KrSpanBytes span{};
      if (payload.size() < span.size()) return kBadForm;
      std::memcpy(span.data(), payload.data(), span.size());
      SetSpan(span);
      return 0;
    }
    case kKrBytes: {
      if (payload.size() < kLengthWord) return kBadForm;
      const uint64_t length = GetLittle(payload, kLengthWord);
      // The check above guarantees room for the length word, so this subtraction cannot wrap below
      // zero.
      if (length > payload.size() - kLengthWord) return kBadForm;
      SetBytes(
          std::vector<uint8_t>(payload.begin() + kLengthWord,
                               payload.begin() + kLengthWord + static_cast<ptrdiff_t>(length)));
      return 0;
    }
    default:
      return kBadForm;
  }
}

}  // namespace vo
