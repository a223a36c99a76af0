#include "lumtrail/config/keys/key_export.h"

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "common/crypto/asym_context.h"
#include "common/crypto/crypto_bytes.h"
#include "common/crypto/crypto_status.h"
#include "common/crypto/key_text.h"
#include "common/crypto/random_digest.h"
#include "lumtrail/config/keys/key_set.h"
#include "lumtrail/config/keys/key_store.h"

namespace {

constexpr uint32_t kExportLoadFlags = 0x7F;  // all parts, make a pair, ignore scheme 1
constexpr size_t kLengthFieldSize = 4;
constexpr size_t kMinimumExport = 1 + kSha1DigestSize + 4 * kLengthFieldSize;  // 37
constexpr unsigned kByteBits = 8;
constexpr int kTopByteShift = 24;  // of a 32-bit big-endian number
constexpr uint32_t kByteMask = 0xFF;
constexpr std::array<uint32_t, 4> kExportOrder = {kOldPrivatePart, kOldPublicPart, kRsaPrivatePart,
                                                  kRsaPublicPart};

void WriteLengthPrefixed(std::span<const uint8_t> part, std::vector<uint8_t>* out) {
  const auto length = static_cast<uint32_t>(part.size());
  for (int shift = kTopByteShift; shift >= 0; shift -= static_cast<int>(kByteBits)) {
    out->push_back(static_cast<uint8_t>((length >> shift) & kByteMask));
  }
  out->insert(out->end(), part.begin(), part.end());
}

// The next part at *at; false when its length runs past the end.
bool ReadLengthPrefixedPart(std::span<const uint8_t> body, size_t* at,
                            std::span<const uint8_t>* part) {
  if (body.size() - *at < kLengthFieldSize) return false;
  uint32_t length = 0;
  for (size_t i = 0; i < kLengthFieldSize; ++i) length = (length << kByteBits) | body[*at + i];
  *at += kLengthFieldSize;
  if (body.size() - *at < length) return false;
  *part = body.subspan(*at, length);
  *at += length;
  return true;
}

// Runs the password's store cipher over the bytes in place.
int ApplyPassword(const char16_t* password, std::span<uint8_t> bytes, bool encrypt) {
  const auto material = Utf16LeBytes(password, false);
  StoreCipher* cipher = nullptr;
  if (int status = CreateStoreCipher(material.data(), static_cast<int32_t>(material.size()),
                                     &cipher, kSchemeRsa);
      status != kCryptoOk) {
    return status;
  }
  const auto length = static_cast<int32_t>(bytes.size());
  const int status = encrypt ? StoreEncrypt(cipher, bytes.data(), length, bytes.data())
                             : StoreDecrypt(cipher, bytes.data(), length, bytes.data());
  DestroyStoreCipher(cipher);
  return status;
}

}  // namespace

int ExportKeys(const char16_t* store, const char16_t* password, CByteArray& out) {
  if (password == nullptr) return kCryptoMissing;
  KeySet set;
  if (int status = LoadKeys(store, &set, kExportLoadFlags); status != kCryptoOk) return status;
  try {
    std::vector<uint8_t> body;
    for (uint32_t flag : kExportOrder) WriteLengthPrefixed(set.GetPart(flag), &body);
    set.Clear();
    std::vector<uint8_t> blob(1 + kSha1DigestSize);
    blob[0] = kMarkerExport;
    if (ComputeSha1(body.data(), static_cast<int32_t>(body.size()), blob.data() + 1) != kCryptoOk) {
      return kCryptoFailed;
    }
    blob.insert(blob.end(), body.begin(), body.end());
    if (int status = ApplyPassword(password, std::span(blob).subspan(1), true);
        status != kCryptoOk) {
      return status;
    }
    CByteArray made(static_cast<int32_t>(blob.size()), blob.data());
    if (made.GetSize() != static_cast<int32_t>(blob.size())) return kCryptoOutOfMemory;
    out = std::move(made);
    return kCryptoOk;
  } catch (...) {
    return kCryptoOutOfMemory;
  }
}

int ImportKeys(const char16_t* store, const char16_t* password, const uint8_t* blob, int32_t length,
               bool new_format) {
  if (!new_format) return ImportKeysWithPassword(store, password, blob, length);
  if (password == nullptr) return kCryptoMissing;
  if (blob == nullptr || length < 0 || static_cast<size_t>(length) < kMinimumExport ||
      blob[0] != kMarkerExport) {
    return kCryptoBadInput;
  }
  try {
    std::vector<uint8_t> plain(blob + 1, blob + length);
    if (int status = ApplyPassword(password, plain, false); status != kCryptoOk) return status;
    std::array<uint8_t, kSha1DigestSize> digest{};
    const std::span<const uint8_t> body = std::span<const uint8_t>(plain).subspan(kSha1DigestSize);
    if (ComputeSha1(body.data(), static_cast<int32_t>(body.size()), digest.data()) != kCryptoOk ||
        !std::equal(digest.begin(), digest.end(), plain.begin())) {
      return kCryptoWrongPassword;
    }
    KeySet set;
    size_t at = 0;
    for (uint32_t flag : kExportOrder) {
      std::span<const uint8_t> part;
      if (!ReadLengthPrefixedPart(body, &at, &part)) return kCryptoBadInput;
      if (set.SetPart(flag, part) != kCryptoOk) return kCryptoBadInput;
    }
    if (!set.HasParts(kRsaKeyParts)) return kCryptoBadInput;
    const int status = SaveKeys(store, set, kAllKeyParts);
    set.Clear();
    return status;
  } catch (...) {
    return kCryptoOutOfMemory;
  }
}

int ImportKeysWithPassword(const char16_t* /*store*/, const char16_t* password,
                           const uint8_t* /*blob*/, int32_t /*length*/) {
  if (password == nullptr || password[0] == u'\0') return kCryptoFailed;
  return kCryptoUnsupported;
}
