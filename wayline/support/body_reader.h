#pragma once

#include <cstdint>

#include "quorvane/wayline.h"

namespace wayline {

// Owns a WLReadFunction and its state: reads through it and releases it exactly once, with the
// (state, NULL, -1) call, when asked or when destroyed. An empty reader gives 0 at once.
class BodyReader {
 public:
  BodyReader() = default;
  BodyReader(WLReadFunction function, void* state) : function_(function), state_(state) {}
  BodyReader(BodyReader&& other) noexcept { *this = static_cast<BodyReader&&>(other); }
  BodyReader& operator=(BodyReader&& other) noexcept {
    if (this != &other) {
      Release();
      function_ = other.function_;
      state_ = other.state_;
      other.function_ = nullptr;
      other.state_ = nullptr;
    }
    return *this;
  }
  BodyReader(const BodyReader&) = delete;
  BodyReader& operator=(const BodyReader&) = delete;
  ~BodyReader() { Release(); }

  bool Empty() const { return function_ == nullptr; }
  int32_t Read(void* buffer, int32_t size) {
    return function_ == nullptr ? 0 : function_(state_, buffer, size);
  }
  void Release() {
    if (function_ != nullptr) {
      const WLReadFunction function = function_;
      function_ = nullptr;
      function(state_, nullptr, kReleaseSize);
    }
    state_ = nullptr;
  }

  static constexpr int32_t kReleaseSize = -1;

 private:
  WLReadFunction function_ = nullptr;
  void* state_ = nullptr;
};

// Adapts an object with Read(buffer, size) and deletion to the WLReadFunction shape: the state
// is the object, and the release call deletes it.
template <typename Stream>
int32_t ReadThrough(void* state, void* buffer, int32_t size) {
  auto* stream = static_cast<Stream*>(state);
  if (stream == nullptr) return WLERR_Fail;
  if (buffer == nullptr) {
    if (size != BodyReader::kReleaseSize) return WLERR_BadArgument;
    delete stream;
    return 0;
  }
  return stream->Read(static_cast<uint8_t*>(buffer), size);
}

}  // namespace wayline
