/*
 * Builds joined or stripped texts in a std::u16string and hands them over at the end, either as a
 * new[] block from CopyOut or as a CWideString.
 */
#include "common/system/path_join.h"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <string>

#include "common/text/result_code.h"

namespace {

constexpr char16_t kPathSeparator = u'/';
constexpr char16_t kDash = u'-';

std::u16string_view ViewOf(const char16_t* text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// A `new[]` copy of the text with its terminator, or null.
char16_t* CopyOut(std::u16string_view text) {
  auto* copy = new (std::nothrow) char16_t[text.size() + 1];
  if (copy == nullptr) return nullptr;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = u'\0';
  return copy;
}

}  // namespace

char16_t* JoinPathSegments(const char16_t* first, const char16_t* second, const char16_t* third,
                           const char16_t* fourth, const char16_t* fifth) {
  std::u16string joined;
  // Tracks whether a segment was taken, not whether text exists: an empty segment still earns its
  // separator. Thus "" and "a" give "/a", while null and "a" give "a".
  bool any = false;
  for (const char16_t* segment : {first, second, third, fourth, fifth}) {
    if (segment == nullptr) continue;
    if (any) joined.push_back(kPathSeparator);
    joined.append(segment);
    any = true;
  }
  return CopyOut(joined);
}

char16_t* JoinWithChar(const char16_t* first, const char16_t* second, char16_t separator) {
  std::u16string joined(ViewOf(first));
  joined.push_back(separator);
  joined.append(ViewOf(second));
  return CopyOut(joined);
}

int RemoveDashes(const CWideString& text, CWideString& out) {
  std::u16string kept(text.View());
  kept.erase(std::remove(kept.begin(), kept.end(), kDash), kept.end());
  out = CWideString(std::u16string_view(kept));
  // The assignment returns no status here, so the length is compared with what was kept; a
  // mismatch is reported as memory running out.
  return out.GetLength() == static_cast<int32_t>(kept.size()) ? kCommonOk : kCommonOutOfMemory;
}
