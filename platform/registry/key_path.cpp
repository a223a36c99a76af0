#include "platform/registry/key_path.h"

#include "platform/text/wide_chars.h"

namespace platform::registry_internal {

std::u16string FoldName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = ToLowerWide(c);
  return folded;
}

KeyPath ParseKeyPath(std::u16string_view path) {
  KeyPath result;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(kKeySeparator, start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view part = path.substr(start, end - start);
    if (!part.empty()) {
      result.parent_folded = result.folded;
      if (!result.folded.empty()) result.folded.push_back(kKeySeparator);
      result.folded += FoldName(part);
      result.name.assign(part);
    }
    start = end + 1;
  }
  return result;
}

}  // namespace platform::registry_internal
