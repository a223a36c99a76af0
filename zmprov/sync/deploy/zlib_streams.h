#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>

#include "zmprov/sync/deploy/chain_status.h"

namespace zm::sync {

inline constexpr size_t kZlibBufferSize = 4096;

// Inflates one zlib stream read from upstream. Data that ends before the zlib stream does is
// -960, as is any other inflation failure; after the end of the zlib stream reads give 0.
class ZMInflateIStream final : public ZmInStrmIface {
 public:
  ZMInflateIStream(ChainStatus& status, ZmInStrmIface& upstream);
  ~ZMInflateIStream() override;
  size_t Read(std::span<std::byte> out) override;
  // Ends the inflation and closes upstream.
  void Close() override;

 private:
  void Fail(int result);

  ChainStatus& status_;
  ZmInStrmIface& upstream_;
  std::array<std::byte, kZlibBufferSize> input_{};
  z_stream zlib_{};
  bool ready_ = false;
  bool end_ = false;
};

// Deflates everything written into one zlib stream (default level) and writes it downstream;
// Close finishes the zlib stream.
class ZMDeflateOStream final : public ZmOutStrmIface {
 public:
  ZMDeflateOStream(ChainStatus& status, ZmOutStrmIface& downstream);
  ~ZMDeflateOStream() override;
  void Write(std::span<const std::byte> data) override;
  // Finishes the zlib stream unless the chain failed, then closes downstream.
  void Close() override;

 private:
  bool Deflate(int flush);

  ChainStatus& status_;
  ZmOutStrmIface& downstream_;
  std::array<std::byte, kZlibBufferSize> output_{};
  z_stream zlib_{};
  bool ready_ = false;
};

}  // namespace zm::sync
