/*
 * Both splits run the same piece walker and differ only in the container their callback appends
 * to. A callback result other than kCommonOk stops the walk and goes back to the caller, with the
 * pieces added so far still in the output. Replacing is a split at the searched text followed by a
 * join with the new one.
 */
#include "common/text/split_join.h"

#include <string_view>

#include "common/text/result_code.h"
#include "platform/text/wide_chars.h"

namespace {

// Calls `piece` with each piece of `text` in order.
template <typename Piece>
int ForEachPiece(std::u16string_view text, const char16_t* separator, Piece piece) {
  const std::u16string_view split_at = separator == nullptr ? u"" : separator;
  // Searching for an empty text would match at `pos` with nothing to skip, and the loop would
  // never move on.
  if (separator != nullptr && split_at.empty()) return piece(text);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t match = 0;
    size_t skip = 0;
    if (separator == nullptr) {
      match = pos;
      while (match < text.size() && !platform::IsWideSpace(text[match])) ++match;
      skip = 1;
    } else {
      match = text.find(split_at, pos);
      skip = split_at.size();
    }
    // Covers both ways of finding no separator: find() gives npos, the white-space scan stops at
    // the end.
    if (match == std::u16string_view::npos || match >= text.size()) {
      return piece(text.substr(pos));
    }
    const int result = piece(text.substr(pos, match - pos));
    if (result != kCommonOk) return result;
    pos = match + skip;
  }
  // The text ended with a separator: one more, empty, piece.
  return pos != 0 ? piece(std::u16string_view()) : kCommonOk;
}

}  // namespace

int SplitWideString(const char16_t* text, const char16_t* separator, CWideStringList& out) {
  if (text == nullptr) return kCommonOk;
  return ForEachPiece(text, separator, [&out](std::u16string_view piece) {
    return out.AddTail(CWideString(piece));
  });
}

int SplitWideStringToArray(const char16_t* text, const char16_t* separator, CWideStringArray& out) {
  if (text == nullptr) return kCommonOk;
  return ForEachPiece(text, separator,
                      [&out](std::u16string_view piece) { return out.Add(CWideString(piece)); });
}

int JoinWideStrings(const CWideStringList& items, const char16_t* separator, CWideString& out) {
  const std::u16string_view between = separator == nullptr ? u"" : separator;
  std::u16string joined;
  bool first = true;
  for (const CWideString& item : items) {
    if (!first) joined += between;
    joined += item.View();
    first = false;
  }
  // `joined` is complete by now, so `out` may itself be one of the items.
  out.Empty();
  if (items.GetCount() == 0) return kCommonOk;
  out = CWideString(std::u16string_view(joined));
  // The constructor reports nothing, so a differing length is the sign of a failed allocation.
  return out.GetLength() == static_cast<int32_t>(joined.size()) ? kCommonOk : kCommonOutOfMemory;
}

int ReplaceWideString(const char16_t* what, const char16_t* with, CWideString& text) {
  if (what == nullptr || *what == 0) return kCommonOk;
  CWideStringList pieces;
  // The pieces are copies, so the join can overwrite `text`. Inserted text is not searched again:
  // "a" replaced by "aa" in "bab" gives "baab".
  const int result = SplitWideString(text.c_str(), what, pieces);
  if (result != kCommonOk) return result;
  return JoinWideStrings(pieces, with, text);
}
