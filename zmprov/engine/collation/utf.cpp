/*
 * Converts between UTF-8 and UTF-16 and measures the results, with small helpers that encode,
 * decode and check single sequences. There are two families. Utf8ToUtf16 and Utf16ToUtf8 size
 * their buffers in bytes, count on after the buffer is full and return the size needed, terminator
 * included for NUL-terminated input. WideToUtf8Buf and Utf8ToWideBuf size their output in units of
 * its own type, stop at the first character that does not fit and return what was written. The
 * families also differ in how they treat malformed input and embedded NULs, so one cannot simply
 * replace the other.
 */
#include "zmprov/engine/collation/utf.h"

#include <algorithm>

namespace zm {
namespace {

constexpr uint8_t kContinuationMask = 0xC0;
constexpr uint8_t kContinuationBits = 0x80;
constexpr uint8_t kTwoByteLead = 0xC0;
constexpr uint8_t kThreeByteLead = 0xE0;
constexpr uint8_t kFourByteLead = 0xF0;
// Serves both as the mask that isolates the top five bits of a four-byte lead and as the first
// value too high to be a lead.
constexpr uint8_t kInvalidLead = 0xF8;
constexpr uint32_t kOneByteLimit = 0x80;
constexpr uint32_t kTwoByteLimit = 0x800;
constexpr int kSixBits = 6;
constexpr uint32_t kSixBitMask = 0x3F;

size_t Utf16Length(const char16_t* in, uint32_t units) {
  if (units != kNulTerminated) return units;
  size_t n = 0;
  while (in[n] != 0) ++n;
  return n;
}

size_t Utf8Length(const uint8_t* in, uint32_t length) {
  if (length != kNulTerminated) return length;
  size_t n = 0;
  while (in[n] != 0) ++n;
  return n;
}

// Both arguments must already be known to be surrogates in this order. Each half supplies ten
// bits: D83D and DE00 give 0x3D and 0x200, joined to 0xF600, and the offset makes U+1F600.
uint32_t Combine(char16_t high, char16_t low) {
  return kBmpLimit + ((static_cast<uint32_t>(high - kHighSurrogateFirst) << kSurrogateShift) |
                      static_cast<uint32_t>(low - kLowSurrogateFirst));
}

// Writes up to four bytes without a bounds check, so the caller makes the room. U+1F600 becomes F0
// 9F 98 80.
int EncodeAny(uint32_t cp, uint8_t* out) {
  if (cp < kBmpLimit) return Utf8EncodeBmp(cp, out);
  out[0] = static_cast<uint8_t>(kFourByteLead | (cp >> (3 * kSixBits)));
  out[1] = static_cast<uint8_t>(kContinuationBits | ((cp >> (2 * kSixBits)) & kSixBitMask));
  out[2] = static_cast<uint8_t>(kContinuationBits | ((cp >> kSixBits) & kSixBitMask));
  out[3] = static_cast<uint8_t>(kContinuationBits | (cp & kSixBitMask));
  return 4;
}

// Has to agree with EncodeAny, because WideToUtf8Buf checks the room with this count before it
// writes.
int EncodedLength(uint32_t cp) {
  if (cp < kOneByteLimit) return 1;
  if (cp < kTwoByteLimit) return 2;
  return cp < kBmpLimit ? 3 : 4;
}

// Strips the length bits from the lead and appends six bits per trail byte: E2 82 AC gives 0x2,
// then 0x82, then 0x20AC. The bytes are not checked, and length must be 1 to 4.
uint32_t DecodeSequence(const uint8_t* bytes, int length) {
  static constexpr uint8_t kLeadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t cp = bytes[0] & kLeadMasks[length];
  for (int i = 1; i < length; ++i) cp = (cp << kSixBits) | (bytes[i] & kSixBitMask);
  return cp;
}

void PutUnit(char16_t* out, size_t index, char16_t unit) { out[index] = unit; }

}  // namespace

// Judges by the lead byte alone and gives a length even for bytes that cannot lead: 0x80 counts as
// 2 and 0xFF as 4. Callers that care must check the sequence as well.
int Utf8SequenceLength(uint8_t lead) {
  if (lead < kOneByteLimit) return 1;
  if (lead < kThreeByteLead) return 2;
  if (lead < kFourByteLead) return 3;
  return 4;
}

// Checks the bit patterns of the lead and trail bytes, not the code point they make. All `length`
// bytes must be readable.
bool Utf8SequenceIsValid(const uint8_t* bytes, int length) {
  switch (length) {
    case 1:
      if ((bytes[0] & 0x80) != 0) return false;
      break;
    case 2:
      if ((bytes[0] & 0xE0) != kTwoByteLead) return false;
      break;
    case 3:
      if ((bytes[0] & 0xF0) != kThreeByteLead) return false;
      break;
    case 4:
      if ((bytes[0] & kInvalidLead) != kFourByteLead) return false;
      break;
    default:
      return false;
  }
  for (int i = 1; i < length; ++i) {
    if ((bytes[i] & kContinuationMask) != kContinuationBits) return false;
  }
  return true;
}

// Writes one to three bytes; U+00E9 becomes C3 A9. Code points beyond 16 bits belong to EncodeAny.
int Utf8EncodeBmp(uint32_t cp, uint8_t* out) {
  if (cp < kOneByteLimit) {
    out[0] = static_cast<uint8_t>(cp);
    return 1;
  }
  if (cp < kTwoByteLimit) {
    out[0] = static_cast<uint8_t>(kTwoByteLead | (cp >> kSixBits));
    out[1] = static_cast<uint8_t>(kContinuationBits | (cp & kSixBitMask));
    return 2;
  }
  out[0] = static_cast<uint8_t>(kThreeByteLead | ((cp >> (2 * kSixBits)) & 0x0F));
  out[1] = static_cast<uint8_t>(kContinuationBits | ((cp >> kSixBits) & kSixBitMask));
  out[2] = static_cast<uint8_t>(kContinuationBits | (cp & kSixBitMask));
  return 3;
}

int Utf8DecodeBmp(const uint8_t* bytes, uint32_t& cp) {
  const int length = Utf8SequenceLength(bytes[0]);
  // A four-byte lead is read as a three-byte one, which keeps the code point within 16 bits and
  // consumes three bytes.
  const int used = length > 3 ? 3 : length;
  cp = DecodeSequence(bytes, used);
  return used;
}

// Needs at least one available byte and consumes at least one, so a loop over it always moves on.
// A broken or cut sequence yields its first byte as the code point: E9 followed only by "a" gives
// U+00E9 and uses one byte.
int Utf8DecodeLoose(const uint8_t* bytes, size_t available, uint32_t& cp) {
  const int length = Utf8SequenceLength(bytes[0]);
  if (static_cast<size_t>(length) <= available && Utf8SequenceIsValid(bytes, length)) {
    cp = DecodeSequence(bytes, length);
    return length;
  }
  cp = bytes[0];
  return 1;
}

// A null `out` only measures. The result is in bytes, not units, and goes on growing after the
// buffer is full.
size_t Utf8ToUtf16(char16_t* out, const uint8_t* in, size_t out_bytes, uint32_t in_length) {
  const bool terminated = in_length == kNulTerminated;
  const size_t length = Utf8Length(in, in_length);
  size_t needed = 0;
  bool writing = out != nullptr;
  auto emit = [&](const char16_t* units, size_t count) {
    const size_t bytes = count * sizeof(char16_t);
    if (writing && needed + bytes <= out_bytes) {
      for (size_t k = 0; k < count; ++k) PutUnit(out, needed / sizeof(char16_t) + k, units[k]);
    } else {
      // Once something has not fit, nothing later is written either, so the output is a prefix
      // without gaps.
      writing = false;
    }
    needed += bytes;
  };
  size_t i = 0;
  while (i < length) {
    const uint8_t lead = in[i];
    // A byte that cannot start a sequence gives one replacement unit, and decoding resumes at the
    // very next byte.
    if ((lead & kContinuationMask) == kContinuationBits || lead >= kInvalidLead) {
      const char16_t unit = kReplacementUnit;
      emit(&unit, 1);
      ++i;
      continue;
    }
    const int n = Utf8SequenceLength(lead);
    if (i + static_cast<size_t>(n) > length) break;
    bool nul_inside = false;
    // Only trail bytes are tested, so a NUL standing alone in counted text is converted like any
    // other character.
    for (int k = 1; k < n; ++k) nul_inside = nul_inside || in[i + static_cast<size_t>(k)] == 0;
    if (nul_inside) break;
    const uint32_t cp = DecodeSequence(in + i, n);
    if (n == 4) {
      // The 20 bits left after the subtraction are split in two: U+1F600 leaves 0xF600, which
      // gives D83D and DE00.
      const uint32_t v = cp - kBmpLimit;
      const char16_t pair[2] = {
          static_cast<char16_t>(kHighSurrogateFirst + ((v >> kSurrogateShift) & kSurrogateMask)),
          static_cast<char16_t>(kLowSurrogateFirst + (v & kSurrogateMask))};
      emit(pair, 2);
    } else {
      const char16_t unit = static_cast<char16_t>(cp);
      emit(&unit, 1);
    }
    i += static_cast<size_t>(n);
  }
  // The terminator goes through emit as well: it is counted in the result, but not written if the
  // buffer overflowed earlier.
  if (terminated) {
    const char16_t zero = 0;
    emit(&zero, 1);
  }
  return needed;
}

size_t Utf16ToUtf8(uint8_t* out, const char16_t* in, size_t out_bytes, uint32_t in_bytes) {
  const bool terminated = in_bytes == kNulTerminated;
  // The counted length is in bytes here, unlike the unit counts of WideToUtf8Buf; an odd last byte
  // is ignored.
  const size_t units = terminated ? Utf16Length(in, kNulTerminated) : in_bytes / 2;
  size_t needed = 0;
  bool writing = out != nullptr;
  auto emit = [&](uint32_t cp) {
    uint8_t buffer[4];
    const int n = EncodeAny(cp, buffer);
    if (writing && needed + static_cast<size_t>(n) <= out_bytes) {
      for (int k = 0; k < n; ++k) out[needed + static_cast<size_t>(k)] = buffer[k];
    } else {
      writing = false;
    }
    needed += static_cast<size_t>(n);
  };
  for (size_t i = 0; i < units; ++i) {
    const char16_t u = in[i];
    if (IsHighSurrogate(u)) {
      // A high surrogate that ends the text also ends the conversion with nothing emitted for it,
      // while one followed by another unit becomes a replacement and that unit is handled by
      // itself.
      if (i + 1 >= units) break;
      if (IsLowSurrogate(in[i + 1])) {
        emit(Combine(u, in[i + 1]));
        ++i;
      } else {
        emit(kReplacementUnit);
      }
      continue;
    }
    emit(u);
  }
  if (terminated) emit(0);
  return needed;
}

size_t Utf8ToUtf16Units(const uint8_t* in, uint32_t in_length) {
  // A null buffer makes this a pure measurement in bytes. The terminator it includes for
  // NUL-terminated text is taken off below.
  const size_t units = Utf8ToUtf16(nullptr, in, 0, in_length) / sizeof(char16_t);
  return in_length == kNulTerminated && units > 0 ? units - 1 : units;
}

size_t WideToUtf8Buf(uint8_t* out, size_t out_size, const char16_t* in, uint32_t units,
                     bool terminate, size_t* consumed) {
  const bool terminated = units == kNulTerminated;
  const size_t length = Utf16Length(in, units);
  const size_t room = terminate ? (out_size > 0 ? out_size - 1 : 0) : out_size;
  size_t written = 0;
  size_t i = 0;
  while (i < length) {
    const char16_t u = in[i];
    uint32_t cp = u;
    size_t used = 1;
    if (IsHighSurrogate(u)) {
      if (i + 1 < length && IsLowSurrogate(in[i + 1])) {
        cp = Combine(u, in[i + 1]);
        used = 2;
      } else {
        // Applies to a high surrogate at the end of the text too, where Utf16ToUtf8 would stop.
        cp = kReplacementUnit;
      }
    }
    const int n = EncodedLength(cp);
    // The room is checked for the whole character before any byte is written. With 3 bytes left,
    // U+1F600 needs 4, so the loop stops and `consumed` does not count the pair.
    if (written + static_cast<size_t>(n) > room) break;
    EncodeAny(cp, out + written);
    written += static_cast<size_t>(n);
    i += used;
  }
  (void)terminated;
  if (terminate && out_size > 0) out[written] = 0;
  if (consumed != nullptr) *consumed = i;
  return written;
}

size_t Utf8ToWideBuf(char16_t* out, size_t out_units, const uint8_t* in, uint32_t length,
                     bool terminate, size_t* consumed) {
  const size_t size = Utf8Length(in, length);
  const size_t room = terminate ? (out_units > 0 ? out_units - 1 : 0) : out_units;
  // Most text is ASCII: a byte below 0x80 other than NUL is one unit of its own value. A
  // leading run of them is copied in a loop of its own.
  const size_t ascii_end = std::min(size, room);
  size_t i = 0;
  // Each byte yields one unit here, so a single index and the smaller of both limits are enough;
  // `written` starts from it.
  while (i < ascii_end && in[i] != 0 && in[i] < kOneByteLimit) {
    out[i] = static_cast<char16_t>(in[i]);
    ++i;
  }
  size_t written = i;
  while (i < size) {
    if (in[i] != 0 && in[i] < kOneByteLimit) {
      if (written + 1 > room) break;
      out[written++] = static_cast<char16_t>(in[i++]);
      continue;
    }
    const int n = Utf8SequenceLength(in[i]);
    if (i + static_cast<size_t>(n) > size) break;
    bool nul_inside = false;
    // Starts at the lead byte, so a NUL in counted text ends the conversion, unlike in
    // Utf8ToUtf16.
    for (int k = 0; k < n; ++k) nul_inside = nul_inside || in[i + static_cast<size_t>(k)] == 0;
    if (nul_inside) break;
    const bool valid = Utf8SequenceIsValid(in + i, n);
    const size_t units = valid && n == 4 ? 2 : 1;
    // Checked before either half is written, so a surrogate pair is never split.
    if (written + units > room) break;
    if (!valid) {
      // One replacement unit stands for all n bytes the lead announced, and the step at the end of
      // the loop skips them together.
      out[written++] = kReplacementUnit;
    } else if (n == 4) {
      const uint32_t v = DecodeSequence(in + i, n) - kBmpLimit;
      out[written++] =
          static_cast<char16_t>(kHighSurrogateFirst + ((v >> kSurrogateShift) & kSurrogateMask));
      out[written++] = static_cast<char16_t>(kLowSurrogateFirst + (v & kSurrogateMask));
    } else {
      out[written++] = static_cast<char16_t>(DecodeSequence(in + i, n));
    }
    i += static_cast<size_t>(n);
  }
  if (terminate && out_units > 0) out[written] = 0;
  if (consumed != nullptr) *consumed = i;
  return written;
}

size_t WideToUtf8Length(const char16_t* in, uint32_t units) {
  const size_t length = Utf16Length(in, units);
  size_t needed = 0;
  for (size_t i = 0; i < length; ++i) {
    const char16_t u = in[i];
    if (IsHighSurrogate(u)) {
      if (i + 1 < length && IsLowSurrogate(in[i + 1])) {
        // The pair is one code point of four bytes. Without the extra step its low half would be
        // counted again as three.
        needed += 4;
        ++i;
      } else {
        needed += 1;
      }
      continue;
    }
    needed += static_cast<size_t>(EncodedLength(u));
  }
  return needed;
}

// Follows the stopping and replacement rules of Utf8ToWideBuf and must change with it. An "a", a
// three-byte and a four-byte character give 1 + 1 + 2 = 4 units; a NUL or a cut sequence ends the
// count.
size_t Utf8ToWideLength(const uint8_t* in, uint32_t length) {
  const size_t size = Utf8Length(in, length);
  size_t units = 0;
  size_t i = 0;
  while (i < size) {
    const int n = Utf8SequenceLength(in[i]);
    if (i + static_cast<size_t>(n) > size) break;
    bool nul_inside = false;
    for (int k = 0; k < n; ++k) nul_inside = nul_inside || in[i + static_cast<size_t>(k)] == 0;
    if (nul_inside) break;
    units += n == 4 && Utf8SequenceIsValid(in + i, n) ? 2 : 1;
    i += static_cast<size_t>(n);
  }
  return units;
}

}  // namespace zm
