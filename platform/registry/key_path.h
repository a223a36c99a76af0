#pragma once

#include <string>
#include <string_view>

namespace platform::registry_internal {

// A key path in the form the hive file keeps: its parts case-folded and joined by "\".
struct KeyPath {
  std::u16string folded;  // the whole path; empty for the root
  bool IsRoot() const { return folded.empty(); }
};

inline constexpr char16_t kKeySeparator = u'\\';
// The code unit after the separator: folded paths below P sort in [P + "\", P + "]").
inline constexpr char16_t kAfterKeySeparator = u']';

// Names compare by this folding: the built-in lower-case table, code unit by code unit.
std::u16string FoldName(std::u16string_view name);
void AppendFoldedName(std::u16string_view name, std::u16string* out);

// KeyPath::folded of `path`, appended to `out`.
void AppendFoldedKeyPath(std::u16string_view path, std::u16string* out);

// Splits a caller's path at "\" and skips empty parts.
KeyPath ParseKeyPath(std::u16string_view path);

}  // namespace platform::registry_internal
