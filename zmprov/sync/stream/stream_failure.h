#pragma once

#include "zmprov/sync/stream/stream_error.h"

namespace zm::sync {

// The longest parameter text that a stream failure carries in its SQLCODE.
inline constexpr size_t kStreamFailureTextLength = 79;

// Raises a stream failure on the current engine operation: SQLCODE -1305 with the stream code,
// its texts joined and cut, and the system code; a cancel (218) is -299 instead. The engine
// lock must be held.
void RaiseStreamFailure(const StreamErrorInfo& error);

}  // namespace zm::sync
