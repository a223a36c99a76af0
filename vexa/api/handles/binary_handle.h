#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vexa/client/call/server_binary.h"
#include "vexa/core/param/binary.h"

namespace vo {

// The handle of a binary: its value (local bytes, a local stream, or a stream that fetches what
// the server keeps) and the offset up to which the application has read it.
class VoBinaryHandle {
 public:
  CvoBinary& binary() { return binary_; }
  CvoServerBinary* server() const { return CvoServerBinary::Of(binary_); }

  bool IsMaterialized() const;
  int32_t Materialize();
  int32_t GetSize() const { return binary_.GetSize(); }
  int32_t CurrentOffset() const;
  void ReleaseCookie();
  std::u16string GetClientCookie() const;
  // The whole value from its start; the error recorded, or 0.
  int32_t GetData(std::vector<uint8_t>* out);
  // Up to `count` bytes from the current offset: the count delivered, or -1 on failure.
  int32_t Read(uint8_t* buffer, int32_t count);

 private:
  CvoBinary binary_;
  uint32_t offset_ = 0;  // of local bytes; a stream keeps its own position
};

}  // namespace vo
