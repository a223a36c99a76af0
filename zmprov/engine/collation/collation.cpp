/*
 * Compares texts and builds sort keys through the weight tables of a collation record, in one of
 * two modes. With utf8_mode set, text is decoded to code points, each weighed by its code-page
 * byte or, when the page lacks it, by its own value. Otherwise bytes are weighed directly and the
 * trail bytes of a multi-byte character count by raw value. Sort keys repeat the rules of the
 * comparison, blank padding included, so a change to one must be made in the other. The free
 * functions apply all this with the current database's settings.
 */
#include "zmprov/engine/collation/collation.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/collation/utf.h"
#include "zmprov/engine/value/database_settings.h"

namespace zm {
namespace {

constexpr uint8_t kBlank = ' ';
// Puts characters outside the code page above every table weight, since those are at most 255:
// even U+0080 would weigh 384.
constexpr uint32_t kOutsideWeightOffset = 256;
// Table weights 253 to 255 are written after this byte, so that none of them reads as a marker.
constexpr uint8_t kKeyEscapeByte = 253;
constexpr uint8_t kKeyBmpMarker = 254;
constexpr uint8_t kKeyWideMarker = 255;

int Sign(int v) { return (v > 0) - (v < 0); }

// Only a's lead byte decides how many trail bytes follow, and these compare by raw value, not by
// weight. A side that has run out supplies blanks, so "AB" equals "AB  ".
int CompareByteMode(const CollationRecord& r, const std::array<uint8_t, 256>& table,
                    std::span<const uint8_t> a, std::span<const uint8_t> b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() || j < b.size()) {
    const uint8_t ca = i < a.size() ? a[i] : kBlank;
    const uint8_t cb = j < b.size() ? b[j] : kBlank;
    if (table[ca] != table[cb]) return table[ca] < table[cb] ? -1 : 1;
    const int follow = i < a.size() ? (r.char_class[ca] & kClassFollowMask) : 0;
    if (i < a.size()) ++i;
    if (j < b.size()) ++j;
    for (int k = 0; k < follow; ++k) {
      // When b ends inside a multi-byte character of a, b sorts first; no blank is supplied here.
      if (j >= b.size()) return 1;
      const uint8_t fa = i < a.size() ? a[i] : kBlank;
      if (fa != b[j]) return fa < b[j] ? -1 : 1;
      if (i < a.size()) ++i;
      ++j;
    }
  }
  return 0;
}

// The next character's code point, or a blank past the end.
uint32_t NextCodePoint(std::span<const uint8_t> text, size_t& pos) {
  if (pos >= text.size()) return kBlank;
  uint32_t cp = 0;
  pos += static_cast<size_t>(Utf8DecodeLoose(text.data() + pos, text.size() - pos, cp));
  return cp;
}

}  // namespace

// The position found in code_points indexes the lower half of byte_map, so a match at index 5
// returns byte_map[5]. The cast to 16 bits loses nothing because larger code points have already
// returned -1.
int Collation::CodePageByte(uint32_t cp) const {
  if (cp < kAsciiLimit) return static_cast<int>(cp);
  if (cp >= kBmpLimit) return -1;
  const auto& points = record->code_points;
  const auto it = std::lower_bound(points.begin(), points.end(), static_cast<uint16_t>(cp));
  if (it == points.end() || *it != cp) return -1;
  return record->byte_map[static_cast<size_t>(it - points.begin())];
}

uint32_t Collation::CodeOf(uint32_t cp) const {
  const int byte = CodePageByte(cp);
  return byte >= 0 ? static_cast<uint32_t>(byte) : cp + kOutsideCodeOffset;
}

// Reverses CodeOf: 0x120AC gives U+20AC and 0x2F600 gives U+1F600. A code-page byte finds its
// index in code_points through the upper half of byte_map.
uint32_t Collation::CodePointOfCode(uint32_t code) const {
  if (code < kAsciiLimit) return code;
  if (code < kCodePageCodeLimit) return record->code_points[record->byte_map[code]];
  if (code < kSupplementaryCode) return code & 0xFFFF;
  return code - kOutsideCodeOffset;
}

uint32_t Collation::WeightOf(uint32_t cp, bool case_sensitive) const {
  const int byte = CodePageByte(cp);
  if (byte >= 0) return record->Weights(case_sensitive)[static_cast<size_t>(byte)];
  return cp + kOutsideWeightOffset;
}

int Collation::Compare(std::span<const uint8_t> a, std::span<const uint8_t> b,
                       bool case_sensitive) const {
  const auto& table = record->Weights(case_sensitive);
  if (!utf8_mode) return CompareByteMode(*record, table, a, b);
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() || j < b.size()) {
    // ASCII on both sides needs no decoding.
    if (i < a.size() && j < b.size() && a[i] < kAsciiLimit && b[j] < kAsciiLimit) {
      // For ASCII the table entry is the weight WeightOf would return, so both paths can mix
      // within one text.
      if (table[a[i]] != table[b[j]]) return table[a[i]] < table[b[j]] ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    const uint32_t wa = WeightOf(NextCodePoint(a, i), case_sensitive);
    const uint32_t wb = WeightOf(NextCodePoint(b, j), case_sensitive);
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  return 0;
}

void Collation::SortKey(std::span<const uint8_t> text, std::span<uint8_t> key,
                        bool case_sensitive) const {
  const auto& table = record->Weights(case_sensitive);
  size_t out = 0;
  // Bytes past the key's width are dropped, so the last character's entry may be cut.
  auto put = [&](uint8_t byte) {
    if (out < key.size()) key[out++] = byte;
  };
  size_t pos = 0;
  if (!utf8_mode) {
    const auto& classes = record->char_class;
    while (out < key.size() && pos < text.size()) {
      const uint8_t b = text[pos++];
      key[out++] = table[b];
      const int follow = classes[b] & kClassFollowMask;
      // Trail bytes go in raw, as CompareByteMode compares them, with blanks for those past the
      // end of the text.
      for (int k = 0; k < follow; ++k, ++pos) put(pos < text.size() ? text[pos] : kBlank);
    }
    // Past the text every byte is a blank; a blank of one byte fills the rest at once.
    if ((classes[kBlank] & kClassFollowMask) == 0) {
      std::fill(key.begin() + static_cast<std::ptrdiff_t>(out), key.end(), table[kBlank]);
      return;
    }
    // The blank itself is a lead byte here, so padding has to be written character by character.
    while (out < key.size()) {
      const uint8_t b = pos < text.size() ? text[pos] : kBlank;
      ++pos;
      put(table[b]);
      const int follow = record->char_class[b] & kClassFollowMask;
      for (int k = 0; k < follow; ++k, ++pos) put(pos < text.size() ? text[pos] : kBlank);
    }
    return;
  }
  // Each pass writes at least one byte, so the loop ends even when only padding blanks are left.
  while (out < key.size()) {
    const uint32_t cp = NextCodePoint(text, pos);
    const uint32_t w = WeightOf(cp, case_sensitive);
    // The first byte rises with the weight: 65 is written as 65, 254 as 253 254, U+20AC outside
    // the page as 254 32 172, and U+1F600 outside it as 255 1 246 0.
    if (w < kKeyEscapeByte) {
      put(static_cast<uint8_t>(w));
    } else if (w < kCodePageCodeLimit) {
      put(kKeyEscapeByte);
      put(static_cast<uint8_t>(w));
    } else if (cp < kBmpLimit) {
      put(kKeyBmpMarker);
      put(static_cast<uint8_t>(cp >> 8));
      put(static_cast<uint8_t>(cp & 0xFF));
    } else {
      put(kKeyWideMarker);
      put(static_cast<uint8_t>((cp >> 16) & 0xFF));
      put(static_cast<uint8_t>((cp >> 8) & 0xFF));
      put(static_cast<uint8_t>(cp & 0xFF));
    }
  }
}

// Holds the settings' record pointer, not a copy of the record.
Collation CurrentCollation() {
  const DatabaseSettings& s = CurrentDatabaseSettings();
  return Collation{s.collation, s.utf8_mode};
}

bool CurrentCaseSensitive() { return CurrentDatabaseSettings().case_sensitive; }

int CollationCompareData(const uint8_t* a, size_t a_length, const uint8_t* b, size_t b_length) {
  return Sign(CurrentCollation().Compare({a, a_length}, {b, b_length}, CurrentCaseSensitive()));
}

int CollationCompareNames(const uint8_t* a, size_t a_length, const uint8_t* b, size_t b_length) {
  return Sign(CurrentCollation().Compare({a, a_length}, {b, b_length}, false));
}

bool CollationNameEquals(const char* name, const uint8_t* counted, size_t counted_length) {
  const size_t length = std::strlen(name);
  // Without this test blank padding would make "ab" equal to "ab ".
  if (length != counted_length) return false;
  return CollationCompareNames(reinterpret_cast<const uint8_t*>(name), length, counted,
                               counted_length) == 0;
}

void CollationSortKey(const uint8_t* text, size_t length, uint8_t* key, size_t width,
                      bool case_sensitive) {
  // Null text gives zero bytes, while an empty text gives a key of blanks.
  if (text == nullptr) {
    std::memset(key, 0, width);
    return;
  }
  CurrentCollation().SortKey({text, length}, {key, width}, case_sensitive);
}

}  // namespace zm
