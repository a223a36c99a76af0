#pragma once

#include <cstdint>

namespace platform {

// The calling thread's kernel id, as trace lines and debugger output show it (32 bits).
uint32_t CurrentThreadId();

// Gives the calling thread a scheduling priority below normal, for background work such as a
// clean-up; failures are ignored.
void LowerCurrentThreadPriority();

}  // namespace platform
