// Crypto++ orders its singletons with fences, which g++ reports under ThreadSanitizer. The
// singletons are first made under the crypto lock, so the fences are not what orders them.
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include "tests/common/crypto/crypto_test_keys.h"

#include <cryptopp/filters.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "common/crypto/crypto_bytes.h"
#include "common/crypto/rsa_key_pair.h"

namespace crypto_test {

// Reads two digits at a time; a last digit without a partner is dropped, so "abc" gives the single
// byte 0xAB.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

const TestKeyPair& SharedKeyPair() {
  // Made on the first call and kept until the program ends, so references to it stay valid. The
  // lambda returns a value, which rules out ASSERT_EQ: that macro returns nothing.
  static const TestKeyPair pair = [] {
    AsymSystemContext context;
    context.type = kSchemeRsa;
    uint8_t* public_blob = nullptr;
    uint8_t* private_blob = nullptr;
    uint16_t public_length = 0;
    uint16_t private_length = 0;
    EXPECT_EQ(
        GenerateRsaKeyPair(&context, &public_blob, &public_length, &private_blob, &private_length),
        0);
    TestKeyPair made{{public_blob, public_blob + public_length},
                     {private_blob, private_blob + private_length}};
    // The vectors above hold copies, so the generated buffers can go back now.
    ReleaseCryptoBytes(public_blob);
    ReleaseCryptoBytes(private_blob);
    return made;
  }();
  return pair;
}

std::vector<uint8_t> RawEnvelope(uint8_t kind, const std::vector<uint8_t>& block,
                                 const std::vector<uint8_t>& tail) {
  const auto& blob = SharedKeyPair().public_blob;
  // Skips the marker: of 141 bytes, the 140 after it are the DER of the key.
  CryptoPP::ArraySource source(blob.data() + 1, blob.size() - 1, true);
  CryptoPP::RSAFunction key;
  key.BERDecodePublicKey(source, false, blob.size() - 1);
  CryptoPP::AutoSeededRandomPool pool;
  std::vector<uint8_t> rsa;
  if (kind == 0x87 || kind == 0x88) {
    // With the 128-byte modulus this padding takes at most 117 bytes and OAEP below at most 86;
    // Crypto++ throws on a longer block.
    CryptoPP::RSAES_PKCS1v15_Encryptor encryptor(key);
    rsa.resize(encryptor.FixedCiphertextLength());
    encryptor.Encrypt(pool, block.data(), block.size(), rsa.data());
  } else {
    CryptoPP::RSAES_OAEP_SHA_Encryptor encryptor(key);
    rsa.resize(encryptor.FixedCiphertextLength());
    encryptor.Encrypt(pool, block.data(), block.size(), rsa.data());
  }
  std::vector<uint8_t> envelope(3 + rsa.size());
  envelope[0] = kind;
  // The block length goes in high byte first: 128 becomes 0x00, 0x80. The tail gets no length
  // here; a count inside the block has to state it.
  envelope[1] = static_cast<uint8_t>(rsa.size() >> 8);
  envelope[2] = static_cast<uint8_t>(rsa.size() & 0xFF);
  std::copy(rsa.begin(), rsa.end(), envelope.begin() + 3);
  envelope.insert(envelope.end(), tail.begin(), tail.end());
  return envelope;
}

}  // namespace crypto_test
