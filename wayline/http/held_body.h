#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wayline/support/body_reader.h"

namespace wayline {

// A request body whose start is held in memory, so that a small request can go out a second
// time after its kept connection turned out closed. A body that fits under the limit is held
// whole and can be read again from its start; a longer one is read on from its reader past what
// is held, once. Borrows the reader, which must outlive it.
class HeldBody {
 public:
  static constexpr size_t kDefaultLimit = size_t{64} * 1024;

  explicit HeldBody(BodyReader& body, size_t limit = kDefaultLimit) : body_(body), limit_(limit) {}

  // Reads the body up to the limit. 0, or the reader's negative result.
  int32_t Hold();
  // The whole body is held: it can be sent again.
  bool Whole() const { return whole_; }
  // Starts reading from the first byte again; only for a whole body.
  void Rewind() { offset_ = 0; }
  // Up to size bytes: what is held first, then what the reader gives. 0 at the end.
  int32_t Read(std::byte* buffer, int32_t size);

 private:
  BodyReader& body_;
  size_t limit_;
  std::vector<std::byte> held_;
  size_t offset_ = 0;
  bool whole_ = false;
};

}  // namespace wayline
