#pragma once

#include <cstdint>

#include "common/text/byte_array.h"

// Export and import of a machine's key set under a password:
//   0x85 | AES-CFB( SHA-1(body) | body )
// where the body is the four parts in the order of flags 1, 2, 4, 8, each a 32-bit big-endian
// length and its bytes, and the store cipher is keyed with the password's UTF-16LE bytes
// (no terminator), zero IV. Results are CryptoStatus codes.

// Loads every part of the store (making a scheme-3 pair when there is none) and writes its
// export into `out`. kCryptoMissing for a null password; LoadKeys' failure.
int ExportKeys(const char16_t* store, const char16_t* password, CByteArray& out);

// Writes the parts of an export into the store. Not the new format: ImportKeysWithPassword.
// kCryptoBadInput for a blob of 36 bytes or fewer, one without the 0x85 marker, a length that
// runs past the end, or an empty scheme-3 part (the store is then untouched);
// kCryptoWrongPassword for a wrong password or a damaged blob; then SaveKeys' result (so a
// blob with scheme-1 parts ends with kCryptoUnsupported after the scheme-3 parts were written).
int ImportKeys(const char16_t* store, const char16_t* password, const uint8_t* blob, int32_t length,
               bool new_format);

// The older password format belongs to scheme 1: kCryptoFailed for a missing password,
// kCryptoUnsupported otherwise; the store is never touched.
int ImportKeysWithPassword(const char16_t* store, const char16_t* password, const uint8_t* blob,
                           int32_t length);
