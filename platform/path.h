#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// Paths reach the libraries in the Windows form that stored settings and callers use ("\"
// between the parts). Every "\" becomes "/"; nothing else changes, so a relative path stays
// relative and "\..\x" (relative to a program folder by its leading separator) keeps its shape.
// The text is UTF-8, or UTF-16 (a lone surrogate becomes U+FFFD).
std::filesystem::path NativePath(std::string_view windows_path);
std::filesystem::path NativePath(std::u16string_view windows_path);

}  // namespace platform
