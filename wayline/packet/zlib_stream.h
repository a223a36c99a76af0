#pragma once

#include <cstdint>
#include <memory>

#include "wayline/packet/wm_packet.h"
#include "wayline/support/body_reader.h"

namespace wayline {

// A body reader that deflates (requests) or inflates (responses) the bytes of its source.
// The zlib state and a 2048-byte input buffer live as long as the stream; the source is
// released with it.
class WMZlibStream {
 public:
  enum class Direction { kDeflate, kInflate };

  // Null when zlib cannot be set up.
  static std::unique_ptr<WMZlibStream> Create(Direction direction, uint8_t compression_bits,
                                              BodyReader source);
  ~WMZlibStream();
  WMZlibStream(const WMZlibStream&) = delete;
  WMZlibStream& operator=(const WMZlibStream&) = delete;

  // Bytes produced (the buffer is filled unless the stream ends), 0 after the end, -9 for a
  // damaged or cut stream, or the source's own negative result.
  int32_t Read(uint8_t* buffer, int32_t size);

 private:
  struct State;
  explicit WMZlibStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace wayline
