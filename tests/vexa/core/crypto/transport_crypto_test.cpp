/*
 * Exercises the table of crypto functions handed to the transport layer, calling through its slots
 * as the transport would. The fixture fetches a fresh table for each test and frees it afterwards.
 * The tests cover the letter encoding and digest texts, fingerprints, session cipher records and
 * public key records, and which kinds of record each call refuses. Output buffers belong to the
 * caller: texts and converted bytes go back through free, envelopes through the table's own
 * free_bytes.
 */
#include "vexa/core/crypto/transport_crypto.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/crypto/asym_context.h"
#include "common/crypto/crypto_bytes.h"
#include "common/crypto/hybrid_envelope.h"
#include "common/crypto/rsa_key_pair.h"

namespace {

// Reads two digits per byte. A single digit left at the end is dropped, and a pair that does not
// start with a hex digit makes stoi throw.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

class TransportCrypto : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TransportCryptoCallbacks(&table_), 0); }
  // Also runs when SetUp failed; free accepts the null that table_ starts with.
  void TearDown() override { std::free(table_); }

  // Slot 9 from bytes to text, or from text to bytes.
  std::u16string Letters(std::vector<uint8_t> bytes, int32_t direction) {
    uint8_t* in = bytes.data();
    // The length slot has 16 bits, so inputs must stay below 65,536 bytes.
    uint16_t length = static_cast<uint16_t>(bytes.size());
    char16_t* text = nullptr;
    EXPECT_EQ(table_->convert(0, &in, &length, &text, direction), 0);
    // A null result counts as empty text, so callers cannot tell the two apart.
    std::u16string letters = text == nullptr ? u"" : text;
    std::free(text);
    return letters;
  }
  std::vector<uint8_t> Bytes(const std::u16string& letters) {
    // Starts as a pointer that must not be freed, and the length as 99, so a call that leaves the
    // outputs unset is noticed.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(this);  // must be replaced
    uint16_t length = 99;
    // The slot takes a pointer to mutable text, hence the cast.
    char16_t* text = const_cast<char16_t*>(letters.c_str());
    EXPECT_EQ(table_->convert(0, &bytes, &length, &text, WLCONVERT_TextToBytes), 0);
    // No bytes come back as a null pointer, which must go with length 0.
    std::vector<uint8_t> out(bytes, bytes + (bytes == nullptr ? 0 : length));
    if (bytes == nullptr) {
      EXPECT_EQ(length, 0);
    }
    std::free(bytes);
    return out;
  }

  CryptoProviderTable* table_ = nullptr;
};

TEST_F(TransportCrypto, TableHoldsTheSlotsInOrder) {
  EXPECT_EQ(table_->random_bytes, &CryptoRandomBytes);
  EXPECT_EQ(table_->cipher_create, &CryptoCipherCreate);
  EXPECT_EQ(table_->cipher_free, &CryptoCipherFree);
  EXPECT_EQ(table_->cipher_set_key, &CryptoCipherSetKey);
  EXPECT_EQ(table_->encrypt, &CryptoEncrypt);
  EXPECT_EQ(table_->decrypt, &CryptoDecrypt);
  EXPECT_EQ(table_->public_key_create, &CryptoPublicKeyCreate);
  EXPECT_EQ(table_->public_key_free, &CryptoPublicKeyFree);
  EXPECT_EQ(table_->public_key_encrypt, &CryptoPublicKeyEncrypt);
  EXPECT_EQ(table_->convert, &CryptoConvert);
  EXPECT_EQ(table_->fingerprint, &CryptoFingerprint);
  EXPECT_EQ(table_->free_bytes, &CryptoFreeBytes);
  // The table is still used after the shutdown: the random bytes below come from it.
  EXPECT_EQ(CryptoInit(), 0);
  EXPECT_EQ(CryptoShutdown(), 0);

  std::vector<uint8_t> random(16);
  EXPECT_EQ(table_->random_bytes(0, random.data(), 16), 0);
  // Sixteen random bytes are all zero with a chance of 1 in 2 to the 128, so equality means that
  // nothing was written.
  EXPECT_NE(random, std::vector<uint8_t>(16));
}

TEST_F(TransportCrypto, ConvertsLettersAndDigests) {
  // Each byte becomes two letters, high half first, with A for 0 up to P for 15. 0x83 gives I (8)
  // and D (3).
  EXPECT_EQ(Letters({0x00, 0xFF, 0x83}, WLCONVERT_BytesToText), u"AAPPID");
  EXPECT_EQ(Bytes(u"AAPPID"), (std::vector<uint8_t>{0x00, 0xFF, 0x83}));
  // A letter without a partner is dropped: AAB gives one byte, and a lone A gives none.
  EXPECT_EQ(Bytes(u"AAB"), (std::vector<uint8_t>{0x00}));
  EXPECT_EQ(Bytes(u""), std::vector<uint8_t>());
  EXPECT_EQ(Bytes(u"A"), std::vector<uint8_t>());
  EXPECT_EQ(Letters({}, WLCONVERT_BytesToText), u"");
  EXPECT_EQ(Letters({'a', 'b', 'c'}, WLCONVERT_DigestText),
            u"IDKJJJDODGEHAGIBGKLKDOCFHBHIFAMCGMJMNANIJN");

  uint8_t* bytes = nullptr;
  uint16_t length = 0;
  char16_t* text = nullptr;
  // 3 is no known direction and is refused even with empty input.
  EXPECT_EQ(table_->convert(0, &bytes, &length, &text, 3), kTransportCryptoBadRequest);
}

TEST_F(TransportCrypto, FingerprintOnlyOfLongTexts) {
  char16_t* out = nullptr;
  // Exactly at the limit of 50. A text must be longer to get a fingerprint; a shorter or null one
  // is no error and leaves the output null.
  const std::u16string fifty(50, u'B');
  EXPECT_EQ(table_->fingerprint(0, fifty.c_str(), &out, 50), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(table_->fingerprint(0, nullptr, &out, 50), 0);
  EXPECT_EQ(out, nullptr);

  // 52 letters "GB" are 26 bytes 0x61; the fingerprint is the digest text of those bytes.
  std::u16string text;
  for (int i = 0; i < 26; ++i) text += u"GB";
  ASSERT_EQ(table_->fingerprint(0, text.c_str(), &out, 50), 0);
  ASSERT_NE(out, nullptr);
  // The letters are decoded before hashing, so the fingerprint is that of the 26 bytes, not of the
  // 52 letters.
  EXPECT_EQ(std::u16string(out), Letters(std::vector<uint8_t>(26, 0x61), WLCONVERT_DigestText));
  // 42 letters stand for 21 bytes.
  EXPECT_EQ(std::u16string(out).size(), 42u);
  EXPECT_EQ(std::u16string(out).substr(0, 2), u"ID");
  std::free(out);
}

TEST_F(TransportCrypto, CipherRecordsOfKindThreeRunTheSessionCipher) {
  const std::vector<uint8_t> key = {'a', 'b', 'c'};
  void* writer = nullptr;
  void* reader = nullptr;
  // Writer and reader share a key, but each record keeps its own position in the stream, so they
  // advance separately.
  ASSERT_EQ(table_->cipher_create(0, key.data(), 3, &writer, WLCRYPTO_Kind), 0);
  ASSERT_EQ(table_->cipher_create(0, key.data(), 3, &reader, WLCRYPTO_Kind), 0);
  const std::string plain = "0123456789abcdefXY";
  std::vector<uint8_t> sealed(plain.begin(), plain.end());
  // Encrypts in place, in pieces of 10 and 8, while the reader opens all 18 at once. The split
  // must not matter, as the stream carries on from call to call.
  ASSERT_EQ(table_->encrypt(writer, sealed.data(), 10, sealed.data(), 10), 0);
  ASSERT_EQ(table_->encrypt(writer, sealed.data() + 10, 8, sealed.data() + 10, 8), 0);
  // Pins the exact cipher text, so that a change which still round-trips is caught.
  EXPECT_EQ(sealed, Hex("d15a58a9797f199fad63f4ccf43c48cecd6a"));
  std::vector<uint8_t> opened(sealed.size());
  ASSERT_EQ(table_->decrypt(reader, sealed.data(), 18, opened.data(), 18), 0);
  EXPECT_EQ(std::string(opened.begin(), opened.end()), plain);

  // A new key restarts the stream.
  ASSERT_EQ(table_->cipher_set_key(0, key.data(), 3, writer), 0);
  std::vector<uint8_t> again(plain.begin(), plain.end());
  ASSERT_EQ(table_->encrypt(writer, again.data(), 18, again.data(), 18), 0);
  // Equal output for equal text is possible only from the start of the stream, since the writer
  // had already moved 18 bytes on.
  EXPECT_EQ(again, sealed);
  EXPECT_EQ(table_->cipher_free(writer), 0);
  EXPECT_EQ(table_->cipher_free(reader), 0);
  EXPECT_EQ(table_->cipher_free(nullptr), 0);

  void* other = nullptr;
  // A record of another kind can be created and freed, but the calls that need the session cipher
  // refuse it.
  ASSERT_EQ(table_->cipher_create(0, key.data(), 3, &other, 1), 0);
  EXPECT_EQ(table_->encrypt(other, again.data(), 18, again.data(), 18), kTransportCryptoWrongKind);
  EXPECT_EQ(table_->decrypt(other, again.data(), 18, again.data(), 18), kTransportCryptoWrongKind);
  EXPECT_EQ(table_->cipher_set_key(0, key.data(), 3, other), kTransportCryptoWrongKind);
  EXPECT_EQ(table_->cipher_free(other), 0);
}

TEST_F(TransportCrypto, PublicKeyRecordsEncryptForTheServer) {
  AsymSystemContext context;
  context.type = kSchemeRsa;
  uint8_t* public_blob = nullptr;
  uint8_t* private_blob = nullptr;
  uint16_t public_length = 0;
  uint16_t private_length = 0;
  ASSERT_EQ(
      GenerateRsaKeyPair(&context, &public_blob, &public_length, &private_blob, &private_length),
      0);
  // The two holders release the blobs at the end of the test, also when an ASSERT returns early.
  // The raw pointers stay in use below.
  const CryptoBytes public_owned(public_blob);
  const CryptoBytes private_owned(private_blob);

  void* key = nullptr;
  ASSERT_EQ(table_->public_key_create(0, &key, WLCRYPTO_Kind), 0);
  std::vector<uint8_t> data(83, 0x5C);
  uint8_t* envelope = nullptr;
  int32_t envelope_length = 0;
  ASSERT_EQ(table_->public_key_encrypt(0, key, public_blob, public_length, data.data(), 83,
                                       &envelope, &envelope_length),
            0);
  // 71 bytes more than the 83 bytes of data.
  EXPECT_EQ(envelope_length, 154);
  SessionCipher cipher;
  uint8_t* opened = nullptr;
  int32_t opened_length = 0;
  // Opened with the private key directly, outside the table, to show that the envelope is readable
  // on the server's side.
  ASSERT_EQ(RsaHybridDecrypt(&cipher, private_blob, private_length, envelope, envelope_length,
                             &opened, &opened_length),
            0);
  EXPECT_EQ(std::vector<uint8_t>(opened, opened + opened_length), data);
  ReleaseCryptoBytes(opened);
  EXPECT_EQ(table_->free_bytes(envelope), 0);
  EXPECT_EQ(table_->free_bytes(nullptr), 0);
  EXPECT_EQ(table_->public_key_free(key), 0);
  EXPECT_EQ(table_->public_key_free(nullptr), 0);

  // The primitive's own codes pass through: a blob without its marker.
  ASSERT_EQ(table_->public_key_create(0, &key, WLCRYPTO_Kind), 0);
  // The private blob is passed where a public one is expected.
  EXPECT_EQ(table_->public_key_encrypt(0, key, private_blob, private_length, data.data(), 83,
                                       &envelope, &envelope_length),
            -4);
  // The pointer still held the address of the freed envelope, so null here shows that a failed
  // call clears it.
  EXPECT_EQ(envelope, nullptr);
  EXPECT_EQ(table_->public_key_free(key), 0);
}

TEST_F(TransportCrypto, OtherKeyKinds) {
  // Starts non-null so that a refused creation is seen to clear it.
  void* key = reinterpret_cast<void*>(this);
  EXPECT_EQ(table_->public_key_create(0, &key, 1), kTransportCryptoBadRequest);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(table_->public_key_create(0, &key, 4), kTransportCryptoBadRequest);

  ASSERT_EQ(table_->public_key_create(0, &key, 2), 0);
  uint8_t blob[1] = {0x82};
  // Pointer and length begin with values that the failing call has to reset.
  uint8_t* out = blob;
  int32_t out_length = 7;
  EXPECT_EQ(table_->public_key_encrypt(0, key, blob, 1, blob, 1, &out, &out_length),
            kTransportCryptoWrongKind);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(out_length, 0);
  // Kind 2 can be created here but neither used for encryption nor freed through the table.
  EXPECT_EQ(table_->public_key_free(key), kTransportCryptoForeignKey);
  // The record stays with its owner after the refused free.
  delete static_cast<TransportCryptoRecord*>(key);
}

}  // namespace
