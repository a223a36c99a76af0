/*
 * Passes data through zlib in pieces of a fixed-size buffer, so neither direction holds the whole
 * stream in memory. Reading refills the input buffer from upstream whenever inflate has used it
 * up; writing hands compressed output downstream as deflate produces it. Both classes act on a
 * shared ChainStatus: once it has failed, reads give 0 and writes do nothing. The end of the zlib
 * stream is written only on Close, so Close must follow the last write.
 */
#include "zmprov/sync/deploy/zlib_streams.h"

namespace zm::sync {
namespace {

// The stream's own message is null when zlib set none, as can happen when Read reports Z_BUF_ERROR
// itself without a failing inflate call; zError then supplies the generic text.
std::string_view ZlibMessage(const z_stream& stream, int result) {
  return stream.msg != nullptr ? stream.msg : zError(result);
}

Bytef* Raw(std::byte* p) { return reinterpret_cast<Bytef*>(p); }

}  // namespace

ZMInflateIStream::ZMInflateIStream(ChainStatus& status, ZmInStrmIface& upstream)
    : status_(status), upstream_(upstream) {
  if (inflateInit(&zlib_) != Z_OK) {
    status_.Raise(SqlCode::kOutOfMemory);
    return;
  }
  // Records that inflateInit succeeded. Close resets it so that the destructor does not call
  // inflateEnd a second time.
  ready_ = true;
}

ZMInflateIStream::~ZMInflateIStream() {
  if (ready_) inflateEnd(&zlib_);
}

void ZMInflateIStream::Fail(int result) {
  status_.RaiseText(SqlCode::kDecompressionFailed, ZlibMessage(zlib_, result));
}

size_t ZMInflateIStream::Read(std::span<std::byte> out) {
  if (status_.failed || !ready_ || end_ || out.empty()) return 0;
  zlib_.next_out = Raw(out.data());
  zlib_.avail_out = static_cast<uInt>(out.size());
  while (zlib_.avail_out > 0 && !status_.failed) {
    // Unused input is kept between calls: when out fills first, the next Read goes on from next_in
    // without asking upstream.
    if (zlib_.avail_in == 0) {
      const size_t n = upstream_.Read(input_);
      if (status_.failed) break;
      if (n == 0) {
        // The data ended inside the zlib stream.
        Fail(Z_BUF_ERROR);
        break;
      }
      zlib_.next_in = Raw(input_.data());
      zlib_.avail_in = static_cast<uInt>(n);
    }
    const int result = inflate(&zlib_, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      end_ = true;
      break;
    }
    if (result != Z_OK) {
      Fail(result);
      break;
    }
  }
  return out.size() - zlib_.avail_out;
}

void ZMInflateIStream::Close() {
  if (ready_) inflateEnd(&zlib_);
  ready_ = false;
  upstream_.Close();
}

ZMDeflateOStream::ZMDeflateOStream(ChainStatus& status, ZmOutStrmIface& downstream)
    : status_(status), downstream_(downstream) {
  if (deflateInit(&zlib_, Z_DEFAULT_COMPRESSION) != Z_OK) {
    status_.Raise(SqlCode::kOutOfMemory);
    return;
  }
  ready_ = true;
}

ZMDeflateOStream::~ZMDeflateOStream() {
  if (ready_) deflateEnd(&zlib_);
}

// Runs deflate until it has taken all input (or, finishing, until the end of the stream),
// writing each full output buffer downstream.
bool ZMDeflateOStream::Deflate(int flush) {
  for (;;) {
    zlib_.next_out = Raw(output_.data());
    zlib_.avail_out = static_cast<uInt>(output_.size());
    const int result = deflate(&zlib_, flush);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      status_.RaiseText(SqlCode::kCompressionFailed, ZlibMessage(zlib_, result));
      return false;
    }
    const size_t produced = output_.size() - zlib_.avail_out;
    if (produced > 0) downstream_.Write(std::span(output_).first(produced));
    if (status_.failed) return false;
    if (flush == Z_FINISH ? result == Z_STREAM_END : zlib_.avail_in == 0 && produced == 0) {
      return true;
    }
    // Room left in the output means deflate has nothing more to give for now. If it filled all
    // 4096 bytes exactly, another pass is needed; that one can produce 0 bytes with Z_BUF_ERROR,
    // which is why that code is no failure above.
    if (flush != Z_FINISH && zlib_.avail_in == 0 && zlib_.avail_out > 0) return true;
  }
}

void ZMDeflateOStream::Write(std::span<const std::byte> data) {
  if (status_.failed || !ready_ || data.empty()) return;
  zlib_.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(data.data()));
  zlib_.avail_in = static_cast<uInt>(data.size());
  Deflate(Z_NO_FLUSH);
}

void ZMDeflateOStream::Close() {
  if (ready_ && !status_.failed) {
    zlib_.next_in = nullptr;
    zlib_.avail_in = 0;
    Deflate(Z_FINISH);
  }
  if (ready_) deflateEnd(&zlib_);
  ready_ = false;
  downstream_.Close();
}

}  // namespace zm::sync
