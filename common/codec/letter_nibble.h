#pragma once

#include <cstdint>

// The letter form of keys and fingerprints: each byte as two capital letters, "A" plus its high
// four bits, then "A" plus its low four bits (so only A to P occur).
enum LetterNibbleMode : int {
  kLettersToBytes = 0,      // *text in; *bytes and *count out
  kBytesToLetters = 1,      // *bytes and *count in; *text out
  kBytesToFingerprint = 2,  // *bytes and *count in; *text out: the letters of 0x83 + SHA-1
};

// Results: 0; -1 for another mode, a missing pointer, or letters for more bytes than a 16-bit
// count holds; kCommonOutOfMemory. Decoding makes (text length / 2) bytes, each (first letter
// - "A") x 16 + (second letter - "A") from the low bytes of the letters, kept to 8 bits; an
// odd last letter is ignored and an empty text gives no array (*bytes null, *count 0). Letters
// are not checked. Encoding makes 2 x count letters and a terminator. The caller releases the
// result with delete[].
int LetterNibbleCodec(uint8_t** bytes, uint16_t* count, char16_t** text, int mode);
