/*
 * Reads and writes fixed-width integers through memcpy or single bytes, so pointers need no
 * alignment. Nothing checks bounds: the caller must supply the full width.
 */
#pragma once

#include <cstdint>
#include <cstring>

namespace zm {

// Byte order of stored fields. Native is little-endian on every target; big-endian fields are
// the key bytes and packed floats. 24-bit page numbers are little-endian.
inline uint16_t GetU16Native(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
inline uint32_t GetU32Native(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
inline void PutU16Native(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof(v)); }
inline void PutU32Native(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof(v)); }
inline uint16_t GetU16BE(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t GetU32BE(const uint8_t* p) {
  // Widening before the shift matters: a first byte of 0x80 or more shifted by 24 as a plain int
  // would reach the sign bit.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline void PutU16BE(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
// With the high byte first, comparing stored bytes in order ranks them like the unsigned numbers:
// 255 ends in 00 FF and sorts before 256, which ends in 01 00.
inline void PutU32BE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline uint64_t GetU64BE(const uint8_t* p) {
  return (uint64_t{GetU32BE(p)} << 32) | GetU32BE(p + 4);
}
inline void PutU64BE(uint8_t* p, uint64_t v) {
  PutU32BE(p, static_cast<uint32_t>(v >> 32));
  PutU32BE(p + 4, static_cast<uint32_t>(v));
}
inline uint16_t SwapU16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline uint32_t SwapU32(uint32_t v) { return __builtin_bswap32(v); }
inline uint32_t GetU24LE(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}
// The top 8 bits are dropped: 0x01234567 is stored as 67 45 23 and reads back as 0x234567.
inline void PutU24LE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

}  // namespace zm
