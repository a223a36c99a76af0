#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/wide_string.h"

// Blob kinds by their first byte, and the letter text of blobs: two letters per byte, "A" plus
// the high nibble, then "A" plus the low nibble (LetterNibbleCodec). Fingerprint text is the
// letter text of 0x83 followed by the SHA-1 of a blob.

// 0 for none, 1 when the first byte is below 8 (scheme 1), 3 for 0x81 or 0x82, else 0.
int KeyBlobType(const uint8_t* blob, size_t length);
// 0 for none, 1 below 8, 3 for 0x80 or 0x87, else 0 (0x88 too: callers rely on it).
int CiphertextBlobType(const uint8_t* blob, size_t length);
// 0 for none, 3 when longer than 64 bytes and starting with 0x84, else 1.
int SignatureBlobType(const uint8_t* blob, size_t length);

// LetterNibbleCodec under the key store's name: mode 0 decodes *text into new bytes, mode 1
// encodes the bytes as letter text, mode 2 as fingerprint text; kCryptoFailed for another
// mode. Results are released with delete[].
int ConvertKeyText(uint8_t** bytes, uint16_t* length, char16_t** text, int mode);

// KeyBlobType of the decoded text (0 for an empty or null text).
int KeyTextType(const char16_t* text);
// When the text is longer than `length` characters, replaces it by the fingerprint text of its
// decoded bytes; otherwise leaves it.
void KeyTextToFingerprint(CWideString& text, int32_t length);

// kCryptoBadInput for an empty text; otherwise the status of encrypting the UTF-16 bytes of
// "Test" with its terminator (10 bytes) for the decoded public key with a new context.
int TestPublicKeyText(const char16_t* key_text);
// The letter text of the envelope of the plaintext's UTF-16 bytes with their terminator, for
// the decoded public key; the empty text when the encryption fails.
CWideString EncryptTextWithKeyText(const char16_t* plaintext, const char16_t* key_text);

// Letter text of bytes of any length (the codec's count is 16-bit, so it goes in pieces).
// None when memory runs out.
std::optional<std::u16string> LettersOf(std::span<const uint8_t> bytes);
// The bytes of letter text (an odd last letter is ignored); none when the text holds more
// than 65,535 bytes or memory runs out.
std::optional<std::vector<uint8_t>> BytesOfLetters(const char16_t* text);
// UTF-16LE bytes of the text, with its two-byte terminator when asked.
std::vector<uint8_t> Utf16LeBytes(std::u16string_view text, bool with_terminator);
