#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The bytes of a small file (settings, keys, certificates), read at once; nothing when the file
// cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace platform
