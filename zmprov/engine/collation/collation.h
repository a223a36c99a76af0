#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zmprov/engine/collation/collation_record.h"

namespace zm {

// Collation codes in utf8Mode: below kCodePageCodeLimit a code-page byte, else a code point
// plus kOutsideCodeOffset (from kSupplementaryCode on, beyond the basic plane).
inline constexpr uint32_t kCodePageCodeLimit = 256;
inline constexpr uint32_t kOutsideCodeOffset = 0x10000;
inline constexpr uint32_t kSupplementaryCode = 0x20000;

// A database's collation binding: its copy of the record and whether its UTF-8 text is decoded
// to code points before it is weighed (utf8Mode) or weighed byte by byte. A view.
struct Collation {
  const CollationRecord* record;
  bool utf8_mode;

  // Collation code of a code point in utf8Mode: ASCII itself, a code-page character its byte,
  // anything else code point + 0x10000.
  uint32_t CodeOf(uint32_t code_point) const;
  uint32_t CodePointOfCode(uint32_t code) const;
  // Weight of a code point in utf8Mode: characters outside the code page weigh code point + 256.
  uint32_t WeightOf(uint32_t code_point, bool case_sensitive) const;
  // The code-page byte of a code point, or -1 when the code page has none.
  int CodePageByte(uint32_t code_point) const;

  int Compare(std::span<const uint8_t> a, std::span<const uint8_t> b, bool case_sensitive) const;
  // Fills exactly key.size() bytes; the keys compare bytewise as the texts compare.
  void SortKey(std::span<const uint8_t> text, std::span<uint8_t> key, bool case_sensitive) const;
};

// The current database's collation binding and case setting.
Collation CurrentCollation();
bool CurrentCaseSensitive();

// Blank-padded comparisons under the current database: by its case setting, or ignoring case.
int CollationCompareData(const uint8_t* a, size_t a_length, const uint8_t* b, size_t b_length);
int CollationCompareNames(const uint8_t* a, size_t a_length, const uint8_t* b, size_t b_length);
// A NUL-terminated name against a counted one: equal byte lengths that compare equal, case ignored.
bool CollationNameEquals(const char* name, const uint8_t* counted, size_t counted_length);
void CollationSortKey(const uint8_t* text, size_t length, uint8_t* key, size_t width,
                      bool case_sensitive);

}  // namespace zm
