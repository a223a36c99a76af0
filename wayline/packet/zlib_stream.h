#pragma once

#include <cstdint>
#include <memory>

#include "wayline/packet/wm_packet.h"
#include "wayline/support/body_reader.h"

struct z_stream_s;  // zlib's stream state

namespace wayline {

enum class ZlibDirection { kDeflate, kInflate };

// One zlib stream state, set up once and reset for every body, so that successive requests of
// a connection do not each set up and tear down zlib's tables.
class ZlibCodec {
 public:
  // Null when zlib cannot be set up.
  static std::unique_ptr<ZlibCodec> Create(ZlibDirection direction);
  ~ZlibCodec();
  ZlibCodec(const ZlibCodec&) = delete;
  ZlibCodec& operator=(const ZlibCodec&) = delete;

  ZlibDirection Direction() const { return direction_; }
  // Starts a new body at the level the compression bits stand for; false when zlib refuses.
  bool Begin(uint8_t compression_bits);
  ::z_stream_s* Stream() { return stream_.get(); }

 private:
  ZlibCodec(ZlibDirection direction, std::unique_ptr<::z_stream_s> stream);

  ZlibDirection direction_;
  std::unique_ptr<::z_stream_s> stream_;
};

// A body reader that deflates (requests) or inflates (responses) the bytes of its source,
// through a 2048-byte input buffer. The source is released with the stream.
class WMZlibStream {
 public:
  using Direction = ZlibDirection;

  // Runs over `codec`, which must outlive the stream, or over one of its own when null. Null
  // when zlib cannot be set up.
  static std::unique_ptr<WMZlibStream> Create(Direction direction, uint8_t compression_bits,
                                              BodyReader source, ZlibCodec* codec = nullptr);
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
