// Feeds arbitrary bytes to the HTTP answer reader as if a server had sent them, in pieces whose
// sizes the input also chooses, and reads the body in small buffers to its end or first error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/net/http_response_reader.h"

namespace {

class FuzzStream final : public platform::ByteStream {
 public:
  FuzzStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  platform::NetStatus SendAll(std::span<const std::byte>, std::chrono::milliseconds) override {
    return platform::NetStatus::kOk;
  }
  platform::NetStatus ReceiveSome(std::span<std::byte> buffer, size_t& received,
                                  std::chrono::milliseconds) override {
    received = 0;
    if (offset_ >= size_) return platform::NetStatus::kClosed;
    // The byte at the cut point picks the size of the next piece, so splits vary with the input.
    const size_t want = 1 + data_[offset_] % 61;
    const size_t take = std::min({want, buffer.size(), size_ - offset_});
    for (size_t i = 0; i < take; ++i) buffer[i] = static_cast<std::byte>(data_[offset_ + i]);
    offset_ += take;
    received = take;
    return platform::NetStatus::kOk;
  }
  bool LooksReusable() override { return false; }
  void Close() override {}

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeaderLimit = 4096;
  FuzzStream stream(data, size);
  platform::HttpResponseReader reader(kHeaderLimit);
  if (reader.ReadHeader(stream, std::chrono::milliseconds(0)) != platform::HttpError::kNone) {
    return 0;
  }
  std::byte buffer[7];
  for (;;) {
    size_t count = 0;
    if (reader.ReadBody(stream, buffer, count, std::chrono::milliseconds(0)) !=
        platform::HttpError::kNone) {
      break;
    }
    if (count == 0) break;
  }
  return 0;
}
