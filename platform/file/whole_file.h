#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The bytes of a small file (settings, keys, certificates), read at once; nothing when the file
// cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// At most the first `limit` bytes of a file, for readers that refuse a file beyond a size
// without holding all of it; nothing when the file cannot be opened or read.
std::optional<std::string> ReadFileStart(const std::filesystem::path& path, size_t limit);

}  // namespace platform
