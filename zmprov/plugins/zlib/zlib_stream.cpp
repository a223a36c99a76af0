// Compression for the synchronization streams: one zlib stream each way, without preamble. Every
// Write is sync-flushed so that the peer can decode it at once; Read answers as soon as there is
// output.

#include <zlib.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "zmprov/sync/stream/client_sync_stream.h"

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using zm::sync::ClientSyncStream;
using zm::sync::ClientSyncStreamBase;
using zm::sync::StreamCode;
using zm::sync::StreamErrorInfo;

constexpr size_t kPiece = size_t{16} * 1024;

// Write compresses into out_ and passes it down; Read pulls compressed bytes into in_ and expands
// them into the caller's buffer. Both depend on the zlib states that Init sets up, which are valid
// only while started_ is true.
class ZlibStream final : public ClientSyncStreamBase {
 public:
  ZlibStream(ClientSyncStream* lower, StreamErrorInfo& error,
             const zm::sync::AllocatorCallbacks& callbacks)
      : ClientSyncStreamBase(lower, error, callbacks), in_(kPiece), out_(kPiece) {}
  ~ZlibStream() override { End(); }

  bool Init(zm::OptionList& parameters) override {
    // The zlib states come first, so that a failure here leaves the lower stream untouched; if the
    // lower one then fails, they are released again.
    if (!Start()) {
      error_.Set(StreamCode::kNoMemory);
      return false;
    }
    if (!lower_->Init(parameters)) {
      End();
      return false;
    }
    return true;
  }
  bool Fini() override {
    End();
    return lower_->Fini();
  }
  bool Connect() override {
    // Each conversation starts both streams afresh.
    if (started_) {
      // A reset keeps the allocated memory but drops the history, so the output can be decoded by
      // a peer that starts afresh. Compressed bytes left over from the previous conversation are
      // discarded through avail_in.
      deflateReset(&deflater_);
      inflateReset(&inflater_);
      corrupt_ = false;
      inflater_.avail_in = 0;
    }
    return lower_->Connect();
  }
  bool Disconnect() override { return lower_->Disconnect(); }

  int32_t Write(const uint8_t* data, int32_t n) override {
    if (error_.HasError()) return -1;
    if (n <= 0) return 0;
    deflater_.next_in = const_cast<Bytef*>(data);
    deflater_.avail_in = static_cast<uInt>(n);
    // A completely filled buffer may mean that more output is waiting, so the loop runs until a
    // round leaves space. If the output ended exactly at the 16384th byte, the extra round yields
    // nothing and deflate returns Z_BUF_ERROR; hence only Z_STREAM_ERROR counts as a failure and
    // an empty piece is not written.
    do {
      deflater_.next_out = out_.data();
      deflater_.avail_out = static_cast<uInt>(out_.size());
      if (deflate(&deflater_, Z_SYNC_FLUSH) == Z_STREAM_ERROR) {
        error_.Set(StreamCode::kFraming);
        return -1;
      }
      const auto produced = static_cast<int32_t>(out_.size() - deflater_.avail_out);
      if (produced > 0 && lower_->WriteAll(out_.data(), produced) != produced) return -1;
    } while (deflater_.avail_out == 0);
    return n;
  }

  int32_t Read(uint8_t* buffer, int32_t n) override {
    if (error_.HasError()) return -1;
    if (corrupt_) return Corrupt();
    if (n <= 0) return 0;
    for (;;) {
      // Input left from an earlier call is used up before the lower stream is asked again. If a
      // small buffer fills while avail_in is still 500, the next call resumes with those 500
      // bytes.
      if (inflater_.avail_in == 0) {
        const int32_t got = lower_->Read(in_.data(), static_cast<int32_t>(in_.size()));
        if (got <= 0) return got;
        inflater_.next_in = in_.data();
        inflater_.avail_in = static_cast<uInt>(got);
      }
      inflater_.next_out = buffer;
      inflater_.avail_out = static_cast<uInt>(n);
      const int result = inflate(&inflater_, Z_SYNC_FLUSH);
      const auto produced = static_cast<int32_t>(static_cast<uInt>(n) - inflater_.avail_out);
      // Z_BUF_ERROR only says that no progress was possible with the input at hand; the loop then
      // fetches more.
      if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END) {
        // What decoded before the bad bytes is delivered; the failure comes with the next read.
        corrupt_ = true;
        corrupt_text_ = inflater_.msg != nullptr ? inflater_.msg : zError(result);
        inflater_.avail_in = 0;
        if (produced > 0) return produced;
        return Corrupt();
      }
      if (produced > 0) return produced;
      // Write never finishes its own stream, so this needs a peer that ended its one. Bytes
      // decoded together with the end marker have been returned just above.
      if (result == Z_STREAM_END) {
        error_.SetNumber(StreamCode::kReceive, 0, 0);
        return 0;
      }
    }
  }

  // Nothing has to be flushed here, since each Write leaves no output behind in the deflater.
  bool Flush(bool final) override { return lower_->Flush(final); }
  bool SetOption(uint32_t layer_type, uint32_t option, uintptr_t value, uintptr_t extra) override {
    return lower_->SetOption(layer_type, option, value, extra);
  }
  uintptr_t GetOption(uint32_t layer_type, uint32_t option) override {
    return lower_->GetOption(layer_type, option);
  }
  bool EndExchangeStep() override { return lower_->EndExchangeStep(); }

 private:
  int32_t Corrupt() {
    error_.SetText(StreamCode::kFraming, 0, corrupt_text_);
    return -1;
  }
  // All or nothing: when the inflater cannot be set up the deflater is released, so started_ alone
  // tells whether both exist. The zeroed structures select zlib's default allocator.
  bool Start() {
    if (started_) return true;
    deflater_ = z_stream{};
    inflater_ = z_stream{};
    if (deflateInit(&deflater_, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
    if (inflateInit(&inflater_) != Z_OK) {
      deflateEnd(&deflater_);
      return false;
    }
    started_ = true;
    return true;
  }
  void End() {
    // Init, Fini and the destructor may each get here; the flag keeps the states from being
    // released twice.
    if (!started_) return;
    deflateEnd(&deflater_);
    inflateEnd(&inflater_);
    started_ = false;
  }

  // Must keep its contents and address between reads, because inflater_.next_in points into it.
  // out_ is needed only within one Write.
  std::vector<uint8_t> in_;
  std::vector<uint8_t> out_;
  z_stream deflater_{};
  z_stream inflater_{};
  bool started_ = false;
  bool corrupt_ = false;
  std::string corrupt_text_;
};

}  // namespace

QV_EXPORT ClientSyncStream* CreateZlibCompressionStream(
    ClientSyncStream* lower, StreamErrorInfo& error, const zm::sync::AllocatorCallbacks& callbacks,
    uintptr_t) {
  return new (std::nothrow) ZlibStream(lower, error, callbacks);
}
