#include "common/codec/letter_nibble.h"

#include <cryptopp/sha.h>

#include <array>
#include <limits>
#include <new>

#include "common/text/result_code.h"
#include "platform/text/wide_chars.h"

namespace {

constexpr int kFailed = -1;
constexpr char16_t kFirstLetter = u'A';
constexpr int kNibbleBits = 4;
constexpr uint8_t kNibbleMask = 0x0F;
constexpr uint16_t kLowByteMask = 0xFF;
constexpr uint8_t kFingerprintMarker = 0x83;
constexpr size_t kLettersPerByte = 2;

int Encode(const uint8_t* bytes, size_t count, char16_t** text) {
  auto* letters = new (std::nothrow) char16_t[kLettersPerByte * count + 1];
  if (letters == nullptr) return kCommonOutOfMemory;
  for (size_t i = 0; i < count; ++i) {
    letters[kLettersPerByte * i] = static_cast<char16_t>(kFirstLetter + (bytes[i] >> kNibbleBits));
    letters[kLettersPerByte * i + 1] =
        static_cast<char16_t>(kFirstLetter + (bytes[i] & kNibbleMask));
  }
  letters[kLettersPerByte * count] = u'\0';
  *text = letters;
  return kCommonOk;
}

int Decode(const char16_t* text, uint8_t** bytes, uint16_t* count) {
  const size_t size = platform::WideLength(text) / kLettersPerByte;
  *bytes = nullptr;
  *count = 0;
  if (size == 0) return kCommonOk;
  if (size > std::numeric_limits<uint16_t>::max()) return kFailed;
  auto* result = new (std::nothrow) uint8_t[size];
  if (result == nullptr) return kCommonOutOfMemory;
  for (size_t i = 0; i < size; ++i) {
    const int high = (text[kLettersPerByte * i] & kLowByteMask) - kFirstLetter;
    const int low = (text[kLettersPerByte * i + 1] & kLowByteMask) - kFirstLetter;
    result[i] = static_cast<uint8_t>(high * (1 << kNibbleBits) + low);
  }
  *bytes = result;
  *count = static_cast<uint16_t>(size);
  return kCommonOk;
}

int EncodeFingerprint(const uint8_t* bytes, size_t count, char16_t** text) {
  std::array<uint8_t, 1 + CryptoPP::SHA1::DIGESTSIZE> fingerprint{};
  fingerprint[0] = kFingerprintMarker;
  CryptoPP::SHA1 digest;
  digest.CalculateDigest(fingerprint.data() + 1, bytes, count);
  return Encode(fingerprint.data(), fingerprint.size(), text);
}

}  // namespace

int LetterNibbleCodec(uint8_t** bytes, uint16_t* count, char16_t** text, int mode) {
  if (bytes == nullptr || count == nullptr || text == nullptr) return kFailed;
  switch (mode) {
    case kLettersToBytes:
      if (*text == nullptr) return kFailed;
      return Decode(*text, bytes, count);
    case kBytesToLetters:
    case kBytesToFingerprint:
      if (*bytes == nullptr && *count != 0) return kFailed;
      try {
        return mode == kBytesToLetters ? Encode(*bytes, *count, text)
                                       : EncodeFingerprint(*bytes, *count, text);
      } catch (...) {
        return kFailed;
      }
    default:
      return kFailed;
  }
}
