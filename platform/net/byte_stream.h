#pragma once

#include <chrono>
#include <cstddef>
#include <span>

#include "platform/net/net_status.h"

namespace platform {

// A connected, ordered stream of bytes: a TCP socket or TLS on top of one. Used by one thread at a
// time; only its cancel signal may be raised from another.
class ByteStream {
 public:
  virtual ~ByteStream() = default;

  virtual NetStatus SendAll(std::span<const std::byte> data, std::chrono::milliseconds timeout) = 0;
  // At least one byte (received > 0) or kClosed at the end of the stream.
  virtual NetStatus ReceiveSome(std::span<std::byte> buffer, size_t& received,
                                std::chrono::milliseconds timeout) = 0;
  // False once the peer closed or sent something unasked.
  virtual bool LooksReusable() = 0;
  virtual void Close() = 0;
};

}  // namespace platform
