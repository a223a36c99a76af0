#pragma once

#include <optional>
#include <string>

namespace platform {

// The longest computer name, in characters.
inline constexpr size_t kMaxComputerNameLength = 15;

// This machine's short host name (up to the first '.'), cut to kMaxComputerNameLength
// characters, as the system gives it (case unchanged); nothing when it cannot be read.
std::optional<std::u16string> ComputerName();

}  // namespace platform
