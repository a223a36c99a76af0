#include "common/codec/scramble.h"

#include <array>
#include <string>

#include "common/codec/base64.h"
#include "common/text/byte_array.h"
#include "common/text/narrow_string.h"
#include "common/text/result_code.h"

namespace {

// The key walks this cycle from its first entry. Every deliverable must use the same values:
// texts scrambled by one are read by the others.
constexpr std::array<uint8_t, 7> kKeyCycle = {0x5A, 0x3C, 0x96, 0xA5, 0x69, 0xC3, 0x0F};
constexpr uint8_t kKeptBits = 0xC0;
constexpr int kPermutedBits = 6;
// Bit i of the low six goes to bit kBitPermutation[i]; the permutation is its own inverse.
constexpr std::array<int, kPermutedBits> kBitPermutation = {5, 3, 4, 1, 2, 0};
constexpr int kByteBits = 8;
constexpr uint8_t kByteMask = 0xFF;
constexpr uint32_t kAnsiCodePage = 0;
constexpr int kTerminatorBytes = 2;

uint8_t PermuteLowBits(uint8_t value) {
  uint8_t result = value & kKeptBits;
  for (size_t bit = 0; bit < kBitPermutation.size(); ++bit) {
    if ((value >> bit & 1) != 0) result = static_cast<uint8_t>(result | 1 << kBitPermutation[bit]);
  }
  return result;
}

// One byte through the cipher, which is an involution for a given key.
uint8_t ScrambleByte(uint8_t byte, uint8_t key) {
  return static_cast<uint8_t>(PermuteLowBits(static_cast<uint8_t>(byte ^ key)) ^ key);
}

}  // namespace

void ScrambleText(char16_t* text) {
  if (text == nullptr) return;
  size_t key_index = 0;
  auto step = [&key_index](uint8_t byte) {
    if (byte == 0) return byte;  // zero bytes are skipped and do not move the key
    const uint8_t scrambled = ScrambleByte(byte, kKeyCycle[key_index]);
    key_index = (key_index + 1) % kKeyCycle.size();
    // A byte that would become zero stays as it is: the second pass would skip a zero and so
    // lose the byte. That byte maps to zero again on the second pass and so stays too.
    return scrambled == 0 ? byte : scrambled;
  };
  for (char16_t* c = text; *c != u'\0'; ++c) {
    const uint8_t low = step(static_cast<uint8_t>(*c & kByteMask));
    const uint8_t high = step(static_cast<uint8_t>(*c >> kByteBits));
    *c = static_cast<char16_t>(high << kByteBits | low);
  }
}

int EncodeScrambledString(const CWideString& text, CWideString& out) {
  if (text.IsEmpty()) {
    out.Empty();
    return kCommonOk;
  }
  std::u16string scrambled(text.View());
  ScrambleText(scrambled.data());
  CByteArray bytes;
  if (CWideString(std::u16string_view(scrambled)).ToByteArray(bytes) != kCommonOk) {
    return kCommonOutOfMemory;
  }
  CByteArray encoded;
  if (Base64Encode(bytes, encoded) != kCommonOk) return kCommonOutOfMemory;
  const int32_t size = encoded.GetSize();
  if (encoded.SetSize(size + kTerminatorBytes) != kCommonOk) return kCommonOutOfMemory;
  CNarrowString narrow;
  if (narrow.AssignFromByteArray(encoded) != kCommonOk) return kCommonOutOfMemory;
  return narrow.ToWide(out, kAnsiCodePage);
}

int DecodeScrambledString(const CWideString& text, CWideString& out) {
  out.Empty();
  CNarrowString narrow;
  if (text.ToNarrow(narrow, kAnsiCodePage) != kCommonOk) return kCommonOutOfMemory;
  CByteArray encoded;
  if (narrow.ToByteArray(encoded) != kCommonOk) return kCommonOutOfMemory;
  CByteArray decoded;
  const int result = Base64Decode(encoded, decoded);
  if (result != kCommonOk) return result;
  if (decoded.SetSize(decoded.GetSize() + kTerminatorBytes) != kCommonOk) {
    return kCommonOutOfMemory;
  }
  CWideString scrambled;
  if (scrambled.AssignFromByteArray(decoded) != kCommonOk) return kCommonOutOfMemory;
  std::u16string plain(scrambled.View());
  ScrambleText(plain.data());
  out = CWideString(std::u16string_view(plain));
  return kCommonOk;
}
