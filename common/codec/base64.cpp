#include "common/codec/base64.h"

#include <cstdint>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "common/text/result_code.h"
#include "platform/text/base64.h"

namespace {

constexpr size_t kLineDigits = 72;
constexpr std::string_view kLineFeed = "\n";
constexpr int kDanglingDigit = -1;

int Encode(const CByteArray& source, CByteArray& destination, bool lines) {
  const platform::Base64Lines layout =
      lines ? platform::Base64Lines{kLineDigits, kLineFeed, true} : platform::Base64Lines{};
  const auto size = static_cast<size_t>(source.GetSize());
  const size_t encoded = platform::Base64EncodedSize(size, layout);
  const int64_t old_size = destination.GetSize();
  const int64_t new_size = old_size + static_cast<int64_t>(encoded);
  if (new_size > INT32_MAX) return kCommonOutOfMemory;
  if (encoded == 0) return kCommonOk;
  if (destination.SetSize(static_cast<int32_t>(new_size)) != kCommonOk) {
    return kCommonOutOfMemory;
  }
  platform::Base64EncodeInto(std::span(source.GetData(), size),
                             reinterpret_cast<char*>(destination.GetData() + old_size), layout);
  return kCommonOk;
}

// Growing the destination may move its bytes, so a source that is the destination is copied.
int EncodeSafely(const CByteArray& source, CByteArray& destination, bool lines) {
  if (&source != &destination) return Encode(source, destination, lines);
  const CByteArray copy(source);
  if (copy.GetSize() != source.GetSize()) return kCommonOutOfMemory;
  return Encode(copy, destination, lines);
}

}  // namespace

int Base64Encode(const CByteArray& source, CByteArray& destination) {
  return EncodeSafely(source, destination, false);
}

int Base64EncodeLines(const CByteArray& source, CByteArray& destination) {
  return EncodeSafely(source, destination, true);
}

int Base64Decode(const CByteArray& source, CByteArray& destination) {
  const std::string_view text(reinterpret_cast<const char*>(source.GetData()),
                              static_cast<size_t>(source.GetSize()));
  std::vector<uint8_t> bytes;
  bool complete = false;
  try {
    complete = platform::Base64Decode(text, platform::Base64Reading::kLenient, &bytes);
  } catch (const std::bad_alloc&) {
    return kCommonOutOfMemory;
  }
  CByteArray decoded(static_cast<int32_t>(bytes.size()), bytes.data());
  if (decoded.GetSize() != static_cast<int32_t>(bytes.size())) return kCommonOutOfMemory;
  destination = std::move(decoded);
  return complete ? kCommonOk : kDanglingDigit;
}
