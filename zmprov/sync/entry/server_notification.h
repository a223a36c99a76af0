#pragma once

#include <cstdint>

namespace zm::sync {

// The source of the server-notification function, installed when synchronization is enabled:
// puts the request (`second`) to the synchronization server named by the stream parameters,
// with `third` as the second text, or the current database's remote id when it is null. At most
// `capacity` bytes of answer go to out; false when there is no answer. Under the engine lock.
bool AskServerNotification(const char* stream_parameters, const char* second, const char* third,
                           char* out, uint32_t capacity, uint32_t& length);

}  // namespace zm::sync
