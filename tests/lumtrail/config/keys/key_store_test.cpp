/*
 * Tests how key pairs are generated, saved, protected, loaded and used, with the registry of a
 * temporary home as the store. The flag argument of LoadKeys and SaveKeys combines part bits (0x04
 * private, 0x08 public, 0x03 the scheme-1 parts) with behaviour bits: 0x10 lets a load generate a
 * missing pair, 0x40 tolerates scheme-1 parts and 0x80 turns a failed load into kCryptoOk. The
 * public part is stored as it is under "rp", the private part in protected form under "rs", and
 * several tests change these values directly to see what the next load makes of them.
 */
#include "lumtrail/config/keys/key_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/crypto/crypto_bytes.h"
#include "common/crypto/crypto_status.h"
#include "common/registry/server_settings.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_home.h"

namespace {

using platform::Registry;
using platform::RegistryHive;
using platform::SystemError;

std::vector<uint8_t> Stored(const char16_t* value, const char16_t* store = nullptr) {
  std::vector<uint8_t> bytes;
  Registry(RegistryHive::kLocalMachine).GetBinary(KeyStorePath(store), value, &bytes);
  return bytes;
}

// A failed ASSERT in a void helper returns from the helper only; the test that called it carries
// on.
void Store(const char16_t* value, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(Registry(RegistryHive::kLocalMachine).SetBinary(KeyStorePath(nullptr), value, bytes),
            SystemError::kSuccess);
}

// Each test gets a fresh fixture and so a home of its own, which is why keys exist only after
// Generate or a load with 0x10.
class KeyStore : public testing::Test {
 protected:
  // A generated pair in the default store.
  void Generate() {
    KeySet set;
    ASSERT_EQ(LoadKeys(nullptr, &set, 0x1C), kCryptoOk);
    generated_ = set;
  }

  qv_test::TempHome home_;
  KeySet generated_;
};

TEST_F(KeyStore, NewMachineHasNoKeysUntilGenerationIsAllowed) {
  KeySet set;
  EXPECT_EQ(LoadKeys(nullptr, &set, 0x0C), kCryptoFailed);
  // The failed load still leaves the store's registry key behind, though without values in it.
  EXPECT_EQ(Registry(RegistryHive::kLocalMachine).KeyExists(KeyStorePath(nullptr)),
            SystemError::kSuccess);
  EXPECT_FALSE(set.HasParts(kRsaKeyParts));

  ASSERT_EQ(LoadKeys(nullptr, &set, 0x1C), kCryptoOk);
  ASSERT_TRUE(set.HasParts(kRsaKeyParts));
  EXPECT_EQ(set.GetPart(kRsaPublicPart).size(), 141u);
  EXPECT_EQ(set.GetPart(kRsaPrivatePart)[0], 0x81);
  const auto public_value = Stored(u"rp");
  EXPECT_EQ(public_value, std::vector<uint8_t>(set.GetPart(kRsaPublicPart).begin(),
                                               set.GetPart(kRsaPublicPart).end()));
  const auto private_value = Stored(u"rs");
  // The protected form is 21 bytes longer than the part and starts with the marker 0x86, where the
  // plain private part starts with 0x81.
  ASSERT_EQ(private_value.size(), set.GetPart(kRsaPrivatePart).size() + 21);
  EXPECT_EQ(private_value[0], 0x86);

  // The next load reads the same pair, whichever parts it asks for.
  KeySet again;
  // 0x10 permits generation but does not force it: an existing pair is read, not replaced.
  ASSERT_EQ(LoadKeys(nullptr, &again, 0x1C), kCryptoOk);
  EXPECT_TRUE(std::ranges::equal(again.GetPart(kRsaPrivatePart), set.GetPart(kRsaPrivatePart)));
  KeySet public_only;
  ASSERT_EQ(LoadKeys(nullptr, &public_only, 0x08), kCryptoOk);
  EXPECT_TRUE(public_only.GetPart(kRsaPrivatePart).empty());
  EXPECT_EQ(public_only.GetPart(kRsaPublicPart).size(), 141u);
}

TEST_F(KeyStore, DamagedPrivatePartIsNeverReturned) {
  Generate();
  auto damaged = Stored(u"rs");
  damaged[30] ^= 0x01;
  Store(u"rs", damaged);
  KeySet set;
  EXPECT_EQ(LoadKeys(nullptr, &set, 0x04), kCryptoFailed);
  EXPECT_TRUE(set.GetPart(kRsaPrivatePart).empty());
  // Both parts are read, so the public part alone does not carry the load.
  EXPECT_EQ(LoadKeys(nullptr, &set, 0x0C), kCryptoFailed);
  // The same damaged store with 0x80 added. The status no longer says whether a part was loaded,
  // so a caller using this bit has to look at the set itself.
  EXPECT_EQ(LoadKeys(nullptr, &set, 0x8C), kCryptoOk);

  // The key is opened once; the reads below see the values that are stored after this point.
  const auto key = KeyStoreOpenKey(nullptr, KeyStoreAccess::kRead);
  ASSERT_TRUE(key.has_value());
  std::vector<uint8_t> part;
  EXPECT_EQ(ReadKeyPart(*key, u"rs", true, &part), kCryptoBadInput);
  EXPECT_EQ(ReadKeyPart(*key, u"missing", true, &part), 2);
  // The right marker, but 4 bytes cannot hold the 21 bytes that the protected form adds.
  Store(u"rs", {0x86, 1, 2, 3});
  EXPECT_EQ(ReadKeyPart(*key, u"rs", true, &part), kCryptoBadInput);
  // Long enough, but the first byte is a marker the reader does not know, which gets a status
  // different from that of damaged data.
  Store(u"rs", std::vector<uint8_t>(40, 0x93));
  EXPECT_EQ(ReadKeyPart(*key, u"rs", true, &part), kCryptoUnsupported);
  ASSERT_EQ(
      Registry(RegistryHive::kLocalMachine).SetString(KeyStorePath(nullptr), u"rs", u"not binary"),
      SystemError::kSuccess);
  // A value of the wrong registry type is refused even when the flag for protected data is false.
  EXPECT_EQ(ReadKeyPart(*key, u"rs", false, &part), 13);
}

TEST_F(KeyStore, StoreKeyIsAMachineSetting) {
  Generate();
  // The pair stays in generated_, so it can be saved again after the stored private part has
  // become unreadable under the new store key.
  const std::vector<uint8_t> other_key(20, 0x42);
  Registry machine(RegistryHive::kLocalMachine);
  ASSERT_EQ(machine.SetBinary(kServerSettingsKey, kStoreKeySetting, other_key),
            SystemError::kSuccess);
  KeySet set;
  // Changing the store key does not convert what is stored: a private part written under the old
  // key can no longer be loaded.
  EXPECT_EQ(LoadKeys(nullptr, &set, 0x04), kCryptoFailed);

  // Parts saved under the new store key read back under it, and not under the default.
  ASSERT_EQ(SaveKeys(nullptr, generated_, 0x0C), kCryptoOk);
  ASSERT_EQ(LoadKeys(nullptr, &set, 0x0C), kCryptoOk);
  ASSERT_EQ(machine.DeleteValue(kServerSettingsKey, kStoreKeySetting), SystemError::kSuccess);
  EXPECT_EQ(LoadKeys(nullptr, &set, 0x04), kCryptoFailed);
}

TEST_F(KeyStore, SaveWritesSchemeThreeAndRefusesSchemeOne) {
  Generate();
  KeySet set = generated_;
  // 0x0F asks for all four parts, and the empty scheme-1 parts of a generated set do not make the
  // save fail.
  EXPECT_EQ(SaveKeys(u"other", set, 0x0F), kCryptoOk);
  EXPECT_EQ(Stored(u"rp", u"other"), Stored(u"rp"));
  EXPECT_FALSE(Stored(u"rs", u"other").empty());

  ASSERT_EQ(set.SetPart(kOldPublicPart, std::vector<uint8_t>{1, 2}), kCryptoOk);
  // The save reports the scheme-1 part but has already written the scheme-3 public part, so a
  // failed save can leave the store changed.
  EXPECT_EQ(SaveKeys(u"third", set, 0x0F), kCryptoUnsupported);
  EXPECT_EQ(Stored(u"rp", u"third"), Stored(u"rp"));
  EXPECT_TRUE(Stored(u"p", u"third").empty());
  EXPECT_EQ(SaveKeys(u"third", set, 0x4F), kCryptoOk);

  // An empty part never replaces a stored key.
  KeySet empty;
  // Compared below with the copy in "other", which shows that the stored public part survived.
  EXPECT_EQ(SaveKeys(nullptr, empty, 0x0C), kCryptoMissing);
  EXPECT_EQ(Stored(u"rp"), Stored(u"rp", u"other"));
  KeySet loaded;
  EXPECT_EQ(LoadKeys(nullptr, &loaded, 0x03), kCryptoUnsupported);
  EXPECT_EQ(LoadKeys(nullptr, &loaded, 0x4F), kCryptoOk);
}

// Stands in for a store that refuses every write.
bool FailingWriter(const KeyStoreKey&, const char16_t*, std::span<const uint8_t>) { return false; }

TEST_F(KeyStore, GeneratedPairThatCannotBeSavedIsNotHandedOut) {
  // The writer is shared state outside the fixture, so it has to be put back. Only EXPECT checks
  // stand between here and the restoring call, because a failed ASSERT would return early and
  // leave the failing writer in use.
  const KeyStoreWriter previous = ReplaceKeyStoreWriter(&FailingWriter);
  KeySet set;
  EXPECT_EQ(LoadKeys(nullptr, &set, 0x1C), kCryptoFailed);
  EXPECT_FALSE(set.HasParts(kRsaPublicPart));
  EXPECT_FALSE(set.HasParts(kRsaPrivatePart));
  // 0x9C is 0x1C with 0x80 added: the status becomes kCryptoOk, but the unsaved pair is still
  // withheld.
  EXPECT_EQ(LoadKeys(nullptr, &set, 0x9C), kCryptoOk);
  EXPECT_FALSE(set.HasParts(kRsaPublicPart));
  ReplaceKeyStoreWriter(previous);
  EXPECT_TRUE(Stored(u"rp").empty());
}

TEST_F(KeyStore, KeySetEncryptionAndStoredDecryption) {
  Generate();
  const std::vector<uint8_t> value = {'s', 'e', 'c', 'r', 'e', 't'};
  uint8_t* sealed = nullptr;
  int32_t sealed_length = 0;
  ASSERT_EQ(EncryptWithKeySet(generated_, value.data(), 6, &sealed, &sealed_length, 3), kCryptoOk);
  // Takes ownership of the buffer, because the calls below pass the raw pointer as an output
  // again.
  const CryptoBytes sealed_owned(sealed);
  uint8_t* opened = nullptr;
  int32_t opened_length = 0;
  ASSERT_EQ(DecryptWithStoredKeys(nullptr, sealed, sealed_length, &opened, &opened_length),
            kCryptoOk);
  EXPECT_EQ(std::vector<uint8_t>(opened, opened + opened_length), value);
  // The caller owns each decrypted buffer and has to release it before the pointer is reused.
  ReleaseCryptoBytes(opened);
  ASSERT_EQ(DecryptWithKeySet(generated_, sealed, sealed_length, &opened, &opened_length),
            kCryptoOk);
  ReleaseCryptoBytes(opened);

  // Scheme 4 does not exist, which is bad input; scheme 1 does, but the generated set has no parts
  // for it, which is reported as missing.
  EXPECT_EQ(EncryptWithKeySet(generated_, value.data(), 6, &sealed, &sealed_length, 4),
            kCryptoBadInput);
  EXPECT_EQ(EncryptWithKeySet(generated_, value.data(), 6, &sealed, &sealed_length, 1),
            kCryptoMissing);
  EXPECT_EQ(EncryptWithKeySet(KeySet(), value.data(), 6, &sealed, &sealed_length, 3),
            kCryptoMissing);
  EXPECT_EQ(DecryptWithKeySet(KeySet(), sealed_owned.get(), sealed_length, &opened, &opened_length),
            kCryptoFailed);
  const uint8_t unknown[3] = {0x99, 0, 0};
  EXPECT_EQ(DecryptWithStoredKeys(nullptr, unknown, 3, &opened, &opened_length), kCryptoFailed);

  CWideString text;
  EXPECT_EQ(KeySetPartText(&generated_, kRsaPublicPart, text, true), kCryptoOk);
  // Two letters for each byte: the 141-byte public part gives 282 characters.
  EXPECT_EQ(text.GetLength(), 282);
  EXPECT_EQ(text.Left(8), u"ICDAIBIJ");
  KeySet decoded;
  ASSERT_EQ(KeySetPartText(&decoded, kRsaPublicPart, text, false), kCryptoOk);
  EXPECT_TRUE(
      std::ranges::equal(decoded.GetPart(kRsaPublicPart), generated_.GetPart(kRsaPublicPart)));
  // With true the part is written out as text, so an empty part is reported as missing; 0x10 names
  // no part at all.
  EXPECT_EQ(KeySetPartText(&decoded, kOldPublicPart, text, true), kCryptoMissing);
  EXPECT_EQ(KeySetPartText(&decoded, 0x10, text, true), kCryptoBadInput);
}

TEST(KeySetParts, SetCopyMoveAndClear) {
  KeySet set;
  const std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_EQ(set.SetPart(0x10, bytes), kCryptoFailed);
  // 65536 is one more than a 16-bit length can hold.
  EXPECT_EQ(set.SetPart(kRsaPublicPart, std::vector<uint8_t>(65536)), kCryptoBadInput);
  ASSERT_EQ(set.SetPart(kRsaPublicPart, bytes), kCryptoOk);
  EXPECT_TRUE(set.HasPair(3, true));
  EXPECT_FALSE(set.HasPair(3, false));
  EXPECT_FALSE(set.HasParts(kRsaKeyParts));
  // The length argument decides, not the vector: 2 of the 3 bytes are stored, as the size check
  // further down confirms.
  ASSERT_EQ(set.SetPart(kRsaPrivatePart, bytes.data(), 2), kCryptoOk);
  EXPECT_TRUE(set.HasParts(kRsaKeyParts));

  KeySet copy;
  // Filled beforehand to show that CopyFrom replaces the whole set: a part that the source lacks
  // is cleared, not kept.
  ASSERT_EQ(copy.SetPart(kOldPrivatePart, bytes), kCryptoOk);
  ASSERT_EQ(copy.CopyFrom(set, false), kCryptoOk);
  EXPECT_TRUE(copy.GetPart(kOldPrivatePart).empty());
  EXPECT_EQ(copy.GetPart(kRsaPrivatePart).size(), 2u);
  EXPECT_TRUE(set.HasParts(kRsaKeyParts));
  KeySet moved;
  // With true the parts are moved, and the source is left without them.
  ASSERT_EQ(moved.CopyFrom(set, true), kCryptoOk);
  EXPECT_TRUE(moved.HasParts(kRsaKeyParts));
  EXPECT_FALSE(set.HasPair(3, true));
  moved.Clear(kRsaPublicPart);
  EXPECT_FALSE(moved.HasPair(3, true));
  EXPECT_TRUE(moved.HasPair(3, false));
  // A null pointer clears the part, whatever length comes with it, and still counts as success.
  ASSERT_EQ(moved.SetPart(kRsaPrivatePart, nullptr, 5), kCryptoOk);
  EXPECT_FALSE(moved.HasPair(3, false));
}

}  // namespace
