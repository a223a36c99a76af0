#pragma once

#include <cstddef>
#include <cstdint>

// Checksums over byte runs. Both are reentrant; `bytes` may be null when `length` is 0.

// CRC-32 (the reflected polynomial 0xEDB88320 of zlib and Ethernet). UpdateCrc32 is the table
// step alone: it neither starts from all ones nor inverts, so a caller can chain runs.
uint32_t UpdateCrc32(const uint8_t* bytes, size_t length, uint32_t running);
// The CRC-32 of the bytes (start all ones, final inversion); "123456789" gives 0xCBF43926.
int ComputeCrc32(const uint8_t* bytes, size_t length, uint32_t* crc);

// CRC-64/WE: the ECMA-182 polynomial 0x42F0E1EBA9EA3693 taken most significant bit first,
// start all ones, final inversion; "123456789" gives 0x62EC59E3F1A4F00A. The 64-bit register is
// kept as two words, the low half in state[0] and the high half in state[1]: stored checksums
// of the configuration store are this pair.
inline constexpr size_t kCrc64Words = 2;
inline constexpr size_t kCrc64Low = 0;
inline constexpr size_t kCrc64High = 1;

// Runs the register in `state` over the bytes; returns 0.
int UpdateCrc64(const uint8_t* bytes, size_t length, uint32_t state[kCrc64Words]);
// The CRC-64 of the bytes into `state` (low word, high word); returns 0.
int ComputeCrc64(const uint8_t* bytes, size_t length, uint32_t state[kCrc64Words]);
