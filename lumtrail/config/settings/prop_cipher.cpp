#include "lumtrail/config/settings/prop_cipher.h"

#include <atomic>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "common/crypto/key_text.h"
#include "common/text/result_code.h"
#include "common/text/wide_string.h"
#include "lumtrail/config/keys/encrypted_byte_array.h"

namespace com_Telmora_Corrowin {
namespace {

constexpr uint8_t kNibbleBits = 4;
constexpr uint8_t kByteMask = 0xFF;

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
  const std::vector<uint8_t> units = Utf16LeBytes(text, true);
  const CByteArray cipher =
      GetPropCipher().Encrypt(CByteArray(static_cast<int32_t>(units.size()), units.data()));
  std::optional<std::u16string> letters =
      LettersOf(std::span(cipher.GetData(), static_cast<size_t>(cipher.GetSize())));
  if (!letters) throw std::bad_alloc();
  return std::move(*letters);
}

std::u16string DecryptPropValue(const std::u16string& text) {
  if (text.empty()) return text;
  const size_t pairs = text.size() / 2;
  CByteArray cipher(static_cast<int32_t>(pairs));
  for (size_t i = 0; i < pairs; ++i) {
    // Letters outside A to P are taken by the same arithmetic, kept to 8 bits, and the low
    // letter is or-ed in where the key text's codec adds it: stored values depend on this.
    const auto high = static_cast<uint8_t>(((text[2 * i] - u'A') << kNibbleBits) & kByteMask);
    const auto low = static_cast<uint8_t>((text[2 * i + 1] - u'A') & kByteMask);
    cipher.GetData()[i] = static_cast<uint8_t>(high | low);
  }
  CWideString plain;
  if (plain.AssignFromByteArray(GetPropCipher().Decrypt(cipher)) != kCommonOk) {
    throw std::bad_alloc();
  }
  return std::u16string(plain.View());
}

}  // namespace com_Telmora_Corrowin
