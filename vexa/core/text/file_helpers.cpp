#include "vexa/core/text/file_helpers.h"

#include <filesystem>

#include "platform/file/folder.h"
#include "platform/file/path_change.h"
#include "platform/file/path_status.h"
#include "vexa/core/text/native_path.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr size_t kGroup = 4;
constexpr char16_t kPad = u'=';

uint32_t Sextet(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return 0;
}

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
  std::vector<uint8_t> out;
  const size_t groups = text.size() / kGroup;
  for (size_t g = 0; g < groups; ++g) {
    const std::u16string_view q = text.substr(g * kGroup, kGroup);
    const uint32_t bits =
        Sextet(q[0]) << 18 | Sextet(q[1]) << 12 | Sextet(q[2]) << 6 | Sextet(q[3]);
    const bool last = g + 1 == groups;
    out.push_back(static_cast<uint8_t>(bits >> 16));
    if (last && q[2] == kPad) break;
    out.push_back(static_cast<uint8_t>(bits >> 8));
    if (last && q[3] == kPad) break;
    out.push_back(static_cast<uint8_t>(bits));
  }
  return out;
}

}  // namespace vo
