#pragma once

#include <string>
#include <string_view>

namespace platform {

// Signals a named event that another program of the machine created (a POSIX named semaphore:
// opened without creating it, then posted). False when no such event exists or the post fails;
// the event is never created here.
bool SignalNamedEvent(std::u16string_view name);

// The name of the user the process runs as; empty when it cannot be told.
std::u16string CurrentUserName();

}  // namespace platform
