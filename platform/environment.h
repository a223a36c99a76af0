#pragma once

#include <optional>
#include <string>

namespace platform {

// The value of an environment variable, or nothing when it is not set. Read on every call, so
// that a test may change it.
std::optional<std::string> EnvironmentVariable(const char* name);

}  // namespace platform
