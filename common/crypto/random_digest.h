#pragma once

#include <cstdint>

// Random bytes and SHA-1, the two primitives that every other one builds on. Any thread may
// call them at any time: each thread uses objects of its own.

// Fills `length` bytes from the calling thread's random pool, seeded from the system
// (non-blocking seeding, 32-byte seed) at its first use, again after every 64 KiB it gave, and
// anew in a child process, which so never repeats its parent's bytes. kCryptoOk; kCryptoFailed when
// the generator fails or the buffer is null with a positive length. A length of 0 or less fills
// nothing.
int GenerateRandomBytes(uint8_t* buffer, int32_t length);

// The 20-byte SHA-1 of `length` bytes into `digest`. kCryptoOk; kCryptoFailed for a null
// digest, a negative length, or null data with a positive length.
int ComputeSha1(const uint8_t* data, int32_t length, uint8_t* digest);
