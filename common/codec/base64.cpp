#include "common/codec/base64.h"

#include <array>
#include <cstdint>

#include "common/text/result_code.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kPadding = '=';
constexpr uint8_t kLineFeed = 10;
constexpr int32_t kGroupBytes = 3;
constexpr int32_t kGroupDigits = 4;
constexpr int32_t kLineDigits = 72;
constexpr int kDigitBits = 6;
constexpr uint32_t kDigitMask = 0x3F;
constexpr int kByteBits = 8;
constexpr uint8_t kNotADigit = 0xFF;
constexpr int kAlphabetSize = 64;
constexpr int kByteValues = 256;
constexpr int kDanglingDigit = -1;

constexpr std::array<uint8_t, kByteValues> MakeDecodeTable() {
  std::array<uint8_t, kByteValues> table{};
  for (uint8_t& entry : table) entry = kNotADigit;
  for (int value = 0; value < kAlphabetSize; ++value) {
    table[static_cast<uint8_t>(kAlphabet[value])] = static_cast<uint8_t>(value);
  }
  return table;
}

// Built at compile time, so no first use can race with another.
constexpr std::array<uint8_t, kByteValues> kDecodeTable = MakeDecodeTable();

int Encode(const CByteArray& source, CByteArray& destination, bool lines) {
  const int64_t size = source.GetSize();
  const int64_t digits = (size + kGroupBytes - 1) / kGroupBytes * kGroupDigits;
  const int64_t line_feeds = lines ? (digits + kLineDigits - 1) / kLineDigits : 0;
  const int64_t old_size = destination.GetSize();
  const int64_t new_size = old_size + digits + line_feeds;
  if (new_size > INT32_MAX) return kCommonOutOfMemory;
  if (digits == 0) return kCommonOk;
  if (destination.SetSize(static_cast<int32_t>(new_size)) != kCommonOk) {
    return kCommonOutOfMemory;
  }
  const uint8_t* in = source.GetData();
  uint8_t* out = destination.GetData() + old_size;
  int32_t on_line = 0;
  auto put = [&](uint8_t c) {
    *out++ = c;
    if (lines && ++on_line == kLineDigits) {
      *out++ = kLineFeed;
      on_line = 0;
    }
  };
  auto put_digit = [&](uint32_t group, int digit) {
    put(static_cast<uint8_t>(kAlphabet[group >> digit * kDigitBits & kDigitMask]));
  };
  int64_t i = 0;
  for (; i + kGroupBytes <= size; i += kGroupBytes) {
    const uint32_t group = static_cast<uint32_t>(in[i]) << 2 * kByteBits |
                           static_cast<uint32_t>(in[i + 1]) << kByteBits | in[i + 2];
    for (int digit = kGroupDigits - 1; digit >= 0; --digit) put_digit(group, digit);
  }
  const int64_t rest = size - i;
  if (rest > 0) {
    uint32_t group = static_cast<uint32_t>(in[i]) << 2 * kByteBits;
    if (rest == 2) group |= static_cast<uint32_t>(in[i + 1]) << kByteBits;
    // A last byte gives 2 digits, two last bytes 3; padding fills the group.
    for (int digit = kGroupDigits - 1; digit >= kGroupDigits - 1 - rest; --digit) {
      put_digit(group, digit);
    }
    for (int64_t pad = rest; pad < kGroupBytes; ++pad) put(kPadding);
  }
  if (lines && on_line > 0) *out++ = kLineFeed;
  return kCommonOk;
}

// Growing the destination may move its bytes, so a source that is the destination is copied.
int EncodeSafely(const CByteArray& source, CByteArray& destination, bool lines) {
  if (&source != &destination) return Encode(source, destination, lines);
  const CByteArray copy(source);
  if (copy.GetSize() != source.GetSize()) return kCommonOutOfMemory;
  return Encode(copy, destination, lines);
}

}  // namespace

int Base64Encode(const CByteArray& source, CByteArray& destination) {
  return EncodeSafely(source, destination, false);
}

int Base64EncodeLines(const CByteArray& source, CByteArray& destination) {
  return EncodeSafely(source, destination, true);
}

int Base64Decode(const CByteArray& source, CByteArray& destination) {
  const int32_t size = source.GetSize();
  // An upper bound of the bytes: every 4 input bytes give at most 3.
  CByteArray decoded;
  if (decoded.SetSize(size - size / kGroupDigits) != kCommonOk) return kCommonOutOfMemory;
  const uint8_t* in = source.GetData();
  uint8_t* out = decoded.GetData();
  int32_t written = 0;
  uint32_t group = 0;
  int pending = 0;
  for (int32_t i = 0; i < size; ++i) {
    if (in[i] == kPadding) break;
    const uint8_t value = kDecodeTable[in[i]];
    if (value == kNotADigit) continue;
    group = group << kDigitBits | value;
    if (++pending == kGroupDigits) {
      out[written++] = static_cast<uint8_t>(group >> 2 * kByteBits);
      out[written++] = static_cast<uint8_t>(group >> kByteBits);
      out[written++] = static_cast<uint8_t>(group);
      group = 0;
      pending = 0;
    }
  }
  int result = kCommonOk;
  if (pending == 1) {
    result = kDanglingDigit;
  } else if (pending > 1) {
    // 2 digits hold 1 byte and 4 spare bits, 3 digits 2 bytes and 2 spare bits.
    const int bytes = pending - 1;
    group >>= pending * kDigitBits - bytes * kByteBits;
    for (int byte = bytes - 1; byte >= 0; --byte) {
      out[written++] = static_cast<uint8_t>(group >> byte * kByteBits);
    }
  }
  decoded.SetSize(written);
  destination = std::move(decoded);
  return result;
}
