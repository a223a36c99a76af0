#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/system_error.h"

namespace platform {

// Starts a program as its own process, in a session of its own, with no arguments but its name,
// the caller's environment and folder, and none of the caller's descriptors beyond the standard
// three. The path is taken as it is: no search of PATH. Nothing waits for it.
SystemError StartDetachedProcess(const std::filesystem::path& program);

// The calling process's id.
uint32_t CurrentProcessId();

// Ends the process at once with the exit code, without running exit handlers.
[[noreturn]] void EndProcessNow(int exit_code);

}  // namespace platform
