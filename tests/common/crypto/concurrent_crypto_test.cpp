#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/crypto/crypto_bytes.h"
#include "common/crypto/crypto_status.h"
#include "common/crypto/hybrid_envelope.h"
#include "common/crypto/session_cipher.h"
#include "tests/common/crypto/crypto_test_keys.h"

namespace {

using crypto_test::SharedKeyPair;

// Each thread has its own ciphers, as each connection does; they share only the key blobs.
TEST(ConcurrentCrypto, ThreadsWithTheirOwnCiphersAgree) {
  const auto& pair = SharedKeyPair();
  constexpr int kThreads = 4;
  constexpr int kRounds = 20;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<uint8_t> data(150, static_cast<uint8_t>(t));
      for (int round = 0; round < kRounds; ++round) {
        data[0] = static_cast<uint8_t>(round);
        SessionCipher writer;
        SessionCipher reader;
        uint8_t* envelope = nullptr;
        int32_t envelope_length = 0;
        uint8_t* opened = nullptr;
        int32_t opened_length = 0;
        const bool ok = RsaHybridEncrypt(&writer, pair.public_blob.data(),
                                         static_cast<uint16_t>(pair.public_blob.size()),
                                         data.data(), static_cast<int32_t>(data.size()), &envelope,
                                         &envelope_length) == kCryptoOk &&
                        RsaHybridDecrypt(&reader, pair.private_blob.data(),
                                         static_cast<uint16_t>(pair.private_blob.size()), envelope,
                                         envelope_length, &opened, &opened_length) == kCryptoOk &&
                        std::vector<uint8_t>(opened, opened + opened_length) == data;
        // The session cipher alone runs without the crypto lock.
        std::vector<uint8_t> sealed(data.size());
        std::vector<uint8_t> back(data.size());
        SessionCipher cipher;
        SessionCipher decipher;
        const bool streamed =
            SetSessionCipherKey(&cipher, data.data(), 20, 0, nullptr) == kCryptoOk &&
            SetSessionCipherKey(&decipher, data.data(), 20, 0, nullptr) == kCryptoOk &&
            SessionCipherEncrypt(&cipher, data.data(), 150, sealed.data()) == kCryptoOk &&
            SessionCipherDecrypt(&decipher, sealed.data(), 150, back.data()) == kCryptoOk &&
            back == data;
        if (!ok || !streamed) ++failures;
        ReleaseCryptoBytes(envelope);
        ReleaseCryptoBytes(opened);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
