/*
 * Checks that byte arrays sealed under the machine's stored key pair open again to the same bytes,
 * and that a failing operation throws without touching its output. Each test makes its own
 * temporary home and then calls LoadKeys with 0x1C, because encryption and decryption load keys
 * but do not generate them. The last argument of both operations picks the default or the
 * alternate key store.
 */
#include "lumtrail/config/keys/encrypted_byte_array.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/crypto/crypto_status.h"
#include "lumtrail/config/keys/key_store.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_home.h"

namespace {

CByteArray Array(const std::vector<uint8_t>& bytes) {
  return CByteArray(static_cast<int32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
}

// Returns the text of the exception, copied before the exception dies, or an empty string when
// nothing is thrown. An operation that wrongly succeeds therefore also fails the comparison with
// the expected message.
std::string FailureOf(void (*operation)(const CByteArray&, CByteArray&, bool),
                      const CByteArray& input, CByteArray& output, bool alternate = false) {
  try {
    operation(input, output, alternate);
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return "";
}

TEST(EncryptedByteArray, RoundTripsWithTheMachineKeys) {
  qv_test::TempHome home;
  KeySet keys;
  ASSERT_EQ(LoadKeys(nullptr, &keys, 0x1C), kCryptoOk);

  for (size_t size : {0u, 1u, 82u, 83u, 100u, 5000u}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> value(size);
    for (size_t i = 0; i < size; ++i) value[i] = static_cast<uint8_t>(i ^ 0x3C);
    CByteArray sealed;
    EncryptByteArray(Array(value), sealed, false);
    ASSERT_GT(sealed.GetSize(), 0);
    EXPECT_EQ(sealed.GetData()[0], 0x80);
    if (size == 100) {
      EXPECT_EQ(sealed.GetSize(), 3 + 128 + 40);
    }
    // Starts with old content, so the comparison also proves that decryption replaces it; for size
    // 0 the two bytes have to disappear.
    CByteArray opened = Array({9, 9});
    DecryptByteArray(sealed, opened, false);
    EXPECT_EQ(opened, Array(value));
  }
}

TEST(EncryptedByteArray, FailuresLeaveTheOutputAlone) {
  qv_test::TempHome home;
  CByteArray output = Array({1, 2, 3});
  // No keys: nothing is generated.
  EXPECT_EQ(FailureOf(&EncryptByteArray, Array({5}), output), "EncryptByteArray: LoadKeys failed");
  EXPECT_EQ(FailureOf(&DecryptByteArray, Array({5}), output), "DecryptByteArray: LoadKeys failed");
  KeySet keys;
  // 0x0C lacks the 0x10 bit that allows generation, so this failure proves that the two calls
  // above left no keys behind.
  EXPECT_EQ(LoadKeys(nullptr, &keys, 0x0C), kCryptoFailed);

  ASSERT_EQ(LoadKeys(nullptr, &keys, 0x1C), kCryptoOk);
  CByteArray sealed;
  EncryptByteArray(Array({'v'}), sealed, false);
  CByteArray damaged = sealed;
  *damaged.ElementAt(40) ^= 0x01;
  EXPECT_EQ(FailureOf(&DecryptByteArray, damaged, output),
            "DecryptByteArray: DecryptWithPrivKey failed");
  EXPECT_EQ(output, Array({1, 2, 3}));

  // The alternate store has keys of its own.
  EXPECT_EQ(FailureOf(&DecryptByteArray, sealed, output, true),
            "DecryptByteArray: LoadKeys failed");
  // Once the alternate store has a pair, the load succeeds and the failure moves on to the
  // decryption, since the value was sealed under the default store's pair.
  ASSERT_EQ(LoadKeys(kAlternateKeyStore, &keys, 0x1C), kCryptoOk);
  EXPECT_EQ(FailureOf(&DecryptByteArray, sealed, output, true),
            "DecryptByteArray: DecryptWithPrivKey failed");
  CByteArray other;
  EncryptByteArray(Array({'w'}), other, true);
  DecryptByteArray(other, output, true);
  EXPECT_EQ(output, Array({'w'}));

  // A damaged "rs" fails the load, even for encryption.
  std::vector<uint8_t> rs;
  platform::Registry machine(platform::RegistryHive::kLocalMachine);
  ASSERT_EQ(machine.GetBinary(KeyStorePath(nullptr), u"rs", &rs), platform::SystemError::kSuccess);
  rs[25] ^= 0x80;
  ASSERT_EQ(machine.SetBinary(KeyStorePath(nullptr), u"rs", rs), platform::SystemError::kSuccess);
  EXPECT_EQ(FailureOf(&EncryptByteArray, Array({5}), output), "EncryptByteArray: LoadKeys failed");
}

}  // namespace
