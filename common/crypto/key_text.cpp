/*
 * Classifies key, ciphertext and signature blobs by their first byte and converts between blobs
 * and their letter text. Text operations decode the key letters with BytesOfLetters, and
 * encryption then runs EncryptWithPubKey in a context created for that one call. Binary results
 * return to text through LettersOf. Blocks that the codec allocates are put under a unique_ptr
 * before anything that can throw.
 */
#include "common/crypto/key_text.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "common/codec/letter_nibble.h"
#include "common/crypto/asym_context.h"
#include "common/crypto/crypto_bytes.h"
#include "common/crypto/crypto_status.h"
#include "common/crypto/key_store_crypt.h"

namespace {

constexpr size_t kSignatureMinimumLength = 64;
// The codec counts bytes in a uint16_t, so this is the most that one call can take.
constexpr size_t kCodecPiece = std::numeric_limits<uint16_t>::max();
constexpr unsigned kByteBits = 8;
constexpr char16_t kByteMask = 0xFF;
constexpr char16_t kTestText[] = u"Test";
constexpr size_t kLettersPerByte = 2;

enum BlobScheme : int { kNoScheme = 0, kOldScheme = 1, kRsaScheme = 3 };

// Envelope of `plain` for the public key in letter form, with a context of its own.
int EncryptForKeyText(const char16_t* key_text, std::span<const uint8_t> plain,
                      std::vector<uint8_t>* envelope) {
  const auto blob = BytesOfLetters(key_text);
  if (!blob) return kCryptoOutOfMemory;
  AsymSystemContext* context = nullptr;
  if (int status = CreateAsymSystemContext(&context, kSchemeRsa); status != kCryptoOk) {
    return status;
  }
  uint8_t* out = nullptr;
  int32_t out_length = 0;
  // An empty vector may have a null or a non-null data pointer. Passing null explicitly makes an
  // empty or null key text give kCryptoMissing in either case.
  const int status = EncryptWithPubKey(context, blob->empty() ? nullptr : blob->data(),
                                       static_cast<int32_t>(blob->size()), plain.data(),
                                       static_cast<int32_t>(plain.size()), &out, &out_length);
  // Destroyed before the status is looked at, so that success and failure both release the
  // context.
  DestroyAsymSystemContext(context);
  // Takes the block over at once; on failure the pointer is null and there is nothing to release.
  CryptoBytes owned(out);
  if (status != kCryptoOk) return status;
  envelope->assign(out, out + out_length);
  return kCryptoOk;
}

}  // namespace

int KeyBlobType(const uint8_t* blob, size_t length) {
  if (blob == nullptr || length == 0) return kNoScheme;
  // Tested before the exact markers, so 0x00 to 0x07 count as the old scheme whatever follows.
  if (blob[0] < kFirstScheme3Marker) return kOldScheme;
  if (blob[0] == kMarkerPrivateKey || blob[0] == kMarkerPublicKey) return kRsaScheme;
  return kNoScheme;
}

int CiphertextBlobType(const uint8_t* blob, size_t length) {
  if (blob == nullptr || length == 0) return kNoScheme;
  if (blob[0] < kFirstScheme3Marker) return kOldScheme;
  if (blob[0] == kMarkerOaepEnvelope || blob[0] == kMarkerPkcs1Plain) return kRsaScheme;
  return kNoScheme;
}

int SignatureBlobType(const uint8_t* blob, size_t length) {
  if (blob == nullptr || length == 0) return kNoScheme;
  // The length must exceed the limit: 64 bytes starting with 0x84 give 1, while 65 give 3. Unlike
  // the other two functions, this one reports unrecognised non-empty input as the old scheme.
  if (length > kSignatureMinimumLength && blob[0] == kMarkerSignature) return kRsaScheme;
  return kOldScheme;
}

int ConvertKeyText(uint8_t** bytes, uint16_t* length, char16_t** text, int mode) {
  return LetterNibbleCodec(bytes, length, text, mode);
}

int KeyTextType(const char16_t* text) {
  const auto blob = BytesOfLetters(text);
  if (!blob) return kNoScheme;
  return KeyBlobType(blob->data(), blob->size());
}

// The text changes only in the last step, so it stays as it was when it is short enough, does not
// decode or cannot be encoded. A fingerprint covers 21 bytes, the marker and the SHA-1, and so has
// 42 letters whatever `length` is.
void KeyTextToFingerprint(CWideString& text, int32_t length) {
  if (text.GetLength() <= length) return;
  const auto blob = BytesOfLetters(text.c_str());
  if (!blob) return;
  uint8_t* bytes = const_cast<uint8_t*>(blob->data());
  // The cast loses nothing, since BytesOfLetters returns at most 65,535 bytes. The codec gets
  // local copies of pointer and count, so the vector keeps its own.
  uint16_t count = static_cast<uint16_t>(blob->size());
  char16_t* letters = nullptr;
  if (LetterNibbleCodec(&bytes, &count, &letters, kBytesToFingerprint) != kCryptoOk) return;
  const std::unique_ptr<char16_t[]> owned(letters);
  text = letters;
}

int TestPublicKeyText(const char16_t* key_text) {
  if (key_text == nullptr || key_text[0] == u'\0') return kCryptoBadInput;
  std::vector<uint8_t> envelope;
  // The envelope is dropped, because only the status matters. The view of the text ends before its
  // terminator, which Utf16LeBytes adds back: (4 + 1) * 2 = 10 bytes.
  return EncryptForKeyText(key_text, Utf16LeBytes(kTestText, true), &envelope);
}

CWideString EncryptTextWithKeyText(const char16_t* plaintext, const char16_t* key_text) {
  // A null plaintext counts as empty text, which still encrypts as the two zero bytes of its
  // terminator.
  const std::u16string_view plain = plaintext == nullptr ? u"" : plaintext;
  std::vector<uint8_t> envelope;
  if (EncryptForKeyText(key_text, Utf16LeBytes(plain, true), &envelope) != kCryptoOk) return {};
  const auto letters = LettersOf(envelope);
  if (!letters) return {};
  return CWideString(std::u16string_view(*letters));
}

std::optional<std::u16string> LettersOf(std::span<const uint8_t> bytes) {
  try {
    std::u16string letters;
    letters.reserve(kLettersPerByte * bytes.size());
    // Each byte maps to its own two letters, so the pieces simply join: 70,000 bytes go as 65,535
    // and 4,465, giving 140,000 letters. The byte 0x84 becomes "IE". Empty input skips the loop
    // and gives an empty string.
    for (size_t at = 0; at < bytes.size(); at += kCodecPiece) {
      const size_t piece = std::min(kCodecPiece, bytes.size() - at);
      uint8_t* start = const_cast<uint8_t*>(bytes.data() + at);
      uint16_t count = static_cast<uint16_t>(piece);
      char16_t* text = nullptr;
      if (LetterNibbleCodec(&start, &count, &text, kBytesToLetters) != kCryptoOk) {
        return std::nullopt;
      }
      // Owned before the append, which may throw.
      const std::unique_ptr<char16_t[]> owned(text);
      letters.append(text, kLettersPerByte * piece);
    }
    return letters;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> BytesOfLetters(const char16_t* text) {
  // Null text counts as empty, not as a failure; callers tell the two apart by whether the
  // optional holds a value.
  if (text == nullptr) return std::vector<uint8_t>();
  uint8_t* bytes = nullptr;
  uint16_t count = 0;
  char16_t* letters = const_cast<char16_t*>(text);
  if (LetterNibbleCodec(&bytes, &count, &letters, kLettersToBytes) != kCryptoOk) {
    return std::nullopt;
  }
  const std::unique_ptr<uint8_t[]> owned(bytes);
  try {
    return std::vector<uint8_t>(bytes, bytes + count);
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<uint8_t> Utf16LeBytes(std::u16string_view text, bool with_terminator) {
  std::vector<uint8_t> bytes;
  bytes.reserve(sizeof(char16_t) * (text.size() + 1));
  // Splitting each unit by value gives little-endian bytes on any host: 0x20AC becomes AC 20.
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & kByteMask));
    bytes.push_back(static_cast<uint8_t>(unit >> kByteBits));
  }
  if (with_terminator) bytes.insert(bytes.end(), sizeof(char16_t), 0);
  return bytes;
}
