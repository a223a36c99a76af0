#pragma once

#include <cstdint>

#include "vexa/core/log/client_log.h"

namespace vo {

// Categories of the request store's log lines: errors go out at level 1, the trace at level 4.
inline constexpr uint32_t kStoreLogError = 16;
inline constexpr uint32_t kStoreLogTrace = 32768;

// The request store's lines, formatted by the client's wide printf (%s wide, %S narrow).
template <typename... Args>
void StoreLogTrace(const char16_t* format, Args... args) {
  VexaDbLog(kStoreLogTrace, format, args...);
}
template <typename... Args>
void StoreLogError(const char16_t* format, Args... args) {
  VexaDbLog(kStoreLogError, format, args...);
}
inline void StoreLog(const char16_t* text) { VexaDbLog(kStoreLogTrace, u"%s", text); }

}  // namespace vo
