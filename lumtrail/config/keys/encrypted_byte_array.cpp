#include "lumtrail/config/keys/encrypted_byte_array.h"

#include <stdexcept>

#include "common/crypto/asym_context.h"
#include "common/crypto/crypto_bytes.h"
#include "common/crypto/crypto_status.h"
#include "common/crypto/key_store_crypt.h"
#include "lumtrail/config/keys/key_set.h"
#include "lumtrail/config/keys/key_store.h"

namespace {

constexpr uint32_t kLoadFlags = kRsaKeyParts;

using Operation = int (*)(AsymSystemContext*, const uint8_t*, int32_t, const uint8_t*, int32_t,
                          uint8_t**, int32_t*);

struct Messages {
  const char* load;
  const char* create;
  const char* operate;
  const char* destroy;
};

constexpr Messages kEncryptMessages = {"EncryptByteArray: LoadKeys failed",
                                       "EncryptByteArray: CreateAsymSystemContext failed",
                                       "EncryptByteArray: EncryptWithPubKey failed",
                                       "EncryptByteArray: DestroyAsymSystemContext failed"};
constexpr Messages kDecryptMessages = {"DecryptByteArray: LoadKeys failed",
                                       "DecryptByteArray: CreateAsymSystemContext failed",
                                       "DecryptByteArray: DecryptWithPrivKey failed",
                                       "DecryptByteArray: DestroyAsymSystemContext failed"};

// Clears the loaded parts and releases the context on every path.
struct Loaded {
  KeySet keys;
  AsymSystemContext* context = nullptr;
  ~Loaded() {
    keys.Clear();
    if (context != nullptr) DestroyAsymSystemContext(context);
  }
};

void Run(const CByteArray& input, CByteArray& output, bool alternate_store, uint32_t part,
         Operation operation, const Messages& messages) {
  Loaded loaded;
  const char16_t* store = alternate_store ? kAlternateKeyStore : kDefaultKeyStore;
  if (LoadKeys(store, &loaded.keys, kLoadFlags) != kCryptoOk) {
    throw std::runtime_error(messages.load);
  }
  if (CreateAsymSystemContext(&loaded.context, kSchemeRsa) != kCryptoOk) {
    throw std::runtime_error(messages.create);
  }
  const auto key = loaded.keys.GetPart(part);
  uint8_t* result = nullptr;
  int32_t result_length = 0;
  if (operation(loaded.context, key.data(), static_cast<int32_t>(key.size()), input.GetData(),
                input.GetSize(), &result, &result_length) != kCryptoOk) {
    throw std::runtime_error(messages.operate);
  }
  CryptoBytes owned(result);
  AsymSystemContext* context = loaded.context;
  loaded.context = nullptr;
  if (DestroyAsymSystemContext(context) != kCryptoOk) throw std::runtime_error(messages.destroy);
  if (owned == nullptr) {
    output.RemoveAll();
    return;
  }
  output.Attach(owned.release(), result_length);
}

}  // namespace

void EncryptByteArray(const CByteArray& input, CByteArray& output, bool alternate_store) {
  Run(input, output, alternate_store, kRsaPublicPart, &EncryptWithPubKey, kEncryptMessages);
}

void DecryptByteArray(const CByteArray& input, CByteArray& output, bool alternate_store) {
  Run(input, output, alternate_store, kRsaPrivatePart, &DecryptWithPrivKey, kDecryptMessages);
}
