#include "platform/path.h"

#include <algorithm>
#include <string>

namespace platform {

namespace {
constexpr char kWindowsSeparator = '\\';
constexpr char kSeparator = '/';
}  // namespace

std::filesystem::path NativePath(std::string_view windows_path) {
  std::string text(windows_path);
  std::replace(text.begin(), text.end(), kWindowsSeparator, kSeparator);
  return std::filesystem::path(std::move(text));
}

}  // namespace platform
