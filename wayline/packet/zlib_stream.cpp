#include "wayline/packet/zlib_stream.h"

#include <zlib.h>

#include <array>

namespace wayline {
namespace {

constexpr size_t kInputBufferSize = 2048;
// The library version the stream announces to zlib; only its major number is checked.
constexpr const char* kZlibVersionText = "1.2.3";
constexpr int kLevelFast = 3;
constexpr int kLevelBest = 9;

int LevelOf(uint8_t compression_bits) {
  switch (compression_bits) {
    case kCompressionFast:
      return kLevelFast;
    case kCompressionBest:
      return kLevelBest;
    default:
      return Z_DEFAULT_COMPRESSION;
  }
}

}  // namespace

struct WMZlibStream::State {
  Direction direction = Direction::kDeflate;
  BodyReader source;
  z_stream zlib{};
  bool initialised = false;
  bool source_ended = false;
  bool input_ever_given = false;
  bool finished = false;
  std::array<uint8_t, kInputBufferSize> input{};

  ~State() {
    if (!initialised) return;
    if (direction == Direction::kDeflate) {
      deflateEnd(&zlib);
    } else {
      inflateEnd(&zlib);
    }
  }

  int Step(int flush) {
    return direction == Direction::kDeflate ? deflate(&zlib, flush) : inflate(&zlib, flush);
  }
};

WMZlibStream::WMZlibStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
WMZlibStream::~WMZlibStream() = default;

std::unique_ptr<WMZlibStream> WMZlibStream::Create(Direction direction, uint8_t compression_bits,
                                                   BodyReader source) {
  auto state = std::make_unique<State>();
  state->direction = direction;
  state->source = std::move(source);
  state->source_ended = state->source.Empty();
  int result;
  if (direction == Direction::kDeflate) {
    result = deflateInit_(&state->zlib, Z_DEFAULT_COMPRESSION, kZlibVersionText,
                          static_cast<int>(sizeof(z_stream)));
    if (result == Z_OK) {
      state->initialised = true;
      result = deflateParams(&state->zlib, LevelOf(compression_bits), Z_DEFAULT_STRATEGY);
    }
  } else {
    result = inflateInit_(&state->zlib, kZlibVersionText, static_cast<int>(sizeof(z_stream)));
    state->initialised = result == Z_OK;
  }
  if (result != Z_OK) return nullptr;
  return std::unique_ptr<WMZlibStream>(new WMZlibStream(std::move(state)));
}

int32_t WMZlibStream::Read(uint8_t* buffer, int32_t size) {
  State& s = *state_;
  if (s.finished || size <= 0) return 0;
  // An inflating stream whose source gave no byte at all is an empty body, not a cut one.
  if (s.direction == Direction::kInflate && s.source_ended && !s.input_ever_given) {
    s.finished = true;
    return 0;
  }
  s.zlib.next_out = buffer;
  s.zlib.avail_out = static_cast<uInt>(size);
  while (s.zlib.avail_out > 0) {
    int result = Z_OK;
    if (s.source_ended) {
      const uInt room_before = s.zlib.avail_out;
      result = s.Step(Z_FINISH);
      // A finishing call that makes no progress means the stream was cut short.
      if (result == Z_BUF_ERROR && s.zlib.avail_out == room_before) return WLERR_Fail;
    } else {
      if (s.zlib.avail_in > 0 || s.input_ever_given) result = s.Step(Z_NO_FLUSH);
      if (s.zlib.avail_out > 0 && s.zlib.avail_in == 0) {
        const int32_t got = s.source.Read(s.input.data(), static_cast<int32_t>(s.input.size()));
        if (got < 0) return got;
        if (got == 0) {
          s.source_ended = true;
          if (s.direction == Direction::kInflate && !s.input_ever_given) {
            s.finished = true;
            break;
          }
        } else {
          s.zlib.next_in = s.input.data();
          s.zlib.avail_in = static_cast<uInt>(got);
          s.input_ever_given = true;
          result = Z_OK;
        }
      }
    }
    if (result == Z_STREAM_END) {
      s.finished = true;
      break;
    }
    if (result != Z_OK && result != Z_BUF_ERROR) return WLERR_Fail;
  }
  return size - static_cast<int32_t>(s.zlib.avail_out);
}

}  // namespace wayline
