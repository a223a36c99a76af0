#pragma once

#include <cstdint>

// Encrypts a text for the server: the UTF-16LE bytes of `plain_text` (no terminator) go into
// a hybrid envelope for the server's public key, given as letter text, and the envelope comes
// back as letter text (2 letters per byte). When `output` is given and *length (characters)
// holds the text and its terminator, the text is copied with its terminator, *length becomes
// its length and the result is kCryptoOk; otherwise *length becomes the text's length, the
// buffer is untouched and the result is kServerStringBufferTooSmall. A failure of the
// encryption (an empty or malformed key text) returns the primitive's code. A null text is
// empty; a null length gives kCryptoMissing.
int EncryptStringForServer(const char16_t* public_key_text, const char16_t* plain_text,
                           char16_t* output, int32_t* length);

inline constexpr int kServerStringBufferTooSmall = -399;
