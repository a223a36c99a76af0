/*
 * Converts bytes to and from Base64 and to lower-case hexadecimal text. The Base64 functions rest
 * on the platform library and add the size checks and the -1 result; the hexadecimal ones share
 * one digit table, check no output size and rely on the caller for room.
 */
#include "zmprov/engine/digest/encoding.h"

#include <algorithm>
#include <climits>
#include <span>
#include <string_view>
#include <vector>

#include "platform/text/base64.h"

namespace zm {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr size_t kGroupChars = 4;
constexpr size_t kGroupBytes = 3;
constexpr std::string_view kLineEnd = "\r\n";

// The size is checked before the first byte is copied, so a result that does not fit leaves out
// untouched. The INT32_MAX limit keeps the returned count from turning negative.
int32_t CopyOut(const std::vector<uint8_t>& bytes, uint8_t* out, size_t out_size) {
  if (bytes.size() > out_size || bytes.size() > INT32_MAX) return -1;
  std::copy(bytes.begin(), bytes.end(), out);
  return static_cast<int32_t>(bytes.size());
}

}  // namespace

int32_t Base64EncodeGroup(char* out, const uint8_t* in, size_t n) {
  if (n < 1 || n > kGroupBytes) return -1;
  platform::Base64EncodeInto(std::span(in, n), out);
  return kGroupChars;
}

int32_t Base64Encode(char* out, size_t out_size, const uint8_t* in, size_t n, size_t line_length) {
  if (n == 0) return 0;
  if (line_length % kGroupChars != 0) return -1;
  // A line length above the output size turns the breaks off instead of failing: with 76 and a
  // 20-byte output the text is one run. A length of 0 also means no breaks.
  const bool breaks = line_length != 0 && line_length <= out_size;
  const platform::Base64Lines lines{breaks ? line_length : 0, kLineEnd, false};
  const size_t size = platform::Base64EncodedSize(n, lines);
  if (size > out_size || size > INT32_MAX) return -1;
  platform::Base64EncodeInto(std::span(in, n), out, lines);
  return static_cast<int32_t>(size);
}

int32_t Base64DecodeGroup(uint8_t* out, const char* in) {
  // Reads exactly four characters, so in needs no terminator.
  const std::string_view group(in, kGroupChars);
  // Line ends are passed over in a text, but inside one group they are foreign.
  if (group.find_first_of(kLineEnd) != std::string_view::npos) return -1;
  std::vector<uint8_t> bytes;
  if (!platform::Base64Decode(group, platform::Base64Reading::kStrict, &bytes)) return -1;
  return CopyOut(bytes, out, kGroupBytes);
}

int32_t Base64Decode(uint8_t* out, size_t out_size, const char* in, size_t n) {
  std::vector<uint8_t> bytes;
  if (!platform::Base64Decode(std::string_view(in, n), platform::Base64Reading::kStrict, &bytes)) {
    return -1;
  }
  return CopyOut(bytes, out, out_size);
}

// Fills digits from the right, so high digits beyond width are lost and short values get leading
// zeros: width 4 turns 0x1A2B3 into "a2b3". out needs width + 1 characters.
void HexText32(char* out, int width, uint32_t value) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = kHex[value & 0xF];
    value >>= 4;
  }
  // A negative width skips the loop and leaves an empty text.
  out[width < 0 ? 0 : width] = '\0';
}

// out needs 2 * n + 1 characters; n of 0 writes just the terminator.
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

// Bytes are printed in stored order with no swapping. out needs 37 characters.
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
