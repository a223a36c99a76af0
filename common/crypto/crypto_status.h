#pragma once

// Results of the cryptographic primitives and of the key store built on them. Every function
// returns one of these (or, where its header says so, a code that passes through from below);
// none of them throws.
enum CryptoStatus : int {
  kCryptoOk = 0,
  // A cryptographic operation failed (bad key, damaged ciphertext, generator failure), a
  // registry write failed, or a context of the wrong kind was given.
  kCryptoFailed = -1,
  // A bad argument or malformed input: a missing context or output pointer, a wrong marker
  // byte, truncated data, a stored key whose digest does not match.
  kCryptoBadInput = -4,
  // A required buffer or argument is missing or empty.
  kCryptoMissing = -5,
  // The key scheme or context type is not supported.
  kCryptoUnsupported = -19,
  kCryptoOutOfMemory = -500,
  // A wrong password or a damaged export (digest mismatch).
  kCryptoWrongPassword = -504,
};
