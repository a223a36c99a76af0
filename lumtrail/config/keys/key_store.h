#pragma once

#include <cstdint>

#include "common/text/wide_string.h"
#include "lumtrail/config/keys/key_set.h"
#include "lumtrail/config/keys/key_store_registry.h"

// Loading and saving the machine's keys (key_store_registry.h says where they live). The
// functions take no lock of their own: the RSA work is serialised by the crypto lock, and
// concurrent writers of one store race at the level of single registry values. Results are
// CryptoStatus codes.

// Flags of LoadKeys and SaveKeys: the parts (the KeyPartFlag values), and these.
enum KeyStoreFlag : uint32_t {
  kGenerateRsaPair = 0x10,  // load: make a scheme-3 pair when both its values are missing
  kGenerateOldPair = 0x20,  // load: the same for scheme 1 (which never succeeds)
  kIgnoreOldResult = 0x40,
  kIgnoreRsaResult = 0x80,
};

// Reads a scheme's pair into the set (see the source for the order of reads). kCryptoOk when
// both asked-for values were read, or when both were missing, generation is allowed and a new
// pair was made (*generated is then set); otherwise kCryptoFailed with the pair cleared.
int LoadKeyPair(const KeyStoreKey& key, const char16_t* public_value, const char16_t* private_value,
                bool read_public, bool read_private, bool may_generate, int32_t scheme, KeySet* set,
                bool* generated);

// Clears the set and loads the flagged parts of the store (null: the default store), creating
// the store key when it is missing. A generated pair is saved at once; when that fails the set
// is cleared and the result is kCryptoFailed (kIgnoreRsaResult still gives kCryptoOk).
int LoadKeys(const char16_t* store, KeySet* set, uint32_t flags);
// Writes the flagged parts. Scheme-1 parts are never written: kCryptoUnsupported when one holds
// bytes. The scheme-3 result comes first when it is a failure.
int SaveKeys(const char16_t* store, const KeySet& set, uint32_t flags);

// Encodes a part as letter text into `text`, or decodes `text` into the part. kCryptoBadInput
// for an unknown flag; kCryptoMissing when encoding an empty part; the codec's code.
int KeySetPartText(KeySet* set, uint32_t flag, CWideString& text, bool encode);

// Encrypts with the set's public part of the scheme (1, 2 or 3; kCryptoBadInput otherwise;
// kCryptoMissing when that part is empty) and a new context of that scheme. The ciphertext is
// released with ReleaseCryptoBytes.
int EncryptWithKeySet(const KeySet& set, const uint8_t* plaintext, int32_t length,
                      uint8_t** ciphertext, int32_t* ciphertext_length, int32_t scheme);
// Decrypts with the private part of the ciphertext's scheme (CiphertextBlobType; 0 gives
// kCryptoFailed, as does an empty private part).
int DecryptWithKeySet(const KeySet& set, const uint8_t* ciphertext, int32_t length,
                      uint8_t** plaintext, int32_t* plaintext_length);
// The same with the private part loaded from the store; the loaded set is cleared afterwards.
int DecryptWithStoredKeys(const char16_t* store, const uint8_t* ciphertext, int32_t length,
                          uint8_t** plaintext, int32_t* plaintext_length);
