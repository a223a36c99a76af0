#include "zmprov/sync/stream/stream_failure.h"

#include <array>

#include "zmprov/engine/error/error_state.h"

namespace zm::sync {

void RaiseStreamFailure(const StreamErrorInfo& error) {
  if (error.Code() == static_cast<uint16_t>(StreamCode::kCancelled)) {
    SetError(SqlCode::kInterrupted);
    return;
  }
  std::array<char, kStreamFailureTextLength + 1> texts{};
  error.FormatParameters(texts.data(), texts.size());
  SetErrorWithParams(SqlCode::kCommunicationsError, "usu",
                     {uint32_t{error.Code()}, texts.data(), error.SystemCode()});
}

}  // namespace zm::sync
