#pragma once

#include <cstdint>

namespace vo {

// The catalogue's code of a failure that no layer named.
inline constexpr int32_t kErrUnknownException = 1603;

// Records the exception being handled in the calling thread's error record, as the interface's
// failure: 1600 when memory ran out, 1603 for anything else. Only inside a catch block.
int32_t RecordCaughtException() noexcept;

// Runs the body of an exported function so that no exception leaves it: the function then
// returns the recorded code, or, when it returns no code, the given fallback.
template <typename Body>
int32_t GuardCode(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return RecordCaughtException();
  }
}

template <typename Result, typename Body>
Result GuardValue(Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    RecordCaughtException();
    return fallback;
  }
}

}  // namespace vo
