/*
 * Checks the crypto layer from the bottom up: key derivation against a fixed digest, the AES-CBC
 * cipher alone, then EncryptionState, which combines a storage header with a key. HeaderWith
 * builds that header and Page builds the plain input, so the state tests differ just in the flags,
 * iteration value, key or seal they pass. Setup must succeed before pages or the key check block
 * are processed. The last test covers UUID text and byte order without any cipher.
 */
#include "zmprov/engine/crypto/encryption_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "zmprov/engine/crypto/aes_cbc_cipher.h"
#include "zmprov/engine/crypto/key_derivation.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm {
namespace {

std::string Hex(std::span<const std::byte> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::byte b : bytes) {
    out += kHex[static_cast<uint8_t>(b) >> 4];
    out += kHex[static_cast<uint8_t>(b) & 0xF];
  }
  return out;
}

TEST(KeyDerivationTest, Pbkdf2OfSecretWithCountingSalt) {
  std::array<std::byte, 16> salt{};
  for (size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::byte>(i);
  std::array<std::byte, 32> key{};
  const std::string password = "secret";
  // The span is built from data and size, so the string's terminating NUL is not hashed as part of
  // the password.
  DeriveKeyPbkdf2(std::as_bytes(std::span(password.data(), password.size())), salt, 2000, key);
  EXPECT_EQ(Hex(key), "81dde256082454a53b2cce27e52a4af0980f07efc2ddb982fa44ffcc163ddfaa");
}

TEST(AesCbcCipherTest, SuccessiveCallsContinueOneChain) {
  std::array<std::byte, 32> key{};
  key[0] = std::byte{7};
  std::vector<std::byte> whole(48), parts(48);
  for (size_t i = 0; i < whole.size(); ++i) whole[i] = parts[i] = static_cast<std::byte>(i * 3);
  AesCbcCipher one, two;
  one.SetKey(AesCbcCipher::kEncrypt, key);
  two.SetKey(AesCbcCipher::kEncrypt, key);
  ASSERT_TRUE(one.Process(AesCbcCipher::kEncrypt, whole));
  // The 48 bytes are three AES blocks, split here as two and one. The second call must take the
  // last cipher block of the first as its chaining value; a restarted chain would make the final
  // 16 bytes differ from the single call's.
  ASSERT_TRUE(two.Process(AesCbcCipher::kEncrypt, std::span(parts).first(32)));
  ASSERT_TRUE(two.Process(AesCbcCipher::kEncrypt, std::span(parts).subspan(32)));
  EXPECT_EQ(whole, parts);
  AesCbcCipher back;
  back.SetKey(AesCbcCipher::kDecrypt, key);
  ASSERT_TRUE(back.Process(AesCbcCipher::kDecrypt, whole));
  EXPECT_EQ(whole[5], static_cast<std::byte>(15));
  // Ten bytes is not a whole number of 16-byte blocks, so Process refuses it.
  EXPECT_FALSE(back.Process(AesCbcCipher::kDecrypt, std::span(whole).first(10)));
}

StorageHeader HeaderWith(uint32_t flags, uint32_t kdf) {
  StorageHeader header;
  std::array<std::byte, 16> uuid{};
  uuid[3] = std::byte{0x42};
  header.Init(4096, 0, kdf, uuid, 0, 0);
  // The flags go in after Init, so that nothing Init writes can replace them.
  header.SetU32(StorageHeader::kFlagsOffset, flags);
  return header;
}

// The page number, flags and text are fixed, so two pages from here differ in their seal alone.
// The text starts at byte 100, well past the 16 bytes that stay readable.
std::vector<std::byte> Page(uint32_t seal) {
  std::vector<std::byte> page(1024);
  PageHeader(page).SetNumber(9);
  PageHeader(page).SetFlags(PageHeader::kRecordFlags);
  PageHeader(page).SetSeal(seal);
  const std::string text = "row text that must not show";
  std::memcpy(page.data() + 100, text.data(), text.size());
  return page;
}

TEST(EncryptionStateTest, PagesRoundTripAndTheHeaderIsPartOfTheIv) {
  for (const uint32_t flags : {0u, StorageHeader::kFlagObfuscate}) {
    const StorageHeader header = HeaderWith(flags, 2);
    EncryptionState state;
    ASSERT_TRUE(state.Setup(&header, flags == 0 ? "secret" : nullptr, "db"));
    EXPECT_EQ(state.Kind(), flags == 0 ? ProviderKind::kBuiltinAes : ProviderKind::kObfuscation);
    std::vector<std::byte> a = Page(1), b = Page(2);
    const std::vector<std::byte> plain = a;
    ASSERT_TRUE(state.CryptPage(true, a));
    ASSERT_TRUE(state.CryptPage(true, b));
    EXPECT_NE(a, plain);
    // Both bodies hold the same plain text, so a difference past byte 16 shows that the seal takes
    // part in the encryption.
    EXPECT_NE(std::vector(a.begin() + 16, a.end()), std::vector(b.begin() + 16, b.end()));
    // The first 16 bytes must stay plain: decryption reads them again to arrive at the same IV.
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 16, plain.begin()));
    ASSERT_TRUE(state.CryptPage(false, a));
    EXPECT_EQ(a, plain);
  }
}

TEST(EncryptionStateTest, KeyCheckBlockTellsTheKey) {
  const StorageHeader header = HeaderWith(0, 2);
  EncryptionState right, wrong;
  ASSERT_TRUE(right.Setup(&header, "secret", "db"));
  // The two keys differ in the case of one letter, which is enough for the check block to be
  // rejected below.
  ASSERT_TRUE(wrong.Setup(&header, "Secret", "db"));
  std::array<std::byte, 32> block{};
  ASSERT_TRUE(right.EncryptKeyCheckBlock(block));
  EXPECT_TRUE(EncryptionState::KeyCheckBlockDiffers(block));
  EXPECT_TRUE(right.VerifyKeyCheckBlock(block));
  EXPECT_FALSE(wrong.VerifyKeyCheckBlock(block));
}

TEST(EncryptionStateTest, DamagedIterationValueAndFipsAreRefused) {
  SQLCA sqlca;
  InitSqlca(sqlca);
  EngineLockGuard lock(sqlca);
  for (const uint32_t kdf : {0u, 1001u, 0xFFFFFFFFu}) {
    const StorageHeader header = HeaderWith(0, kdf);
    EncryptionState state;
    // Clears the error of the previous round, so the code read below comes from this Setup.
    DiscardPendingError();
    EXPECT_FALSE(state.Setup(&header, "secret", "db"));
    EXPECT_EQ(sqlca.Code(), SqlCode::kDatabaseDamaged);
  }
  // The iteration value 2 is one that Setup accepts elsewhere, so the refusal here comes from the
  // FIPS flag with no key, and it carries a different code from the damaged values above.
  const StorageHeader fips = HeaderWith(StorageHeader::kFlagFips, 2);
  EncryptionState state;
  DiscardPendingError();
  EXPECT_FALSE(state.Setup(&fips, nullptr, "db"));
  EXPECT_EQ(sqlca.Code(), SqlCode::kEncryptionKeyInvalid);
  DiscardPendingError();
}

TEST(UuidTest, TextFormsAndByteOrder) {
  std::array<std::byte, 16> uuid{};
  // Multiplying by 17 repeats the hex digit: byte 1 is 0x11 and byte 15 is 0xff, so each byte's
  // place shows in the text.
  for (size_t i = 0; i < uuid.size(); ++i) uuid[i] = static_cast<std::byte>(i * 17);
  std::array<char, 40> text{};
  // The length is 32 digits plus 4 hyphens; the terminating NUL is not counted.
  EXPECT_EQ(UuidToText(uuid, text), 36u);
  EXPECT_STREQ(text.data(), "00112233-4455-6677-8899-aabbccddeeff");
  std::array<std::byte, 16> back{};
  ASSERT_TRUE(TextToUuidBytes("{00112233-4455-6677-8899-AABBCCDDEEFF}", back));
  EXPECT_EQ(back, uuid);
  // A character that is not a hex digit does not fail the call; the byte "0g" reads as 0x00. A
  // text one digit short does fail, as the next case shows.
  ASSERT_TRUE(TextToUuidBytes("0g112233-4455-6677-8899-aabbccddeeff", back));
  EXPECT_EQ(back[0], std::byte{0x00});
  EXPECT_FALSE(TextToUuidBytes("00112233-4455-6677-8899-aabbccddeef", back));
  // The first three groups, of 4, 2 and 2 bytes, are each reversed: 00 11 22 33 becomes 33 22 11
  // 00. Bytes from 8 on keep their place.
  UuidSwapByteOrder(uuid);
  EXPECT_EQ(uuid[0], std::byte{0x33});
  EXPECT_EQ(uuid[4], std::byte{0x55});
  EXPECT_EQ(uuid[6], std::byte{0x77});
  EXPECT_EQ(uuid[8], std::byte{0x88});
}

}  // namespace
}  // namespace zm
