#include "platform/path.h"

#include <algorithm>
#include <string>

#include "platform/text/utf.h"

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

std::filesystem::path NativePath(std::u16string_view windows_path) {
  return NativePath(Utf16ToUtf8(windows_path));
}

}  // namespace platform
