#include "zmprov/sync/deploy/chain_status.h"

#include "zmprov/engine/error/error_state.h"

namespace zm::sync {

void ChainStatus::Raise(SqlCode code) {
  SetError(code);
  failed = true;
}

void ChainStatus::RaiseText(SqlCode code, std::string_view text) {
  SetErrorWithParams(code, "S", {ErrorParam(text)});
  failed = true;
}

void ChainStatus::RaiseText2(SqlCode code, std::string_view first, std::string_view second) {
  SetErrorWithParams(code, "SS", {ErrorParam(first), ErrorParam(second)});
  failed = true;
}

void ChainStatus::RaiseNumberText(SqlCode code, int64_t number, std::string_view text) {
  SetErrorWithParams(code, "dS", {ErrorParam(number), ErrorParam(text)});
  failed = true;
}

void StreamPump(ZmInStrmIface& input, ZmOutStrmIface& output, const ChainStatus& output_status,
                std::span<std::byte> buffer) {
  while (!output_status.failed) {
    const size_t n = input.Read(buffer);
    if (n == 0) return;
    output.Write(buffer.first(n));
  }
}

size_t ReadFull(ZmInStrmIface& input, std::span<std::byte> out) {
  size_t got = 0;
  while (got < out.size()) {
    const size_t n = input.Read(out.subspan(got));
    if (n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace zm::sync
