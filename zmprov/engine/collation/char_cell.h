#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "zmprov/engine/collation/collation.h"

namespace zm {

// One character of database text under a collation: in byte mode its 1-4 bytes (the length
// from the class of the lead byte), in utf8Mode its code point. A character cut off by the end
// of its text loads as '?'.
class CharCell {
 public:
  // Room for the bytes of any one character.
  static constexpr size_t kMaxEncodedBytes = 8;

  CharCell() = default;

  // Loads the character at the start of `text`; returns its byte length (0 at the end).
  size_t Load(const Collation& c, std::span<const uint8_t> text);
  void SetByte(const Collation& c, uint8_t byte);
  // Byte i of the character's encoded form (UTF-8 in utf8Mode); 0 past its end.
  uint8_t Byte(const Collation& c, size_t i) const;
  size_t Length(const Collation& c) const;
  int Compare(const Collation& c, const CharCell& other, bool case_sensitive) const;
  bool IsLetter(const Collation& c) const { return HasClass(c, kClassLetter); }
  bool IsDigit(const Collation& c) const { return HasClass(c, kClassDigit); }
  bool ClassHighBit(const Collation& c) const { return HasClass(c, kClassWhiteSpace); }
  bool HasClass(const Collation& c, uint8_t mask) const;
  bool IsLikeMeta(char16_t quote) const;
  // The neighbouring character in collation order (for LIKE prefix ranges); false when none.
  bool Previous(const Collation& c, bool case_sensitive);
  bool Next(const Collation& c, bool case_sensitive);
  void ToUpper(const Collation& c);
  void ToLower(const Collation& c);
  // utf8Mode: the collation code of the character and back.
  uint32_t ToCode(const Collation& c) const;
  void FromCode(const Collation& c, uint32_t code);
  // Appends the character's bytes to a text.
  void AppendTo(const Collation& c, std::string& out) const;
  uint32_t Raw() const { return value_; }

 private:
  // The character's bytes into out (room for any character); returns their count.
  size_t Encode(const Collation& c, uint8_t* out) const;
  // The code-page byte of a single-byte character (utf8Mode: of the code point), or -1.
  int SingleByte(const Collation& c) const;
  bool StepSingleByte(const Collation& c, bool case_sensitive, bool up, int from_weight);

  uint32_t value_ = 0;  // code point (utf8Mode) or bytes, first byte lowest
  uint8_t length_ = 0;  // byte length in byte mode
};

// A character-aware cursor over a byte range it does not own. Writes never pass its end.
class CharCursor {
 public:
  CharCursor() = default;
  CharCursor(const Collation& c, uint8_t* start, size_t length)
      : collation_(c), start_(start), length_(length) {}
  static CharCursor FromCounted(const Collation& c, uint8_t* counted);

  void Reset(uint8_t* start, size_t length);
  void CopyFrom(const CharCursor& other);
  void Rewind() { pos_ = 0; }
  bool NextChar(CharCell& cell);
  void BackUp(const CharCell& cell);
  void SkipBytes(size_t n) { pos_ = std::min(length_, pos_ + n); }
  size_t SkipChars(size_t n);
  // Skips white space; true when it stops before another character.
  bool SkipMarkedChars();
  size_t CharCount();
  size_t Length() const { return length_; }
  size_t Offset() const { return pos_; }
  size_t RemainingChars();
  bool CharAt(size_t n, CharCell& cell) const;
  size_t CopyRest(uint8_t* out, size_t capacity) const;
  size_t CopyBytes(uint8_t* out, size_t capacity, size_t n) const;
  size_t CopyChars(uint8_t* out, size_t capacity, size_t n) const;
  bool AppendChar(const CharCell& cell);
  bool AppendCString(const char* text);
  bool AppendBlanks(size_t n);
  // An integer in base 10 or 16 to the cursor's end: true only when the end follows a digit.
  bool ParseInt(int base, int64_t& value);

 private:
  Collation collation_{};
  uint8_t* start_ = nullptr;
  size_t pos_ = 0;
  size_t length_ = 0;
  size_t count_ = 0;
};

}  // namespace zm

namespace zm {

// Advances over a LIKE pattern to the next '%', '_', '[' or quote character (0: none), leaving
// the cursor in front of it; returns the byte offset just past it, or the pattern length.
size_t LikeFindMeta(CharCursor& cursor, char16_t quote);

}  // namespace zm
