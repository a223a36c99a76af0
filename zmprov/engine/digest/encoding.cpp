#include "zmprov/engine/digest/encoding.h"

#include <array>

namespace zm {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHex[] = "0123456789abcdef";
constexpr char kPad = '=';
constexpr int kGroupChars = 4;
constexpr int kGroupBytes = 3;
constexpr int kSixBits = 6;
constexpr uint32_t kSixBitMask = 0x3F;
constexpr int kBadChar = -1;
constexpr int kPadChar = -2;
constexpr uint8_t kAsciiLimit = 0x80;

int DecodeChar(char c) {
  if (c == kPad) return kPadChar;
  const auto u = static_cast<unsigned char>(c);
  if (u >= kAsciiLimit) return kBadChar;
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return kBadChar;
}

}  // namespace

int32_t Base64EncodeGroup(char* out, const uint8_t* in, size_t n) {
  if (n < 1 || n > kGroupBytes) return -1;
  uint32_t v = 0;
  for (size_t i = 0; i < kGroupBytes; ++i) v = (v << 8) | (i < n ? in[i] : 0u);
  for (int i = 0; i < kGroupChars; ++i) {
    const bool padded = static_cast<size_t>(i) > n;
    out[i] = padded ? kPad : kAlphabet[(v >> (kSixBits * (3 - i))) & kSixBitMask];
  }
  return kGroupChars;
}

int32_t Base64Encode(char* out, size_t out_size, const uint8_t* in, size_t n, size_t line_length) {
  if (n == 0) return 0;
  if (line_length % kGroupChars != 0) return -1;
  const bool breaks = line_length != 0 && line_length <= out_size;
  size_t written = 0;
  size_t in_line = 0;
  for (size_t i = 0; i < n; i += kGroupBytes) {
    if (written + kGroupChars > out_size) return -1;
    Base64EncodeGroup(out + written, in + i, n - i < kGroupBytes ? n - i : kGroupBytes);
    written += kGroupChars;
    in_line += kGroupChars;
    if (breaks && in_line == line_length) {
      if (written + 2 > out_size) return -1;
      out[written++] = '\r';
      out[written++] = '\n';
      in_line = 0;
    }
  }
  return static_cast<int32_t>(written);
}

int32_t Base64DecodeGroup(uint8_t* out, const char* in) {
  std::array<int, kGroupChars> v{};
  for (int i = 0; i < kGroupChars; ++i) v[static_cast<size_t>(i)] = DecodeChar(in[i]);
  for (int x : v) {
    if (x == kBadChar) return -1;
  }
  if (v[0] == kPadChar || v[1] == kPadChar) return -1;
  int bytes = kGroupBytes;
  if (v[2] == kPadChar) {
    if (v[3] != kPadChar) return -1;
    bytes = 1;
  } else if (v[3] == kPadChar) {
    bytes = 2;
  }
  uint32_t bits = 0;
  for (int x : v) bits = (bits << kSixBits) | static_cast<uint32_t>(x < 0 ? 0 : x);
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * (2 - i)));
  return bytes;
}

int32_t Base64Decode(uint8_t* out, size_t out_size, const char* in, size_t n) {
  char group[kGroupChars];
  int filled = 0;
  size_t written = 0;
  bool ended = false;
  for (size_t i = 0; i < n; ++i) {
    if (in[i] == '\r' || in[i] == '\n') continue;
    if (ended) return -1;
    group[filled++] = in[i];
    if (filled < kGroupChars) continue;
    uint8_t bytes[kGroupBytes];
    const int32_t got = Base64DecodeGroup(bytes, group);
    if (got < 0 || written + static_cast<size_t>(got) > out_size) return -1;
    for (int k = 0; k < got; ++k) out[written++] = bytes[k];
    ended = got < kGroupBytes;
    filled = 0;
  }
  return filled == 0 ? static_cast<int32_t>(written) : -1;
}

void HexText32(char* out, int width, uint32_t value) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = kHex[value & 0xF];
    value >>= 4;
  }
  out[width < 0 ? 0 : width] = '\0';
}

void HexBytes(char* out, const uint8_t* in, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kHex[in[i] >> 4];
    out[2 * i + 1] = kHex[in[i] & 0xF];
  }
  out[2 * n] = '\0';
}

int HexBytes16(const uint8_t* in, char* out) {
  constexpr size_t kSize = 16;
  HexBytes(out, in, kSize);
  return 2 * kSize;
}

int UuidText(const uint8_t* uuid, char* out) {
  constexpr int kTextSize = 36;
  int o = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out[o++] = '-';
    out[o++] = kHex[uuid[i] >> 4];
    out[o++] = kHex[uuid[i] & 0xF];
  }
  out[o] = '\0';
  return kTextSize;
}

int StartSocketLibrary() { return 0; }

}  // namespace zm
