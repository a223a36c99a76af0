/*
 * Checks the session cipher, the password-based store cipher, the system context and the digest
 * and random functions against fixed values and status codes. A cipher must be given its key
 * before use, and from then on it carries a stream position from call to call; setting the key
 * again goes back to the start. The tests use this by encrypting the same text whole and in pieces
 * and comparing the results. Contexts and store ciphers are created, have their type changed in
 * place to provoke refusals, and are then destroyed.
 */
#include "common/crypto/session_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/crypto/asym_context.h"
#include "common/crypto/crypto_status.h"
#include "common/crypto/random_digest.h"
#include "tests/common/crypto/crypto_test_keys.h"

namespace {

using crypto_test::Hex;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Sets the key with a null IV, which stands for sixteen zero bytes. A failing ASSERT_EQ leaves
// only this function, so the calling test runs on.
void Key(SessionCipher* cipher, const std::string& key) {
  const auto bytes = Bytes(key);
  ASSERT_EQ(
      SetSessionCipherKey(cipher, bytes.data(), static_cast<int32_t>(bytes.size()), 0, nullptr),
      kCryptoOk);
}

TEST(SessionCipher, KeyIsSha1OfCounterAndMaterialAndEncryptsAsCfb128) {
  SessionCipher cipher;
  Key(&cipher, "abc");
  EXPECT_EQ(std::vector<uint8_t>(cipher.key.begin(), cipher.key.end()),
            Hex("24c4e669f94b5c63fa142778d7f81d32"));
  EXPECT_EQ(std::vector<uint8_t>(cipher.iv.begin(), cipher.iv.end()), std::vector<uint8_t>(16));

  const auto plain = Bytes("0123456789abcdefXY");
  std::vector<uint8_t> out(plain.size());
  // 18 bytes are one block of 16 and 2 more. The output has the same length, as CFB needs no
  // padding.
  ASSERT_EQ(SessionCipherEncrypt(&cipher, plain.data(), 18, out.data()), kCryptoOk);
  EXPECT_EQ(out, Hex("d15a58a9797f199fad63f4ccf43c48cecd6a"));
}

TEST(SessionCipher, StreamContinuesAcrossCallsUntilRekeyed) {
  const auto plain = Bytes("0123456789abcdefXY");
  SessionCipher cipher;
  Key(&cipher, "abc");
  std::vector<uint8_t> split(plain.size());
  // Split inside a block, so that the stream position, not just whole blocks, carries over.
  ASSERT_EQ(SessionCipherEncrypt(&cipher, plain.data(), 7, split.data()), kCryptoOk);
  ASSERT_EQ(SessionCipherEncrypt(&cipher, plain.data() + 7, 11, split.data() + 7), kCryptoOk);
  EXPECT_EQ(split, Hex("d15a58a9797f199fad63f4ccf43c48cecd6a"));

  // Setting the key again starts a new stream; in place works too.
  Key(&cipher, "abc");
  std::vector<uint8_t> again = plain;
  ASSERT_EQ(SessionCipherEncrypt(&cipher, again.data(), 18, again.data()), kCryptoOk);
  EXPECT_EQ(again, split);

  SessionCipher reader;
  Key(&reader, "abc");
  std::vector<uint8_t> back(plain.size());
  // The reader splits at 5 where the writer split at 7: only the order of the bytes matters, not
  // the size of the pieces.
  ASSERT_EQ(SessionCipherDecrypt(&reader, split.data(), 5, back.data()), kCryptoOk);
  ASSERT_EQ(SessionCipherDecrypt(&reader, split.data() + 5, 13, back.data() + 5), kCryptoOk);
  EXPECT_EQ(back, plain);
  EXPECT_EQ(FreeSessionCipher(&reader), kCryptoOk);
  EXPECT_EQ(reader.decryptor, nullptr);
}

TEST(SessionCipher, GivenIvIsUsedAndBadArgumentsAreRefused) {
  SessionCipher zero_iv;
  Key(&zero_iv, "abc");
  SessionCipher other_iv;
  const std::vector<uint8_t> iv(16, 0x5A);
  const auto key = Bytes("abc");
  ASSERT_EQ(SetSessionCipherKey(&other_iv, key.data(), 3, 0, iv.data()), kCryptoOk);
  const uint8_t in[4] = {1, 2, 3, 4};
  uint8_t a[4];
  uint8_t b[4];
  ASSERT_EQ(SessionCipherEncrypt(&zero_iv, in, 4, a), kCryptoOk);
  ASSERT_EQ(SessionCipherEncrypt(&other_iv, in, 4, b), kCryptoOk);
  // CFB encrypts the IV to make the first key stream block, so with the same key and input another
  // IV already changes the first four bytes.
  EXPECT_NE(std::memcmp(a, b, 4), 0);

  EXPECT_EQ(SetSessionCipherKey(nullptr, key.data(), 3, 0, nullptr), kCryptoMissing);
  EXPECT_EQ(SessionCipherEncrypt(&zero_iv, in, 4, nullptr), kCryptoFailed);
  EXPECT_EQ(SessionCipherDecrypt(&zero_iv, nullptr, 4, a), kCryptoFailed);
  // Length 0 is a success that does nothing, unlike the null pointers above it.
  EXPECT_EQ(SessionCipherEncrypt(&zero_iv, in, 0, a), kCryptoOk);
}

TEST(StoreCipher, PasswordDerivationAndTypes) {
  // "pw" as UTF-16LE.
  const uint8_t password[] = {'p', 0, 'w', 0};
  StoreCipher* cipher = nullptr;
  ASSERT_EQ(CreateStoreCipher(password, 4, &cipher, kSchemeRsa), kCryptoOk);
  EXPECT_EQ(std::vector<uint8_t>(cipher->cipher.key.begin(), cipher->cipher.key.end()),
            Hex("c78fa540d5a05fd9ff732849df31149f"));

  uint8_t data[3] = {9, 8, 7};
  // Input and output are the same buffer. Rekeying with the same password derives the same key and
  // restarts the stream, so the decryption that follows begins where the encryption began.
  ASSERT_EQ(StoreEncrypt(cipher, data, 3, data), kCryptoOk);
  ASSERT_EQ(RekeyStoreCipher(password, 4, cipher), kCryptoOk);
  ASSERT_EQ(StoreDecrypt(cipher, data, 3, data), kCryptoOk);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 3), (std::vector<uint8_t>{9, 8, 7}));
  // One foreign type, two codes: encrypting and rekeying give kCryptoUnsupported, decrypting gives
  // kCryptoBadInput. Destroying still succeeds with this type, which DestroyAsymSystemContext does
  // not allow for a foreign one.
  cipher->type = kSchemeOld;
  EXPECT_EQ(StoreEncrypt(cipher, data, 3, data), kCryptoUnsupported);
  EXPECT_EQ(StoreDecrypt(cipher, data, 3, data), kCryptoBadInput);
  EXPECT_EQ(RekeyStoreCipher(password, 4, cipher), kCryptoUnsupported);
  EXPECT_EQ(DestroyStoreCipher(cipher), kCryptoOk);

  StoreCipher* none = nullptr;
  EXPECT_EQ(CreateStoreCipher(password, 4, &none, kSchemeOld), kCryptoUnsupported);
  EXPECT_EQ(none, nullptr);
}

TEST(AsymSystemContext, OnlyTypeThreeIsMade) {
  AsymSystemContext* context = nullptr;
  EXPECT_EQ(CreateAsymSystemContext(&context, kSchemeOld), kCryptoFailed);
  EXPECT_EQ(context, nullptr);
  ASSERT_EQ(CreateAsymSystemContext(&context, kSchemeRsa), kCryptoOk);
  EXPECT_EQ(context->type, kSchemeRsa);
  EXPECT_EQ(DestroyAsymSystemContext(nullptr), kCryptoBadInput);
  context->type = kSchemeCompatible;
  // A refused destroy must leave the context alive, because the test goes on to restore its type
  // and destroy it properly.
  EXPECT_EQ(DestroyAsymSystemContext(context), kCryptoUnsupported);
  context->type = kSchemeRsa;
  EXPECT_EQ(DestroyAsymSystemContext(context), kCryptoOk);
}

TEST(Digest, Sha1AndRandomBytes) {
  uint8_t digest[20];
  const auto abc = Bytes("abc");
  ASSERT_EQ(ComputeSha1(abc.data(), 3, digest), kCryptoOk);
  EXPECT_EQ(std::vector<uint8_t>(digest, digest + 20),
            Hex("a9993e364706816aba3e25717850c26c9cd0d89d"));
  // The scheme is checked even though the other arguments are good.
  EXPECT_EQ(KeyStoreSha1Digest(abc.data(), 3, digest, kSchemeOld), kCryptoUnsupported);
  EXPECT_EQ(ComputeSha1(abc.data(), 3, nullptr), kCryptoFailed);

  std::vector<uint8_t> a(32);
  std::vector<uint8_t> b(32);
  ASSERT_EQ(GenerateRandomBytes(a.data(), 32), kCryptoOk);
  ASSERT_EQ(KeyStoreRandomBytes(b.data(), 32), kCryptoOk);
  // Two independent draws of 32 bytes are equal with a chance of 1 in 2^256, so equality means
  // that a source repeats or wrote nothing.
  EXPECT_NE(a, b);
  EXPECT_EQ(GenerateRandomBytes(nullptr, 4), kCryptoFailed);
}

}  // namespace
