#include "wayline/http/held_body.h"

#include <algorithm>
#include <cstring>

namespace wayline {
namespace {

constexpr size_t kReadStep = 4096;

}  // namespace

int32_t HeldBody::Hold() {
  held_.clear();
  offset_ = 0;
  whole_ = false;
  // One byte past the limit tells a body of exactly the limit from a longer one.
  while (held_.size() <= limit_) {
    const size_t step = std::min(kReadStep, limit_ + 1 - held_.size());
    const size_t start = held_.size();
    held_.resize(start + step);
    const int32_t got = body_.Read(held_.data() + start, static_cast<int32_t>(step));
    if (got < 0) return got;
    held_.resize(start + static_cast<size_t>(got));
    if (got == 0) {
      whole_ = true;
      break;
    }
  }
  return 0;
}

int32_t HeldBody::Read(std::byte* buffer, int32_t size) {
  if (size <= 0) return 0;
  if (offset_ < held_.size()) {
    const size_t take = std::min(held_.size() - offset_, static_cast<size_t>(size));
    std::memcpy(buffer, held_.data() + offset_, take);
    offset_ += take;
    return static_cast<int32_t>(take);
  }
  return whole_ ? 0 : body_.Read(buffer, size);
}

}  // namespace wayline
