#include "lumtrail/config/settings/prop_cipher.h"

#include <atomic>
#include <stdexcept>

#include "lumtrail/config/keys/encrypted_byte_array.h"

namespace com_Telmora_Corrowin {
namespace {

constexpr uint8_t kNibbleBits = 4;
constexpr uint8_t kNibbleMask = 0x0F;
constexpr uint8_t kByteMask = 0xFF;
constexpr size_t kUtf16UnitBytes = 2;

// The machine's default key store; its failures arrive as std::runtime_error.
class KeyStoreCipher : public PropCipher {
 public:
  CByteArray Encrypt(const CByteArray& plain) override {
    CByteArray cipher;
    EncryptByteArray(plain, cipher, kDefaultStore);
    return cipher;
  }
  CByteArray Decrypt(const CByteArray& cipher) override {
    CByteArray plain;
    DecryptByteArray(cipher, plain, kDefaultStore);
    return plain;
  }

 private:
  static constexpr bool kDefaultStore = false;  // the alternate store flag clear
};

std::atomic<PropCipher*> installed{nullptr};

}  // namespace

PropCipher& GetPropCipher() {
  static KeyStoreCipher key_store;
  PropCipher* cipher = installed.load();
  return cipher != nullptr ? *cipher : key_store;
}

void SetPropCipher(PropCipher* cipher) { installed.store(cipher); }

std::u16string EncryptPropValue(const std::u16string& text) {
  if (text.empty()) return text;
  CByteArray plain(static_cast<int32_t>((text.size() + 1) * kUtf16UnitBytes));
  uint8_t* bytes = plain.GetData();
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[i * kUtf16UnitBytes] = static_cast<uint8_t>(text[i] & kByteMask);
    bytes[i * kUtf16UnitBytes + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  const CByteArray cipher = GetPropCipher().Encrypt(plain);
  std::u16string letters;
  letters.reserve(static_cast<size_t>(cipher.GetSize()) * 2);
  for (int32_t i = 0; i < cipher.GetSize(); ++i) {
    const uint8_t byte = cipher.GetData()[i];
    letters += static_cast<char16_t>(u'A' + (byte >> kNibbleBits));
    letters += static_cast<char16_t>(u'A' + (byte & kNibbleMask));
  }
  return letters;
}

std::u16string DecryptPropValue(const std::u16string& text) {
  if (text.empty()) return text;
  const size_t pairs = text.size() / 2;
  CByteArray cipher(static_cast<int32_t>(pairs));
  for (size_t i = 0; i < pairs; ++i) {
    // Letters outside A to P are taken by the same arithmetic, kept to 8 bits.
    const auto high = static_cast<uint8_t>(((text[2 * i] - u'A') << kNibbleBits) & kByteMask);
    const auto low = static_cast<uint8_t>((text[2 * i + 1] - u'A') & kByteMask);
    cipher.GetData()[i] = static_cast<uint8_t>(high | low);
  }
  const CByteArray plain = GetPropCipher().Decrypt(cipher);
  std::u16string out;
  const auto units = static_cast<size_t>(plain.GetSize()) / kUtf16UnitBytes;
  for (size_t i = 0; i < units; ++i) {
    const auto unit = static_cast<char16_t>(plain.GetData()[i * kUtf16UnitBytes] |
                                            (plain.GetData()[i * kUtf16UnitBytes + 1] << 8));
    if (unit == 0) break;
    out += unit;
  }
  return out;
}

}  // namespace com_Telmora_Corrowin
