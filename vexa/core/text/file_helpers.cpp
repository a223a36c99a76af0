#include "vexa/core/text/file_helpers.h"

#include <filesystem>
#include <string>

#include "platform/file/folder.h"
#include "platform/file/path_change.h"
#include "platform/file/path_status.h"
#include "platform/text/base64.h"
#include "vexa/core/text/native_path.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr size_t kGroup = 4;
constexpr char16_t kLastAscii = 0x7F;

}  // namespace

bool MatchesWildcard(std::u16string_view name, std::u16string_view pattern) {
  if (pattern == u"*.*" || pattern == u"*") return true;
  size_t n = 0;
  size_t p = 0;
  size_t star = std::u16string_view::npos;
  size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || LowerChar(pattern[p]) == LowerChar(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

void DeleteFilesMatching(std::u16string_view folder, std::u16string_view pattern) {
  const std::filesystem::path native = NativePath(folder);
  std::vector<std::string> names;
  platform::ListFolder(native, &names);
  for (const std::string& name : names) {
    if (!MatchesWildcard(WidePath(name), pattern)) continue;
    const std::filesystem::path path = native / name;
    const platform::PathStatus status = platform::StatusOf(path);
    if (status.kind != platform::PathKind::kFile) continue;
    // A file that its owner may not write stays, as a read-only file would.
    constexpr auto kReadWrite =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    if ((status.permissions & kReadWrite) != kReadWrite) continue;
    platform::RemovePath(path);
  }
}

bool DeleteFileByName(std::u16string_view path) {
  return platform::RemovePath(NativePath(path)) == platform::SystemError::kSuccess;
}

std::vector<uint8_t> DecodeBase64Groups(std::u16string_view text) {
  const std::u16string_view groups = text.substr(0, text.size() / kGroup * kGroup);
  std::string narrow;
  narrow.reserve(groups.size());
  for (const char16_t c : groups) {
    if (c > kLastAscii) return {};
    narrow.push_back(static_cast<char>(c));
  }
  std::vector<uint8_t> bytes;
  platform::Base64Decode(narrow, platform::Base64Reading::kStrict, &bytes);
  return bytes;
}

}  // namespace vo
