#include "common/crypto/session_cipher.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>

#include <algorithm>

#include "common/crypto/crypto_status.h"

// CFB_Mode's default feedback is one block, 128 bits, which is what peers speak.
class CfbStream {
 public:
  virtual ~CfbStream() = default;
  virtual void Process(const uint8_t* input, size_t length, uint8_t* output) = 0;
};

void CfbStreamDeleter::operator()(CfbStream* stream) const { delete stream; }

namespace {

template <typename Mode>
class CfbStreamOf final : public CfbStream {
 public:
  explicit CfbStreamOf(const SessionCipher& cipher) {
    mode_.SetKeyWithIV(cipher.key.data(), cipher.key.size(), cipher.iv.data(), cipher.iv.size());
  }
  void Process(const uint8_t* input, size_t length, uint8_t* output) override {
    mode_.ProcessData(output, input, length);
  }

 private:
  Mode mode_;
};

using Encryption = CfbStreamOf<CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption>;
using Decryption = CfbStreamOf<CryptoPP::CFB_Mode<CryptoPP::AES>::Decryption>;

template <typename Stream>
int Run(SessionCipher* cipher, std::unique_ptr<CfbStream, CfbStreamDeleter>& stream,
        const uint8_t* input, int32_t length, uint8_t* output) {
  if (output == nullptr || length < 0 || (input == nullptr && length > 0)) return kCryptoFailed;
  if (length == 0) return kCryptoOk;
  try {
    if (!stream) stream.reset(new Stream(*cipher));
    stream->Process(input, static_cast<size_t>(length), output);
    return kCryptoOk;
  } catch (...) {
    return kCryptoFailed;
  }
}

// Crypto++ fills its AES tables on first use without a lock. Filling them while the library
// loads keeps threads that make their first ciphers at the same moment from racing on them.
const bool kAesTablesFilled = [] {
  try {
    const SessionCipher cipher;
    Encryption encryption(cipher);
    Decryption decryption(cipher);
  } catch (...) {
    return false;
  }
  return true;
}();

}  // namespace

int SetSessionCipherKey(SessionCipher* cipher, const uint8_t* key, int32_t key_length,
                        int32_t /*flag*/, const uint8_t* iv) {
  if (cipher == nullptr || (key == nullptr && key_length > 0)) return kCryptoMissing;
  if (key_length < 0) return kCryptoFailed;
  try {
    CryptoPP::SHA1 sha;
    sha.Update(kKeyDerivationCounter.data(), kKeyDerivationCounter.size());
    sha.Update(key, static_cast<size_t>(key_length));
    std::array<uint8_t, CryptoPP::SHA1::DIGESTSIZE> digest{};
    sha.Final(digest.data());
    std::copy_n(digest.begin(), cipher->key.size(), cipher->key.begin());
  } catch (...) {
    return kCryptoFailed;
  }
  if (iv != nullptr) {
    std::copy_n(iv, cipher->iv.size(), cipher->iv.begin());
  } else {
    cipher->iv.fill(0);
  }
  cipher->encryptor.reset();
  cipher->decryptor.reset();
  return kCryptoOk;
}

int FreeSessionCipher(SessionCipher* cipher) {
  if (cipher == nullptr) return kCryptoOk;
  cipher->encryptor.reset();
  cipher->decryptor.reset();
  return kCryptoOk;
}

int SessionCipherEncrypt(SessionCipher* cipher, const uint8_t* input, int32_t length,
                         uint8_t* output) {
  if (cipher == nullptr) return kCryptoFailed;
  return Run<Encryption>(cipher, cipher->encryptor, input, length, output);
}

int SessionCipherDecrypt(SessionCipher* cipher, const uint8_t* input, int32_t length,
                         uint8_t* output) {
  if (cipher == nullptr) return kCryptoFailed;
  return Run<Decryption>(cipher, cipher->decryptor, input, length, output);
}
