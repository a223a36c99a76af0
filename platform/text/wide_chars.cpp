/*
 * Classifies, folds, measures, compares and searches UTF-16 units without a locale or an
 * allocation. Case mapping does ASCII by arithmetic, then looks at the one-way exceptions, then at
 * the table of runs, which serves both directions: a capital plus the delta of its run is the
 * small letter, a small letter minus it the capital. CompareWideNoCase folds through ToLowerWide,
 * so its order depends on the same table. Units are mapped one by one, so surrogates pass
 * unchanged.
 */
#include "platform/text/wide_chars.h"

#include <cstdint>

namespace platform {
namespace {

// A run of capital letters whose small letters lie `delta` code units away: every unit of
// first..last when the stride is 1, every second one when it is 2 (the alternating pairs).
struct CaseRun {
  char16_t first;
  char16_t last;
  // Signed, since some small letters lie below their capital: U+0178 with -121 gives U+00FF.
  int16_t delta;
  uint8_t stride;
};

constexpr uint8_t kEvery = 1;
constexpr uint8_t kPairs = 2;

// Mappings that hold both ways, ordered by capital letter.
constexpr CaseRun kCaseRuns[] = {
    {0x0041, 0x005A, 32, kEvery},   {0x00C0, 0x00D6, 32, kEvery},   {0x00D8, 0x00DE, 32, kEvery},
    {0x0100, 0x012E, 1, kPairs},    {0x0132, 0x0136, 1, kPairs},    {0x0139, 0x0147, 1, kPairs},
    {0x014A, 0x0176, 1, kPairs},    {0x0178, 0x0178, -121, kEvery}, {0x0179, 0x017D, 1, kPairs},
    {0x0181, 0x0181, 210, kEvery},  {0x0182, 0x0184, 1, kPairs},    {0x0186, 0x0186, 206, kEvery},
    {0x0187, 0x0187, 1, kEvery},    {0x0189, 0x018A, 205, kEvery},  {0x018B, 0x018B, 1, kEvery},
    {0x018E, 0x018E, 79, kEvery},   {0x018F, 0x018F, 202, kEvery},  {0x0190, 0x0190, 203, kEvery},
    {0x0191, 0x0191, 1, kEvery},    {0x0193, 0x0193, 205, kEvery},  {0x0194, 0x0194, 207, kEvery},
    {0x0196, 0x0196, 211, kEvery},  {0x0197, 0x0197, 209, kEvery},  {0x0198, 0x0198, 1, kEvery},
    {0x019C, 0x019C, 211, kEvery},  {0x019D, 0x019D, 213, kEvery},  {0x019F, 0x019F, 214, kEvery},
    {0x01A0, 0x01A4, 1, kPairs},    {0x01A7, 0x01A7, 1, kEvery},    {0x01A9, 0x01A9, 218, kEvery},
    {0x01AC, 0x01AC, 1, kEvery},    {0x01AE, 0x01AE, 218, kEvery},  {0x01AF, 0x01AF, 1, kEvery},
    {0x01B1, 0x01B2, 217, kEvery},  {0x01B3, 0x01B5, 1, kPairs},    {0x01B7, 0x01B7, 219, kEvery},
    {0x01B8, 0x01B8, 1, kEvery},    {0x01BC, 0x01BC, 1, kEvery},    {0x01C4, 0x01C4, 2, kEvery},
    {0x01C7, 0x01C7, 2, kEvery},    {0x01CA, 0x01CA, 2, kEvery},    {0x01CD, 0x01DB, 1, kPairs},
    {0x01DE, 0x01EE, 1, kPairs},    {0x01F1, 0x01F1, 2, kEvery},    {0x01F4, 0x01F4, 1, kEvery},
    {0x01F6, 0x01F6, -97, kEvery},  {0x01F7, 0x01F7, -56, kEvery},  {0x01F8, 0x021E, 1, kPairs},
    {0x0220, 0x0220, -130, kEvery}, {0x0222, 0x0232, 1, kPairs},    {0x0386, 0x0386, 38, kEvery},
    {0x0388, 0x038A, 37, kEvery},   {0x038C, 0x038C, 64, kEvery},   {0x038E, 0x038F, 63, kEvery},
    {0x0391, 0x03A1, 32, kEvery},   {0x03A3, 0x03AB, 32, kEvery},   {0x03D8, 0x03EE, 1, kPairs},
    {0x0400, 0x040F, 80, kEvery},   {0x0410, 0x042F, 32, kEvery},   {0x0460, 0x0480, 1, kPairs},
    {0x048A, 0x04BE, 1, kPairs},    {0x04C0, 0x04C0, 15, kEvery},   {0x04C1, 0x04CD, 1, kPairs},
    {0x04D0, 0x052E, 1, kPairs},    {0x0531, 0x0556, 48, kEvery},   {0x10A0, 0x10C5, 7264, kEvery},
    {0x1E00, 0x1E94, 1, kPairs},    {0x1EA0, 0x1EFE, 1, kPairs},    {0x1F08, 0x1F0F, -8, kEvery},
    {0x1F18, 0x1F1D, -8, kEvery},   {0x1F28, 0x1F2F, -8, kEvery},   {0x1F38, 0x1F3F, -8, kEvery},
    {0x1F48, 0x1F4D, -8, kEvery},   {0x1F59, 0x1F5F, -8, kPairs},   {0x1F68, 0x1F6F, -8, kEvery},
    {0x2160, 0x216F, 16, kEvery},   {0x24B6, 0x24CF, 26, kEvery},   {0x2C00, 0x2C2E, 48, kEvery},
    {0xA640, 0xA66C, 1, kPairs},    {0xA680, 0xA69A, 1, kPairs},    {0xA722, 0xA72E, 1, kPairs},
    {0xA732, 0xA76E, 1, kPairs},    {0xA779, 0xA77B, 1, kPairs},    {0xA77E, 0xA786, 1, kPairs},
    {0xFF21, 0xFF3A, 32, kEvery},
};

// Mappings that hold one way only: small letters without a capital of their own in the table
// above, and the capital whose small letter maps back elsewhere.
struct OneWay {
  char16_t from;
  char16_t to;
};
// These need rows of their own because the runs do not reach them: U+03C2 minus 32 is U+03A2,
// which is in no run, so the final sigma would stay as it is.
constexpr OneWay kUpperOnly[] = {
    {0x00B5, 0x039C},  // micro sign
    {0x0131, 0x0049},  // dotless i
    {0x017F, 0x0053},  // long s
    {0x03C2, 0x03A3},  // final sigma
};
// U+0130 falls between the run that ends at U+012E and the one that starts at U+0132.
constexpr OneWay kLowerOnly[] = {
    {0x0130, 0x0069},  // capital I with dot
};

// The stride test keeps the small letters inside a pair run from counting as capitals: from
// 0x0100, 0x0102 is 2 away and matches, 0x0103 is 3 away and does not. `c` is a signed 32-bit
// number because ToUpperWide can pass one below zero, which the first comparison turns away.
bool InRun(const CaseRun& run, int32_t c) {
  return c >= run.first && c <= run.last && (c - run.first) % run.stride == 0;
}

}  // namespace

bool IsWideSpace(char16_t c) {
  return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Bytes of 0x80 and up fail both tests whether char is signed or not.
bool IsNarrowSpace(char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

char16_t ToUpperWide(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  for (const OneWay& one : kUpperOnly) {
    if (one.from == c) return one.to;
  }
  for (const CaseRun& run : kCaseRuns) {
    // Small letters do not follow the order of the table, so there is no early stop as in
    // ToLowerWide. U+00FF passes over the earlier runs and matches at U+0178, since 255 + 121 =
    // 376.
    const int32_t capital = c - run.delta;
    if (InRun(run, capital)) return static_cast<char16_t>(capital);
  }
  return c;
}

char16_t ToLowerWide(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  for (const OneWay& one : kLowerOnly) {
    if (one.from == c) return one.to;
  }
  for (const CaseRun& run : kCaseRuns) {
    // The runs are ordered by capital, so no later one can hold `c`. A row added out of order
    // would make this stop too soon and hide letters.
    if (c < run.first) break;
    if (InRun(run, c)) return static_cast<char16_t>(c + run.delta);
  }
  return c;
}

size_t WideLength(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

int CompareWide(const char16_t* a, const char16_t* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  // When one text is the start of the other, its closing 0 makes it the smaller. Surrogates sort
  // before U+E000 to U+FFFF, which differs from code point order.
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

int CompareWideNoCase(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    // Folding to small letters puts "_" (0x5F) before "A", which counts as 0x61 here.
    const char16_t left = ToLowerWide(*a);
    const char16_t right = ToLowerWide(*b);
    if (left != right) return left < right ? -1 : 1;
    // Reached only with equal units, so a zero here means that both texts end together.
    if (left == 0) return 0;
  }
}

const char16_t* FindWide(const char16_t* text, const char16_t* pattern) {
  // Without this an empty text would skip the loop and give null for an empty pattern.
  if (*pattern == 0) return text;
  for (; *text != 0; ++text) {
    size_t i = 0;
    while (pattern[i] != 0 && text[i] == pattern[i]) ++i;
    // The inner scan cannot run past the end of `text`, since its closing zero differs from a
    // nonzero pattern unit.
    if (pattern[i] == 0) return text;
  }
  return nullptr;
}

}  // namespace platform
