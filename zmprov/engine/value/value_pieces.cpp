/*
 * Reads, skips through and truncates values piece by piece, with a PiecePosition that the caller
 * keeps between calls. Text pieces are cut from the converted text, while truncation and the end
 * of a piecewise write go to the installed long value access.
 */
#include <algorithm>
#include <cstring>

#include "zmprov/engine/collation/char_cell.h"
#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/value/value_error.h"
#include "zmprov/engine/value/value_ref.h"

namespace zm {

size_t ValueRef::GetTextPieceWide(char16_t* buffer, size_t capacity, bool terminate, bool& more,
                                  PiecePosition& position) const {
  const std::string text = NewText();
  // A position past the end yields an empty piece with `more` false.
  const size_t from = std::min<size_t>(position.byte_offset, text.size());
  size_t consumed = 0;
  const size_t units =
      DbToWideChars(buffer, capacity, reinterpret_cast<const uint8_t*>(text.data()) + from,
                    static_cast<uint32_t>(text.size() - from), terminate, &consumed);
  // An unknown offset stays unknown; adding to the marker would make it look like a counted one.
  if (position.char_offset != kUnknownOffset) {
    position.char_offset += static_cast<uint32_t>(units);
  }
  position.byte_offset += static_cast<uint32_t>(consumed);
  more = from + consumed < text.size();
  return units;
}

void ValueRef::AdvancePiece(uint64_t n, PiecePosition& position) const {
  if (position.char_offset == kUnknownOffset) {
    // Count the characters up to the position first.
    PiecePosition start;
    const std::string text = NewText();
    uint32_t chars = 0;
    // A position inside a character counts that character as a whole: byte offset 2 in a text of
    // one 3-byte character gives 1.
    for (size_t i = 0; i < position.byte_offset && i < text.size(); ++chars) {
      i += static_cast<size_t>(DbCharLength(reinterpret_cast<const uint8_t*>(text.data()) + i));
    }
    position.char_offset = chars;
  }
  SeekPiece(position.char_offset + n, true, position);
}

void ValueRef::TruncateLongAt(const PiecePosition& position) {
  LongValueAccess* access = CurrentLongValueAccess();
  if (!IsLong() || access == nullptr) {
    RaiseValueStatus(SqlCode::kConversionError);
    return;
  }
  access->Truncate(*this, position.byte_offset);
}

bool ValueRef::LongHasMoreAt(const PiecePosition& position) const {
  LongValueAccess* access = CurrentLongValueAccess();
  if (!IsLong() || access == nullptr) return false;
  return access->Length(*this) > position.byte_offset;
}

void ValueRef::FinishPieces(const PiecePosition& position) {
  LongValueAccess* access = CurrentLongValueAccess();
  (void)position;
  if (IsLong() && access != nullptr) access->Finish(*this);
}

// The text is cut at 65535 bytes, the most its 16-bit length can state.
std::string ValueRef::NewTextPrefixed() const {
  const std::string text = NewText();
  const auto length = static_cast<uint16_t>(std::min<size_t>(text.size(), UINT16_MAX));
  std::string out(kLengthPrefixSize, '\0');
  std::memcpy(out.data(), &length, sizeof(length));
  out.append(text, 0, length);
  return out;
}

// Returns the offset just after the first pattern character and leaves the cursor just before it.
// In "ab%" with % as such a character the result is 3 and the cursor stands at 2. Without one the
// result is the whole length.
size_t LikeFindMeta(CharCursor& cursor, char16_t quote) {
  CharCell cell;
  while (true) {
    const size_t before = cursor.Offset();
    if (!cursor.NextChar(cell)) break;
    if (cell.IsLikeMeta(quote)) {
      const size_t after = cursor.Offset();
      // The cursor has already read past the character, so it goes back to the start and skips
      // forward to the offset noted before the read.
      cursor.Rewind();
      cursor.SkipBytes(before);
      return after;
    }
  }
  return cursor.Length();
}

}  // namespace zm
