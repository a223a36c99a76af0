// Feeds arbitrary bytes to the key store's readers of outside data: an envelope opened with a
// real private key, and an export blob imported into a store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/crypto/asym_context.h"
#include "common/crypto/crypto_bytes.h"
#include "common/crypto/key_store_crypt.h"
#include "common/crypto/rsa_key_pair.h"
#include "lumtrail/config/keys/key_export.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

constexpr int32_t kStoreContextType = 3;

struct KeyPair {
  AsymSystemContext* context = nullptr;
  uint8_t* public_blob = nullptr;
  uint16_t public_length = 0;
  uint8_t* private_blob = nullptr;
  uint16_t private_length = 0;
};

const KeyPair& Keys() {
  static const KeyPair pair = [] {
    // The store lives in a folder of its own for the whole run.
    static const qv_fuzz::ScratchFolder home("fuzz-key-store-");
    setenv("QUORVANE_HOME", home.path().c_str(), 1);
    KeyPair made;
    CreateAsymSystemContext(&made.context, kStoreContextType);
    GenerateRsaKeyPair(made.context, &made.public_blob, &made.public_length, &made.private_blob,
                       &made.private_length);
    return made;
  }();
  return pair;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const KeyPair& keys = Keys();
  uint8_t* plain = nullptr;
  int32_t plain_length = 0;
  DecryptWithPrivKey(keys.context, keys.private_blob, keys.private_length, data,
                     static_cast<int32_t>(size), &plain, &plain_length);
  ReleaseCryptoBytes(plain);
  ImportKeys(u"fuzz", u"pw", data, static_cast<int32_t>(size), size % 2 == 0);
  return 0;
}
