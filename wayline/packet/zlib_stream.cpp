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

std::unique_ptr<ZlibCodec> ZlibCodec::Create(ZlibDirection direction) {
  auto stream = std::make_unique<z_stream>();
  const int result =
      direction == ZlibDirection::kDeflate
          ? deflateInit_(stream.get(), Z_DEFAULT_COMPRESSION, kZlibVersionText,
                         static_cast<int>(sizeof(z_stream)))
          : inflateInit_(stream.get(), kZlibVersionText, static_cast<int>(sizeof(z_stream)));
  if (result != Z_OK) return nullptr;
  return std::unique_ptr<ZlibCodec>(new ZlibCodec(direction, std::move(stream)));
}

ZlibCodec::ZlibCodec(ZlibDirection direction, std::unique_ptr<z_stream> stream)
    : direction_(direction), stream_(std::move(stream)) {}

ZlibCodec::~ZlibCodec() {
  if (direction_ == ZlibDirection::kDeflate) {
    deflateEnd(stream_.get());
  } else {
    inflateEnd(stream_.get());
  }
}

bool ZlibCodec::Begin(uint8_t compression_bits) {
  // A body abandoned half-way may have left its buffers behind.
  stream_->next_in = nullptr;
  stream_->avail_in = 0;
  stream_->next_out = nullptr;
  stream_->avail_out = 0;
  if (direction_ == ZlibDirection::kInflate) return inflateReset(stream_.get()) == Z_OK;
  return deflateReset(stream_.get()) == Z_OK &&
         deflateParams(stream_.get(), LevelOf(compression_bits), Z_DEFAULT_STRATEGY) == Z_OK;
}

struct WMZlibStream::State {
  Direction direction = Direction::kDeflate;
  BodyReader source;
  std::unique_ptr<ZlibCodec> own_codec;
  ZlibCodec* codec = nullptr;
  bool source_ended = false;
  bool input_ever_given = false;
  bool finished = false;
  std::array<uint8_t, kInputBufferSize> input{};

  int Step(int flush) {
    z_stream* zlib = codec->Stream();
    return direction == Direction::kDeflate ? deflate(zlib, flush) : inflate(zlib, flush);
  }
};

WMZlibStream::WMZlibStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
WMZlibStream::~WMZlibStream() = default;

std::unique_ptr<WMZlibStream> WMZlibStream::Create(Direction direction, uint8_t compression_bits,
                                                   BodyReader source, ZlibCodec* codec) {
  auto state = std::make_unique<State>();
  state->direction = direction;
  state->source = std::move(source);
  state->source_ended = state->source.Empty();
  if (codec == nullptr || codec->Direction() != direction) {
    state->own_codec = ZlibCodec::Create(direction);
    codec = state->own_codec.get();
  }
  if (codec == nullptr || !codec->Begin(compression_bits)) return nullptr;
  state->codec = codec;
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
  z_stream& zlib = *s.codec->Stream();
  zlib.next_out = buffer;
  zlib.avail_out = static_cast<uInt>(size);
  while (zlib.avail_out > 0) {
    int result = Z_OK;
    if (s.source_ended) {
      const uInt room_before = zlib.avail_out;
      result = s.Step(Z_FINISH);
      // A finishing call that makes no progress means the stream was cut short.
      if (result == Z_BUF_ERROR && zlib.avail_out == room_before) return WLERR_Fail;
    } else {
      if (zlib.avail_in > 0 || s.input_ever_given) result = s.Step(Z_NO_FLUSH);
      if (zlib.avail_out > 0 && zlib.avail_in == 0) {
        const int32_t got = s.source.Read(s.input.data(), static_cast<int32_t>(s.input.size()));
        if (got < 0) return got;
        if (got == 0) {
          s.source_ended = true;
          if (s.direction == Direction::kInflate && !s.input_ever_given) {
            s.finished = true;
            break;
          }
        } else {
          zlib.next_in = s.input.data();
          zlib.avail_in = static_cast<uInt>(got);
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
  return size - static_cast<int32_t>(zlib.avail_out);
}

}  // namespace wayline
