// Feeds arbitrary bytes to the base64 reader and checks what any input must give: a result of
// 0 or -1, no more bytes than the text can hold, and a round trip through both encoders.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/codec/base64.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameBytes(const CByteArray& a, const uint8_t* bytes, int32_t size) {
  return a.GetSize() == size && (size == 0 || std::memcmp(a.GetData(), bytes, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kLargestInput = 1 << 20;
  if (size > kLargestInput) return 0;
  const auto length = static_cast<int32_t>(size);
  const CByteArray input(length, data);

  CByteArray decoded;
  const int result = Base64Decode(input, decoded);
  Check(result == 0 || result == -1);
  Check(decoded.GetSize() <= length - length / 4);

  // What decodes, encodes back to a text that decodes to the same bytes.
  CByteArray text;
  Check(Base64Encode(decoded, text) == 0);
  CByteArray again;
  Check(Base64Decode(text, again) == 0);
  Check(again == decoded);

  // Any bytes survive both layouts.
  for (const bool lines : {false, true}) {
    CByteArray encoded;
    Check((lines ? Base64EncodeLines(input, encoded) : Base64Encode(input, encoded)) == 0);
    CByteArray back;
    Check(Base64Decode(encoded, back) == 0);
    Check(SameBytes(back, data, length));
  }
  return 0;
}
