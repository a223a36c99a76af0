#pragma once

#include <cstdint>

#include "vexa/client/call/request_options.h"
#include "vexa/core/param/binary.h"
#include "vexa/core/stream/kr_stream.h"
#include "vexa/core/stream/stream_wrapper.h"

namespace vo {

class CvoObject;

// The code AddParam takes for a 64-bit integer, which travels as code 13.
inline constexpr int32_t kCodeInt64AsInput = 19;

// A chunk source that the caller keeps: the parameter holds it without owning it.
class BorrowedStreamReader : public VoBinaryStreamReader {
 public:
  explicit BorrowedStreamReader(VoBinaryStreamReader* reader) : reader_(reader) {}
  int32_t Read(uint8_t* buffer, int32_t size) override {
    return reader_ != nullptr ? reader_->Read(buffer, size) : 0;
  }

 private:
  VoBinaryStreamReader* reader_;
};

// The body of one request, made as the transport pulls it: the header and names first, then
// each parameter written a step at a time, so that a parameter with a stream or chunk source of
// any size passes through a buffer of about the size the transport asks for.
class CvoSendStream {
 public:
  CvoSendStream(CvoObject* object, const CvoRequestOptions& options);

  CvoStreamWrapper* wrapper() { return &wrapper_; }
  // The next bytes of the body: the count, 0 at its end, -1 when a parameter could not be
  // written (its error is kept for the call).
  int32_t Read(uint8_t* buffer, int32_t n);
  int32_t GetSize() { return pending_.GetSize(); }

 private:
  bool Refill(int32_t needed);

  CvoObject* object_;
  CvoRequestOptions options_;
  int32_t next_index_ = 0;
  int32_t write_state_ = 0;
  KrMemoryFile pending_;
  CvoStreamWrapper wrapper_;
};

// The body reader handed to the transport; the state is a CvoSendStream, which (state, null,
// -1) deletes.
int32_t SendStreamReadCallback(void* state, void* buffer, int32_t size);

}  // namespace vo
