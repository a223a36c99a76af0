#pragma once

#include <cstdint>

#include "common/crypto/session_cipher.h"
#include "quorvane/wayline.h"

// The crypto provider table that the client hands the transport for one connection: twelve
// thin adapters over the primitives of common/crypto. The table is immutable once built and
// may be used by whichever thread drives the connection; a cipher or key record is used by one
// thread at a time. The transport releases the table with WLFree (free), the letter texts of
// slots 9 and 10 with free, and the bytes of slot 8 with slot 11.

// Results of the adapters besides the primitives' own codes, which pass through.
enum TransportCryptoResult : int32_t {
  kTransportCryptoOk = 0,
  kTransportCryptoWrongKind = -1,  // a cipher or key operation on a record of another kind
  kTransportCryptoNoMemory = -2,
  kTransportCryptoForeignKey = -4,  // freeing a key record of another kind (nothing is freed)
  kTransportCryptoBadRequest = -9,  // unknown direction or key kind, or a missing pointer
};

// The kind whose records have a working cipher, and the other key kind that is accepted.
inline constexpr int32_t kTransportCipherKind = WLCRYPTO_Kind;
inline constexpr int32_t kTransportLegacyKeyKind = 2;

// A cipher record (slot 1) and a key record (slot 6): a kind and a session cipher context.
struct TransportCryptoRecord {
  int32_t kind = 0;
  SessionCipher cipher;
};

// A new table into *table (cleared first), allocated with malloc; kTransportCryptoNoMemory when
// memory runs out.
int32_t TransportCryptoCallbacks(CryptoProviderTable** table);

// The start and end of the encryption primitives for one connection: there is nothing to do,
// and both succeed.
int32_t CryptoInit();
int32_t CryptoShutdown();

// The slots, in table order. `handle` is the transport's provider handle; none uses it.
int32_t CryptoRandomBytes(int32_t handle, uint8_t* buffer, int32_t length);
int32_t CryptoCipherCreate(int32_t handle, const uint8_t* key, int32_t key_length, void** cipher,
                           int32_t kind);
int32_t CryptoCipherFree(void* cipher);
int32_t CryptoCipherSetKey(int32_t handle, const uint8_t* key, int32_t key_length, void* cipher);
int32_t CryptoEncrypt(void* cipher, const uint8_t* input, int32_t length, uint8_t* output,
                      int32_t output_length);
int32_t CryptoDecrypt(void* cipher, const uint8_t* input, int32_t length, uint8_t* output,
                      int32_t output_length);
int32_t CryptoPublicKeyCreate(int32_t handle, void** key_object, int32_t kind);
int32_t CryptoPublicKeyFree(void* key_object);
int32_t CryptoPublicKeyEncrypt(int32_t handle, void* key_object, const uint8_t* public_key,
                               uint16_t public_key_length, const uint8_t* data, int32_t data_length,
                               uint8_t** output, int32_t* output_length);
// Direction 0: letter text to new bytes (an odd last letter is ignored; no letters give null
// and 0). Direction 1: bytes to new letter text with its terminator. Direction 2: the digest
// text of the bytes (the letters of 0x83 and their SHA-1, 42 letters). Results come from
// malloc. Any other direction: kTransportCryptoBadRequest.
int32_t CryptoConvert(int32_t handle, uint8_t** bytes, uint16_t* length, char16_t** text,
                      int32_t direction);
// For a text longer than `minimum` characters, its letters to bytes and those to digest text
// into *out_text (from malloc); otherwise nothing is stored. 0 or the first failing step's
// result.
int32_t CryptoFingerprint(int32_t handle, const char16_t* text, char16_t** out_text,
                          int32_t minimum);
int32_t CryptoFreeBytes(uint8_t* bytes);
