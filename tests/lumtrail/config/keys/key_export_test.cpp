/*
 * Checks the password-protected export of a key store: a round trip into another store, and the
 * status and stored values after bad input. An export is a marker byte 0x85 followed by an
 * encrypted stretch holding a 20-byte digest and four length-prefixed parts. SealedExport and Part
 * build such blobs by hand, so that a test can give ImportKeys a body with a valid digest but
 * unusual parts.
 */
#include "lumtrail/config/keys/key_export.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/crypto/asym_context.h"
#include "common/crypto/crypto_status.h"
#include "lumtrail/config/keys/key_store.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_home.h"

namespace {

using platform::Registry;
using platform::RegistryHive;

// The status of the read is dropped: a value that does not exist comes back as an empty vector,
// which the tests take as proof that nothing was written.
std::vector<uint8_t> Stored(const char16_t* value, const char16_t* store) {
  std::vector<uint8_t> bytes;
  Registry(RegistryHive::kLocalMachine).GetBinary(KeyStorePath(store), value, &bytes);
  return bytes;
}

std::vector<uint8_t> Bytes(const CByteArray& array) {
  return {array.GetData(), array.GetData() + array.GetSize()};
}

// Re-encrypts a body under "pw" the way an export is made, with its digest.
std::vector<uint8_t> SealedExport(const std::vector<uint8_t>& body) {
  // One marker byte and room for the 20-byte digest; the body follows from offset 21.
  std::vector<uint8_t> blob(21);
  blob[0] = 0x85;
  // The digest covers the plain body, so it has to be taken before the encryption below.
  EXPECT_EQ(KeyStoreSha1Digest(body.data(), static_cast<uint16_t>(body.size()), blob.data() + 1,
                               kSchemeRsa),
            kCryptoOk);
  blob.insert(blob.end(), body.begin(), body.end());
  // The password as UTF-16 bytes, low byte first and without a terminator, which makes 4 bytes for
  // two characters.
  const uint8_t password[] = {'p', 0, 'w', 0};
  StoreCipher* cipher = nullptr;
  EXPECT_EQ(CreateStoreCipher(password, 4, &cipher, kSchemeRsa), kCryptoOk);
  // Encrypts digest and body in place from byte 1; the marker stays readable.
  EXPECT_EQ(
      StoreEncrypt(cipher, blob.data() + 1, static_cast<int32_t>(blob.size() - 1), blob.data() + 1),
      kCryptoOk);
  DestroyStoreCipher(cipher);
  return blob;
}

// Appends the length as four bytes, highest first, then the bytes: a 3-byte part becomes 0, 0, 0,
// 3 and its content, an empty part just four zeros.
void Part(std::vector<uint8_t>* body, const std::vector<uint8_t>& part) {
  const auto length = static_cast<uint32_t>(part.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    body->push_back(static_cast<uint8_t>(length >> shift));
  body->insert(body->end(), part.begin(), part.end());
}

TEST(KeyExport, RoundTripIntoAnotherStore) {
  qv_test::TempHome home;
  CByteArray exported;
  // No keys were loaded before this call, yet both values are read from the store after it: the
  // export makes the pair itself.
  ASSERT_EQ(ExportKeys(nullptr, u"pw", exported), kCryptoOk);
  const auto rp = Stored(u"rp", nullptr);
  const auto rs = Stored(u"rs", nullptr);
  ASSERT_EQ(rp.size(), 141u);
  KeySet keys;
  ASSERT_EQ(LoadKeys(nullptr, &keys, 0x0C), kCryptoOk);
  // 37 is the marker, the 20-byte digest and four 4-byte lengths (1 + 20 + 16); the other two
  // parts are empty and add nothing.
  EXPECT_EQ(exported.GetSize(),
            static_cast<int32_t>(37 + 141 + keys.GetPart(kRsaPrivatePart).size()));
  EXPECT_EQ(exported.GetData()[0], 0x85);

  ASSERT_EQ(ImportKeys(u"copy", u"pw", exported.GetData(), exported.GetSize(), true), kCryptoOk);
  EXPECT_EQ(Stored(u"rp", u"copy"), rp);
  // Protected again with the same store key (the stream is deterministic).
  EXPECT_EQ(Stored(u"rs", u"copy"), rs);

  // Passwords are case-sensitive, and a wrong one leaves the target store without a public part.
  EXPECT_EQ(ImportKeys(u"fresh", u"pW", exported.GetData(), exported.GetSize(), true),
            kCryptoWrongPassword);
  EXPECT_TRUE(Stored(u"rp", u"fresh").empty());
  auto damaged = Bytes(exported);
  // One flipped bit gives the same status as a wrong password, so a caller cannot tell the two
  // apart.
  damaged[100] ^= 0x20;
  EXPECT_EQ(ImportKeys(u"fresh", u"pw", damaged.data(), static_cast<int32_t>(damaged.size()), true),
            kCryptoWrongPassword);
  EXPECT_TRUE(Stored(u"rp", u"fresh").empty());
}

TEST(KeyExport, MalformedBlobsAreRefused) {
  qv_test::TempHome home;
  const std::vector<uint8_t> rsa_public = {0x82, 1, 2};
  const std::vector<uint8_t> rsa_private = {0x81, 3, 4};

  std::vector<uint8_t> empty_parts;
  for (int i = 0; i < 4; ++i) Part(&empty_parts, {});
  std::vector<uint8_t> runs_past;
  Part(&runs_past, {});
  Part(&runs_past, {});
  runs_past.insert(runs_past.end(), {0, 0, 0x10, 0});
  std::vector<uint8_t> old_part;
  Part(&old_part, {7, 7});
  Part(&old_part, {});
  Part(&old_part, rsa_private);
  Part(&old_part, rsa_public);

  // Starts with the right marker, so it is the length, one short of 37, that gets it refused.
  const std::vector<uint8_t> thirty_six(36, 0x85);
  std::vector<uint8_t> wrong_marker = SealedExport(empty_parts);
  wrong_marker[0] = 0x84;
  // Right marker and just long enough, so it gets as far as the decryption and is reported as a
  // wrong password.
  const std::vector<uint8_t> thirty_seven = {0x85, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                             13,   14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                             26,   27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
  struct Case {
    const char* name;
    std::vector<uint8_t> blob;
    int status;
  };
  const Case cases[] = {
      {"36 bytes", thirty_six, kCryptoBadInput},
      {"wrong marker", wrong_marker, kCryptoBadInput},
      {"37 bytes of noise", thirty_seven, kCryptoWrongPassword},
      {"empty scheme-3 parts", SealedExport(empty_parts), kCryptoBadInput},
      {"length past the end", SealedExport(runs_past), kCryptoBadInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        ImportKeys(u"target", u"pw", c.blob.data(), static_cast<int32_t>(c.blob.size()), true),
        c.status);
    // The cases share one target store, so a blob that did write a public part would also fail the
    // cases after it.
    EXPECT_TRUE(Stored(u"rp", u"target").empty());
  }

  // Scheme-1 parts: the scheme-3 parts are written, then the import reports them.
  const auto with_old = SealedExport(old_part);
  // A status other than kCryptoOk does not mean an unchanged store: both scheme-3 values are in
  // place after this call.
  EXPECT_EQ(
      ImportKeys(u"target", u"pw", with_old.data(), static_cast<int32_t>(with_old.size()), true),
      kCryptoUnsupported);
  EXPECT_EQ(Stored(u"rp", u"target"), rsa_public);
  EXPECT_EQ(Stored(u"rs", u"target").size(), rsa_private.size() + 21);

  EXPECT_EQ(ImportKeys(u"target", u"pw", with_old.data(), 40, false), kCryptoUnsupported);
  EXPECT_EQ(ImportKeysWithPassword(u"target", nullptr, with_old.data(), 40), kCryptoFailed);
}

}  // namespace
