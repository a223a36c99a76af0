#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zmprov/engine/error/sql_code.h"

namespace zm::sync {

// What every member of one stream chain shares: the first failure in any member stops them
// all. Errors are raised in the current communication area, so chains run under the engine lock.
struct ChainStatus {
  bool failed = false;
  bool cancelled = false;
  // The file path, or "<input stream>", for the error parameters.
  std::string name;

  void Raise(SqlCode code);
  void RaiseText(SqlCode code, std::string_view text);
  void RaiseText2(SqlCode code, std::string_view first, std::string_view second);
  void RaiseNumberText(SqlCode code, int64_t number, std::string_view text);
};

// A stream a chain reads from. Read gives the bytes placed: 0 at the end or after a failure.
class ZmInStrmIface {
 public:
  virtual ~ZmInStrmIface() = default;
  virtual size_t Read(std::span<std::byte> out) = 0;
  virtual void Close() = 0;
};

// A stream a chain writes to.
class ZmOutStrmIface {
 public:
  virtual ~ZmOutStrmIface() = default;
  virtual void Write(std::span<const std::byte> data) = 0;
  virtual void Close() = 0;
};

// Reads pieces from input and writes them to output until a read gives 0 or the output's chain
// has failed (the output may report under a status of its own).
void StreamPump(ZmInStrmIface& input, ZmOutStrmIface& output, const ChainStatus& output_status,
                std::span<std::byte> buffer);

// Reads until out is full or the stream ends; the count read.
size_t ReadFull(ZmInStrmIface& input, std::span<std::byte> out);

}  // namespace zm::sync
