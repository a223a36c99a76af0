#include "vexa/core/text/file_helpers.h"

#include <filesystem>

#include "vexa/core/text/native_path.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr size_t kGroup = 4;
constexpr char16_t kPad = u'=';

constexpr std::u16string_view kAlphabet =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kSextetBits = 6;
constexpr int kByteBits = 8;

// A character outside the alphabet counts as 0.
uint32_t Sextet(char16_t c) {
  const size_t at = kAlphabet.find(c);
  return at == std::u16string_view::npos ? 0 : static_cast<uint32_t>(at);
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
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(NativePath(folder), error)) {
    std::error_code kind;
    if (!entry.is_regular_file(kind)) continue;
    const std::u16string name = WidePath(entry.path().filename().string());
    if (!MatchesWildcard(name, pattern)) continue;
    const auto perms = entry.status(kind).permissions();
    const auto read_write =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    if ((perms & read_write) != read_write) continue;
    std::error_code ignored;
    std::filesystem::remove(entry.path(), ignored);
  }
}

bool DeleteFileByName(std::u16string_view path) {
  std::error_code error;
  return std::filesystem::remove(NativePath(path), error) && !error;
}

std::vector<uint8_t> DecodeBase64Groups(std::u16string_view text) {
  std::vector<uint8_t> out;
  const size_t groups = text.size() / kGroup;
  for (size_t g = 0; g < groups; ++g) {
    const std::u16string_view q = text.substr(g * kGroup, kGroup);
    uint32_t bits = 0;
    for (const char16_t c : q) bits = bits << kSextetBits | Sextet(c);
    const bool last = g + 1 == groups;
    out.push_back(static_cast<uint8_t>(bits >> 2 * kByteBits));
    if (last && q[2] == kPad) break;
    out.push_back(static_cast<uint8_t>(bits >> kByteBits));
    if (last && q[3] == kPad) break;
    out.push_back(static_cast<uint8_t>(bits));
  }
  return out;
}

}  // namespace vo
