/*
 * Runs data, key blobs and signatures through RSA encryption, decryption, signing and verifying,
 * and checks the sizes, bytes and status codes that come back. Seal encrypts with the public half
 * of the shared key pair and Open decrypts with the private half, so a round trip is Pattern,
 * Seal, Open and a comparison. RawEnvelope takes the place of Seal where a header must be wrong or
 * of another kind. The shared pair is constant, so tests that damage a key change a copy. Buffers
 * handed over by the tested functions go back through ReleaseCryptoBytes.
 */
#include "common/crypto/hybrid_envelope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/crypto/asym_context.h"
#include "common/crypto/crypto_bytes.h"
#include "common/crypto/crypto_status.h"
#include "common/crypto/key_store_crypt.h"
#include "common/crypto/rsa_key_pair.h"
#include "common/crypto/rsa_signature.h"
#include "tests/common/crypto/crypto_test_keys.h"

namespace {

using crypto_test::RawEnvelope;
using crypto_test::SharedKeyPair;

// Byte i is (7i + 3) mod 256: 3, 10, 17, and after 255 at index 36 comes 6. Because 7 is odd, the
// values repeat only after 256 bytes, so a piece moved by a smaller distance shows up in a
// comparison.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

// Result of one Open. `data` is filled only on success, and `outputs_cleared` says something only
// on failure, since a success sets it to true regardless.
struct Opened {
  int status = 0;
  std::vector<uint8_t> data;
  bool outputs_cleared = false;
};

// The cipher is new in each call and dropped at the end, so whatever Open needs must travel in the
// envelope. The assign also runs after a failure and counts on the outputs being null and 0 then,
// which gives an empty envelope; callers check the status before they use it.
int Seal(const std::vector<uint8_t>& data, std::vector<uint8_t>* envelope) {
  SessionCipher cipher;
  const auto& blob = SharedKeyPair().public_blob;
  uint8_t* out = nullptr;
  int32_t out_length = 0;
  const int status =
      RsaHybridEncrypt(&cipher, blob.data(), static_cast<uint16_t>(blob.size()), data.data(),
                       static_cast<int32_t>(data.size()), &out, &out_length);
  envelope->assign(out, out + out_length);
  ReleaseCryptoBytes(out);
  return status;
}

Opened Open(const std::vector<uint8_t>& envelope) {
  SessionCipher cipher;
  const auto& blob = SharedKeyPair().private_blob;
  // Starts as a non-null address, with a length of -1, so that outputs merely left alone cannot
  // pass for cleared ones. The address was never allocated as a buffer, which is why the release
  // below runs only on success.
  uint8_t* out = reinterpret_cast<uint8_t*>(&cipher);  // must be cleared on failure
  int32_t out_length = -1;
  Opened opened;
  opened.status =
      RsaHybridDecrypt(&cipher, blob.data(), static_cast<uint16_t>(blob.size()), envelope.data(),
                       static_cast<int32_t>(envelope.size()), &out, &out_length);
  if (opened.status == kCryptoOk) {
    opened.data.assign(out, out + out_length);
    ReleaseCryptoBytes(out);
  }
  opened.outputs_cleared = opened.status == kCryptoOk || (out == nullptr && out_length == 0);
  return opened;
}

TEST(RsaKeyPair, PublicBlobCarriesTheWidenedExponent) {
  const auto& pair = SharedKeyPair();
  // One marker byte, 3 bytes of SEQUENCE header and 0x89 = 137 bytes of content make 141. The
  // content is the 1024-bit modulus in 132 bytes (3 of header, a leading zero, 128 of value) and
  // the exponent in 5. Other tests pass 141 as a literal, so a new key size or encoding affects
  // them too.
  ASSERT_EQ(pair.public_blob.size(), 141u);
  EXPECT_EQ(std::vector<uint8_t>(pair.public_blob.begin(), pair.public_blob.begin() + 4),
            (std::vector<uint8_t>{0x82, 0x30, 0x81, 0x89}));
  // The exponent is 17, written as an INTEGER of three bytes, 00 00 11. The shortest DER form is
  // 02 01 11, two bytes less, so an encoder that writes the minimum fails here and at the size
  // above.
  EXPECT_EQ(std::vector<uint8_t>(pair.public_blob.end() - 5, pair.public_blob.end()),
            (std::vector<uint8_t>{0x02, 0x03, 0x00, 0x00, 0x11}));
  EXPECT_EQ(pair.private_blob[0], 0x81);
  // RSAPrivateKey: SEQUENCE, then version 0.
  EXPECT_EQ(pair.private_blob[1], 0x30);

  uint8_t* a = nullptr;
  uint16_t a_length = 0;
  // One variable can stand for both outputs because these two calls are refused. A null context
  // and a context of another type give different codes, and the pointer is still null after both.
  EXPECT_EQ(GenerateRsaKeyPair(nullptr, &a, &a_length, &a, &a_length), kCryptoBadInput);
  AsymSystemContext old;
  old.type = kSchemeOld;
  EXPECT_EQ(GenerateKeyPair(&old, &a, &a_length, &a, &a_length), kCryptoFailed);
  EXPECT_EQ(a, nullptr);
}

TEST(HybridEnvelope, SizesAndRoundTrips) {
  struct Case {
    size_t data;
    size_t envelope;
  };
  // 82 bytes and fewer fit the block whole; beyond, 60 go into it and the rest is the tail.
  const Case cases[] = {{0, 131}, {1, 131}, {82, 131}, {83, 154}, {100, 171}, {70000, 70071}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const auto data = Pattern(c.data);
    std::vector<uint8_t> envelope;
    ASSERT_EQ(Seal(data, &envelope), kCryptoOk);
    // 131 is the kind byte, two length bytes and a 128-byte RSA block. OAEP with SHA-1 leaves 128
    // - 42 = 86 bytes in that block: a 4-byte count and up to 82 of data, or the count, 2 bytes
    // for the key length, a 20-byte key and 60 of data. So 83 bytes leave a tail of 23, and 131 +
    // 23 = 154.
    ASSERT_EQ(envelope.size(), c.envelope);
    EXPECT_EQ(envelope[0], 0x80);
    EXPECT_EQ(envelope[1], 0x00);
    EXPECT_EQ(envelope[2], 0x80);
    const Opened opened = Open(envelope);
    ASSERT_EQ(opened.status, kCryptoOk);
    EXPECT_EQ(opened.data, data);
  }
}

TEST(HybridEnvelope, PkcsKindsAreRead) {
  // 0x87: the whole block is the data; 0x88: the header as for 0x80.
  const std::vector<uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
  Opened plain = Open(RawEnvelope(0x87, hello));
  ASSERT_EQ(plain.status, kCryptoOk);
  EXPECT_EQ(plain.data, hello);

  // The four zero bytes are a tail count of 0. The data is then the rest of the block, with no key
  // length or key in between.
  Opened headed = Open(RawEnvelope(0x88, {0, 0, 0, 0, 'h', 'i'}));
  ASSERT_EQ(headed.status, kCryptoOk);
  EXPECT_EQ(headed.data, (std::vector<uint8_t>{'h', 'i'}));

  // Any other kind is read as OAEP.
  Opened other = Open(RawEnvelope(0x42, {0, 0, 0, 0, 'o', 'k'}));
  ASSERT_EQ(other.status, kCryptoOk);
  EXPECT_EQ(other.data, (std::vector<uint8_t>{'o', 'k'}));
}

TEST(HybridEnvelope, DamagedEnvelopesFailWithoutOutput) {
  std::vector<uint8_t> good;
  ASSERT_EQ(Seal(Pattern(100), &good), kCryptoOk);
  auto flipped_block = good;
  // Byte 50 lies inside the RSA block, which fills bytes 3 to 130, so kind and length still read
  // correctly and the failure has to come from the RSA step.
  flipped_block[50] ^= 0x01;
  auto long_block = good;
  long_block[1] = 0x01;  // L = 384, more than is there
  const std::vector<uint8_t> short_tail(good.begin(), good.end() - 1);
  const std::vector<uint8_t> no_block(good.begin(), good.begin() + 2);
  auto oaep_as_pkcs = good;
  oaep_as_pkcs[0] = 0x88;

  // Builds an envelope around a chosen header: the tail count in bytes 0 to 3, high byte first,
  // the key length in byte 4, then key bytes of 0x11. The stated key length and the number of key
  // bytes present are separate arguments so that they can disagree. The tail stops at 64 bytes, so
  // a count of 200 promises more than the envelope holds.
  auto keyed = [](uint32_t tail, uint8_t key_length, size_t key_bytes) {
    std::vector<uint8_t> block(6 + key_bytes, 0x11);
    block[0] = 0;
    block[1] = 0;
    block[2] = static_cast<uint8_t>(tail >> 8);
    block[3] = static_cast<uint8_t>(tail & 0xFF);
    block[4] = key_length;
    block[5] = 0;
    return RawEnvelope(0x80, block, std::vector<uint8_t>(tail > 64 ? 64 : tail, 0xAB));
  };

  // The good envelope has 171 bytes with a tail of 40, and the cut one keeps 39. A 20-byte key is
  // refused for a tail of 4 even though its bytes are present. With only 10 key bytes the block
  // ends at 16, short of the 6 + 20 = 26 that its header asks for.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"flipped RSA byte", flipped_block},
      {"L beyond the end", long_block},
      {"tail cut short", short_tail},
      {"no room for L", no_block},
      {"OAEP block read as PKCS#1", oaep_as_pkcs},
      {"block shorter than the count", RawEnvelope(0x80, {0, 0, 0})},
      {"count without key length", RawEnvelope(0x80, {0, 0, 0, 5, 20})},
      {"key length 0", keyed(8, 0, 0)},
      {"key longer than the tail", keyed(4, 20, 20)},
      {"key past the block", keyed(30, 20, 10)},
      {"tail longer than the envelope", keyed(200, 20, 20)},
  };
  // Damage to the outer header, the RSA block, the inner header or the tail gives the same code,
  // and the outputs must be null and 0 as well.
  for (const auto& [name, envelope] : cases) {
    SCOPED_TRACE(name);
    const Opened opened = Open(envelope);
    EXPECT_EQ(opened.status, kCryptoFailed);
    EXPECT_TRUE(opened.outputs_cleared);
  }
  // A crafted but consistent header does open.
  EXPECT_EQ(Open(keyed(30, 20, 20)).data.size(), 30u);
}

TEST(HybridEnvelope, ArgumentCodes) {
  SessionCipher cipher;
  const auto& pair = SharedKeyPair();
  const uint8_t data[1] = {1};
  uint8_t* out = nullptr;
  int32_t out_length = 0;
  auto wrong = pair.public_blob;
  wrong[0] = 0x81;
  // A null pointer outranks a bad length: a null key of length 0 is kCryptoMissing, while a real
  // key of length 0 is kCryptoBadInput.
  EXPECT_EQ(RsaHybridEncrypt(&cipher, nullptr, 0, data, 1, &out, &out_length), kCryptoMissing);
  EXPECT_EQ(RsaHybridEncrypt(&cipher, pair.public_blob.data(), 141, nullptr, 1, &out, &out_length),
            kCryptoMissing);
  EXPECT_EQ(RsaHybridEncrypt(&cipher, pair.public_blob.data(), 141, data, 1, nullptr, &out_length),
            kCryptoMissing);
  EXPECT_EQ(RsaHybridEncrypt(&cipher, wrong.data(), 141, data, 1, &out, &out_length),
            kCryptoBadInput);
  EXPECT_EQ(RsaHybridEncrypt(&cipher, pair.public_blob.data(), 0, data, 1, &out, &out_length),
            kCryptoBadInput);
  // A public blob whose DER does not decode.
  std::vector<uint8_t> garbage = {0x82, 0x30, 0x05, 0x02, 0x01};
  // The marker is right, but the SEQUENCE claims 5 bytes and only 2 follow. This is kCryptoFailed,
  // unlike the wrong marker above.
  EXPECT_EQ(RsaHybridEncrypt(&cipher, garbage.data(), 5, data, 1, &out, &out_length),
            kCryptoFailed);
  EXPECT_EQ(out, nullptr);
  // The marker 0x82 decides here, not the one-byte envelope, which would give kCryptoFailed. In
  // the next call the null envelope is what gets reported, although a key length of 10 is wrong
  // too.
  EXPECT_EQ(RsaHybridDecrypt(&cipher, pair.public_blob.data(), 141, data, 1, &out, &out_length),
            kCryptoBadInput);
  EXPECT_EQ(RsaHybridDecrypt(&cipher, pair.private_blob.data(), 10, nullptr, 1, &out, &out_length),
            kCryptoMissing);
}

TEST(KeyStoreCrypt, ContextChecksThenTheEnvelope) {
  AsymSystemContext* context = nullptr;
  ASSERT_EQ(CreateAsymSystemContext(&context, kSchemeRsa), kCryptoOk);
  const auto& pair = SharedKeyPair();
  const auto data = Pattern(83);
  uint8_t* sealed = nullptr;
  int32_t sealed_length = 0;
  ASSERT_EQ(EncryptWithPubKey(context, pair.public_blob.data(), 141, data.data(), 83, &sealed,
                              &sealed_length),
            kCryptoOk);
  EXPECT_EQ(sealed_length, 154);
  uint8_t* opened = nullptr;
  int32_t opened_length = 0;
  ASSERT_EQ(DecryptWithPrivKey(context, pair.private_blob.data(),
                               static_cast<int32_t>(pair.private_blob.size()), sealed,
                               sealed_length, &opened, &opened_length),
            kCryptoOk);
  EXPECT_EQ(std::vector<uint8_t>(opened, opened + opened_length), data);
  // `opened` keeps the released address from here on, so the null check near the end shows that
  // the refused calls cleared it.
  ReleaseCryptoBytes(opened);

  const int32_t private_length = static_cast<int32_t>(pair.private_blob.size());
  EXPECT_EQ(EncryptWithPubKey(nullptr, pair.public_blob.data(), 141, data.data(), 1, &opened,
                              &opened_length),
            kCryptoBadInput);
  EXPECT_EQ(EncryptWithPubKey(context, nullptr, 141, data.data(), 1, &opened, &opened_length),
            kCryptoMissing);
  // These functions take 32-bit lengths while RsaHybridEncrypt takes 16-bit ones. 70000 must be
  // refused, because cut to 16 bits it would become 4464.
  EXPECT_EQ(EncryptWithPubKey(context, pair.public_blob.data(), 70000, data.data(), 1, &opened,
                              &opened_length),
            kCryptoBadInput);
  EXPECT_EQ(DecryptWithPrivKey(nullptr, pair.private_blob.data(), private_length, sealed,
                               sealed_length, &opened, &opened_length),
            kCryptoBadInput);
  EXPECT_EQ(DecryptWithPrivKey(context, pair.private_blob.data(), private_length, sealed,
                               sealed_length, nullptr, &opened_length),
            kCryptoMissing);
  // The same foreign type gives kCryptoUnsupported when encrypting but kCryptoFailed when
  // decrypting.
  context->type = kSchemeOld;
  EXPECT_EQ(EncryptWithPubKey(context, pair.public_blob.data(), 141, data.data(), 1, &opened,
                              &opened_length),
            kCryptoUnsupported);
  EXPECT_EQ(DecryptWithPrivKey(context, pair.private_blob.data(), private_length, sealed,
                               sealed_length, &opened, &opened_length),
            kCryptoFailed);
  EXPECT_EQ(opened, nullptr);
  // The type has to be put back before the destroy call, which succeeds for this type and refuses
  // a foreign one.
  context->type = kSchemeRsa;
  ReleaseCryptoBytes(sealed);
  EXPECT_EQ(DestroyAsymSystemContext(context), kCryptoOk);
}

TEST(RsaSignature, SignAndVerify) {
  const auto& pair = SharedKeyPair();
  const uint16_t private_length = static_cast<uint16_t>(pair.private_blob.size());
  const std::vector<uint8_t> message = {'s', 'i', 'g', 'n'};
  uint8_t* signature = nullptr;
  uint16_t signature_length = 0;
  ASSERT_EQ(RsaSignSha1(pair.private_blob.data(), private_length, message.data(), 4, &signature,
                        &signature_length),
            kCryptoOk);
  // The marker 0x84 and 128 bytes of signature, as long as the modulus.
  ASSERT_EQ(signature_length, 129);
  EXPECT_EQ(signature[0], 0x84);
  EXPECT_EQ(RsaVerifySha1(pair.public_blob.data(), 141, message.data(), 4, signature, 129),
            kCryptoOk);
  const std::vector<uint8_t> other = {'s', 'i', 'g', 'N'};
  EXPECT_EQ(RsaVerifySha1(pair.public_blob.data(), 141, other.data(), 4, signature, 129),
            kCryptoFailed);
  // A shortened signature counts as one that does not match, whereas the wrong key marker in the
  // next call counts as a bad argument.
  EXPECT_EQ(RsaVerifySha1(pair.public_blob.data(), 141, message.data(), 4, signature, 100),
            kCryptoFailed);
  EXPECT_EQ(RsaVerifySha1(pair.private_blob.data(), 141, message.data(), 4, signature, 129),
            kCryptoBadInput);

  AsymSystemContext context;
  context.type = kSchemeRsa;
  EXPECT_EQ(
      VerifySignature(&context, pair.public_blob.data(), 141, message.data(), 4, signature, 129),
      kCryptoOk);
  EXPECT_EQ(
      VerifySignature(nullptr, pair.public_blob.data(), 141, message.data(), 4, signature, 129),
      kCryptoBadInput);
  ReleaseCryptoBytes(signature);

  uint8_t* made = nullptr;
  int32_t made_length = 0;
  // 100000 does not fit in 16 bits, so a length narrowed on the way would make the two calls below
  // work on a shorter message.
  const std::vector<uint8_t> long_message = Pattern(100000);
  ASSERT_EQ(SignMessage(&context, pair.private_blob.data(), private_length, long_message.data(),
                        100000, &made, &made_length),
            kCryptoOk);
  EXPECT_EQ(VerifySignature(&context, pair.public_blob.data(), 141, long_message.data(), 100000,
                            made, made_length),
            kCryptoOk);
  ReleaseCryptoBytes(made);
  context.type = kSchemeOld;
  EXPECT_EQ(SignMessage(&context, pair.private_blob.data(), private_length, message.data(), 4,
                        &made, &made_length),
            kCryptoUnsupported);
  context.type = kSchemeRsa;
  // The type is valid again at this point, so the null message alone accounts for the code.
  EXPECT_EQ(SignMessage(&context, pair.private_blob.data(), private_length, nullptr, 4, &made,
                        &made_length),
            kCryptoMissing);
}

}  // namespace

namespace {

// Every single-byte change of the key and every cut of an envelope gives a code, never a
// crash or a read past the bytes (the sanitizer builds run this too).
TEST(HybridEnvelope, MutatedKeysAndEnvelopesGiveCodes) {
  const auto& pair = SharedKeyPair();
  const auto data = Pattern(90);
  // Starts after the marker, since a changed marker gives kCryptoBadInput, which is not accepted
  // below. The masks flip the lowest bit, the highest bit and the whole byte.
  for (size_t at = 1; at < pair.public_blob.size(); ++at) {
    for (uint8_t change : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
      auto blob = pair.public_blob;
      blob[at] ^= change;
      SessionCipher cipher;
      uint8_t* out = nullptr;
      int32_t out_length = 0;
      const int status = RsaHybridEncrypt(&cipher, blob.data(), static_cast<uint16_t>(blob.size()),
                                          data.data(), 90, &out, &out_length);
      // Either code is right: a change inside the modulus can leave a key that still decodes,
      // while a broken DER tag cannot.
      EXPECT_TRUE(status == kCryptoOk || status == kCryptoFailed) << at;
      ReleaseCryptoBytes(out);
    }
  }
  std::vector<uint8_t> envelope;
  ASSERT_EQ(Seal(data, &envelope), kCryptoOk);
  // Of the 90 bytes 30 are in the tail, so the envelope has 161 bytes and the cuts keep 1 to 160.
  // They end in the header, then the block, then the tail.
  for (size_t length = 1; length < envelope.size(); ++length) {
    const Opened opened =
        Open(std::vector<uint8_t>(envelope.begin(), envelope.begin() + static_cast<long>(length)));
    EXPECT_EQ(opened.status, kCryptoFailed) << length;
  }
  for (size_t at = 1; at < pair.private_blob.size(); at += 7) {
    auto blob = pair.private_blob;
    blob[at] ^= 0x40;
    SessionCipher cipher;
    uint8_t* out = nullptr;
    int32_t out_length = 0;
    const int status =
        RsaHybridDecrypt(&cipher, blob.data(), static_cast<uint16_t>(blob.size()), envelope.data(),
                         static_cast<int32_t>(envelope.size()), &out, &out_length);
    EXPECT_TRUE(status == kCryptoOk || status == kCryptoFailed) << at;
    // The flipped bit may sit in a part of the key that the result does not depend on, so success
    // is allowed, but only with the exact data.
    if (status == kCryptoOk) {
      EXPECT_EQ(std::vector<uint8_t>(out, out + out_length), data);
    }
    ReleaseCryptoBytes(out);
  }
}

}  // namespace
