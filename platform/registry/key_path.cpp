#include "platform/registry/key_path.h"

#include "platform/text/wide_chars.h"

namespace platform::registry_internal {

void AppendFoldedName(std::u16string_view name, std::u16string* out) {
  const size_t start = out->size();
  out->append(name);
  for (size_t i = start; i < out->size(); ++i) (*out)[i] = ToLowerWide((*out)[i]);
}

std::u16string FoldName(std::u16string_view name) {
  std::u16string folded;
  AppendFoldedName(name, &folded);
  return folded;
}

void AppendFoldedKeyPath(std::u16string_view path, std::u16string* out) {
  bool first = true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(kKeySeparator, start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view part = path.substr(start, end - start);
    if (!part.empty()) {
      if (!first) out->push_back(kKeySeparator);
      AppendFoldedName(part, out);
      first = false;
    }
    start = end + 1;
  }
}

KeyPath ParseKeyPath(std::u16string_view path) {
  KeyPath result;
  AppendFoldedKeyPath(path, &result.folded);
  return result;
}

}  // namespace platform::registry_internal
