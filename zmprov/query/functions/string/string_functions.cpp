/*
 * Holds the bodies of the built-in string functions and enters them in the opcode-indexed table
 * passed to InstallStringBodies. A body reads its arguments from a BuiltinFrame, treats text as a
 * byte span, and leaves its answer in f.result; its return value says whether there is a value at
 * all. Character positions go through CharOffset under the current collation before a span is cut,
 * whereas SubstrBytes counts in bytes throughout. LocateIn and Replace share the search in
 * FindText, while Soundex and Difference share the packed code from SoundexCode.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/number/decimal.h"
#include "zmprov/query/functions/body_support.h"
#include "zmprov/query/functions/string/like_pattern.h"

namespace zm {
namespace {

using Bytes = std::span<const uint8_t>;
// Upper limit for Char, which narrows its argument to one byte; without the limit 256 would wrap
// to 0.
constexpr int32_t kMaxCharCode = 255;

// The byte offset after the first n characters (the whole text when it is shorter).
size_t CharOffset(const Collation& c, Bytes text, size_t n) {
  CharCursor cursor = ReadCursor(c, text);
  cursor.SkipChars(n);
  return cursor.Offset();
}

// Counts characters, so under a multi-byte collation the result can be less than text.size().
// Spans are cut in bytes, so a count must pass through CharOffset before it is used with first or
// subspan.
size_t CharCountOf(const Collation& c, Bytes text) {
  CharCursor cursor = ReadCursor(c, text);
  return cursor.CharCount();
}

// An empty span gives an empty text with kValue, which differs from kNoValue. Bodies call this
// with {} when the requested range selects nothing.
BodyResult CopyText(BuiltinFrame& f, Bytes text) {
  ResultText out(f.result, f.width);
  out.Append(text.data(), text.size());
  return BodyResult::kValue;
}

BodyResult Ascii(BuiltinFrame& f) {
  Bytes s = TextBytes(f.Arg(0));
  Collation c = CurrentCollation();
  // A byte code exists only for a one-byte first character. When that character takes two bytes,
  // CharOffset returns 2 and the function has no value, as it has for empty text.
  if (s.empty() || CharOffset(c, s, 1) != 1) return BodyResult::kNoValue;
  return SetSmall(f, s[0]);
}

BodyResult Char(BuiltinFrame& f) {
  int32_t n = f.Arg(0).GetInt();
  if (n < 0 || n > kMaxCharCode) return BodyResult::kNoValue;
  Collation c = CurrentCollation();
  CharCell cell;
  cell.SetByte(c, static_cast<uint8_t>(n));
  std::array<uint8_t, 4> bytes{};
  // The clamp keeps the copy loop inside the four-byte buffer.
  const size_t length = std::min(cell.Length(c), bytes.size());
  for (size_t i = 0; i < length; ++i) bytes[i] = cell.Byte(c, i);
  // The whole character or none of it.
  ResultText out(f.result, f.width);
  out.Append(bytes.data(), length);
  return BodyResult::kValue;
}

BodyResult CharLengthText(BuiltinFrame& f) {
  return SetInt(f, static_cast<int64_t>(CharCountOf(CurrentCollation(), TextBytes(f.Arg(0)))));
}
BodyResult CharLengthBinary(BuiltinFrame& f) { return SetInt(f, f.Arg(0).StoredLength()); }
BodyResult CharLengthLongText(BuiltinFrame& f) {
  // Passes true where ByteLength passes false for the same long text type: this one answers in
  // characters, the other in bytes.
  return SetInt(f, static_cast<int64_t>(f.Arg(0).GetTextLength(true)));
}
BodyResult CharLengthLongBinary(BuiltinFrame& f) {
  return SetInt(f, static_cast<int64_t>(f.Arg(0).GetBinaryLength()));
}

// Fixed-size types answer with a constant whatever the value is; variable ones ask the value. A
// type without a case of its own answers 0 rather than no value.
BodyResult ByteLength(BuiltinFrame& f) {
  const ValueRef& v = f.Arg(0);
  constexpr int kNumericExtra = 2;
  switch (v.Type()) {
    case SqlType::kSmallint:
    case SqlType::kUnsignedSmallint:
      return SetInt(f, 2);
    case SqlType::kInteger:
    case SqlType::kFloat:
    case SqlType::kDate:
    case SqlType::kUnsignedInt:
      return SetInt(f, 4);
    case SqlType::kNumeric:
      // The length follows the decimal's count: a count of 5 gives 7.
      return SetInt(f, v.GetDecimal().count + kNumericExtra);
    case SqlType::kDouble:
    case SqlType::kTimestamp:
    case SqlType::kTime:
    case SqlType::kBigint:
    case SqlType::kUnsignedBigint:
      return SetInt(f, 8);
    case SqlType::kVarchar:
    case SqlType::kBinary:
      return SetInt(f, v.StoredLength());
    case SqlType::kLongVarchar:
      return SetInt(f, static_cast<int64_t>(v.GetTextLength(false)));
    case SqlType::kLongBinary:
      return SetInt(f, static_cast<int64_t>(v.GetBinaryLength()));
    case SqlType::kGeometry:
      return SetInt(f, 25);
    case SqlType::kTinyint:
    case SqlType::kBit:
      return SetInt(f, 1);
    case SqlType::kTimestampTz:
      return SetInt(f, 10);
    case SqlType::kUniqueidentifier:
      return SetInt(f, 16);
    default:
      return SetInt(f, 0);
  }
}

BodyResult Left(BuiltinFrame& f) {
  Bytes s = TextBytes(f.Arg(0));
  int32_t n = f.Arg(1).GetInt();
  // Must come before the cast below: a negative n would turn into a huge size_t and select the
  // whole text instead of nothing.
  if (n <= 0) return CopyText(f, {});
  return CopyText(f, s.first(CharOffset(CurrentCollation(), s, static_cast<size_t>(n))));
}

BodyResult Right(BuiltinFrame& f) {
  Bytes s = TextBytes(f.Arg(0));
  int32_t n = f.Arg(1).GetInt();
  if (n < 1) return CopyText(f, {});
  Collation c = CurrentCollation();
  size_t count = CharCountOf(c, s);
  // Skips from the front, since the cursor helpers count forwards. With 5 characters and n = 2 the
  // skip is 3; when n covers the whole text the comparison avoids an unsigned underflow and the
  // skip is 0.
  size_t skip = count > static_cast<size_t>(n) ? count - static_cast<size_t>(n) : 0;
  return CopyText(f, s.subspan(CharOffset(c, s, skip)));
}

BodyResult SubstrText(BuiltinFrame& f) {
  Bytes s = TextBytes(f.Arg(0));
  // Held in 64 bits so that 1 - start below cannot overflow for the smallest 32-bit start.
  int64_t start = f.Arg(1).GetInt();
  int64_t length = f.Arg(2).GetInt();
  if (length == 0) return CopyText(f, {});
  if (length < 0) {
    // A negative length raises an error and still hands back an empty value, so the caller has to
    // look at the error state and not just at the result.
    SetErrorInt(SqlCode::kValueOutOfRange, length);
    return CopyText(f, {});
  }
  // Positions before the first character use up length without giving any text. Start -1 with
  // length 5 covers positions -1 to 3; two of them are used up, which leaves length 3 from start
  // 1.
  if (start < 1) {
    length -= 1 - start;
    start = 1;
    if (length <= 0) return CopyText(f, {});
  }
  Collation c = CurrentCollation();
  size_t from = CharOffset(c, s, static_cast<size_t>(start - 1));
  Bytes rest = s.subspan(from);
  return CopyText(f, rest.first(CharOffset(c, rest, static_cast<size_t>(length))));
}

// Byte substrings: negative starts count from the end, a negative length ends at the start.
BodyResult SubstrBytes(BuiltinFrame& f, bool text) {
  Bytes s = TextBytes(f.Arg(0));
  int64_t start = f.Arg(1).GetInt();
  int64_t length = f.Arg(2).GetInt();
  const int64_t size = static_cast<int64_t>(s.size());
  ResultText out(f.result, f.width, text);
  if (length == 0) return BodyResult::kValue;
  // Position 0 stands for the end the range grows from: the first byte for a positive length, the
  // last byte for a negative one.
  if (start == 0) start = length < 0 ? -1 : 1;
  int64_t first;  // 0-based
  if (start < 0) {
    first = size + start;
  } else {
    first = start - 1;
  }
  int64_t last;  // exclusive
  if (length < 0) {
    // With a negative length the byte at start is the last one taken. For size 10, start -1 and
    // length -3, first is 9, last becomes 10 and first moves to 7, so bytes 7 to 9 are returned.
    last = first + 1;
    first = last + length;
  } else {
    last = first + length;
  }
  if (first >= size || last <= 0) return BodyResult::kValue;
  // Clamping comes after both ends are known, so bytes cut off at the front are lost and not made
  // up at the back. Size 5, start -7, length 4 gives the range -2 to 2, of which bytes 0 and 1
  // remain.
  first = std::max<int64_t>(first, 0);
  last = std::min(last, size);
  if (first < last) {
    out.Append(s.data() + first, static_cast<size_t>(last - first));
  }
  return BodyResult::kValue;
}
BodyResult SubstrBinary(BuiltinFrame& f) { return SubstrBytes(f, false); }
BodyResult ByteSubstrText(BuiltinFrame& f) { return SubstrBytes(f, true); }

BodyResult InsertStr(BuiltinFrame& f) {
  int32_t n = f.Arg(0).GetInt();
  Bytes s = TextBytes(f.Arg(1));
  Bytes t = TextBytes(f.Arg(2));
  // n is the number of characters of s that stay in front of t: n = 2 with "abcd" and "X" gives
  // "abXcd". Zero or less inserts at the front, and an n past the end appends.
  size_t split = n <= 0 ? 0 : CharOffset(CurrentCollation(), s, static_cast<size_t>(n));
  ResultText out(f.result, f.width);
  out.Append(s.data(), split);
  out.Append(t.data(), t.size());
  out.Append(s.data() + split, s.size() - split);
  return BodyResult::kValue;
}

// Tests its arguments for null itself, because a null fourth argument is allowed and means delete
// without inserting. stuff("abcdef", 2, 3, "X") keeps one character, skips three and gives "aXef".
BodyResult Stuff(BuiltinFrame& f) {
  if (f.IsNull(0) || f.IsNull(1) || f.IsNull(2)) return BodyResult::kNoValue;
  Bytes s = TextBytes(f.Arg(0));
  int32_t start = f.Arg(1).GetInt();
  int32_t length = f.Arg(2).GetInt();
  if (start < 1 || length < 0 || static_cast<size_t>(start - 1) > s.size()) {
    return BodyResult::kNoValue;
  }
  Collation c = CurrentCollation();
  size_t head = CharOffset(c, s, static_cast<size_t>(start - 1));
  Bytes rest = s.subspan(head);
  // A length beyond the end deletes the whole remainder, because CharOffset stops at the end of
  // the text.
  size_t skip = CharOffset(c, rest, static_cast<size_t>(length));
  ResultText out(f.result, f.width);
  out.Append(s.data(), head);
  // The count is tested first, since the fourth argument may not be there to ask about.
  if (f.Count() > 3 && !f.IsNull(3)) {
    Bytes t = TextBytes(f.Arg(3));
    out.Append(t.data(), t.size());
  }
  out.Append(rest.data() + skip, rest.size() - skip);
  return BodyResult::kValue;
}

BodyResult Repeat(BuiltinFrame& f) {
  Bytes s = TextBytes(f.Arg(0));
  int32_t n = f.Arg(1).GetInt();
  ResultText out(f.result, f.width);
  // Without this test an empty text would go round the loop n times and add nothing.
  if (s.empty()) return BodyResult::kValue;
  for (int32_t i = 0; i < n; ++i) {
    // Stops at the first append that is refused, so a huge n does not keep looping over a full
    // result.
    if (!out.Append(s.data(), s.size())) break;
  }
  return BodyResult::kValue;
}

BodyResult Space(BuiltinFrame& f) {
  int32_t n = f.Arg(0).GetInt();
  ResultText out(f.result, f.width);
  // The cap at f.width has to precede the memset, which writes straight into the result's buffer.
  size_t count = n <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), f.width);
  std::memset(out.Data(), ' ', count);
  out.Append(out.Data(), count);
  return BodyResult::kValue;
}

// Character-by-character search of `t` in `s` from a byte offset; the byte offset found, or npos.
constexpr size_t kNotFound = static_cast<size_t>(-1);
// `from` must lie on a character boundary. The inner cursor reads s.first(limit), so a match has
// to end by `limit` and not merely begin before it. An empty `t` would match at once, which is why
// both callers deal with that case first. Comparing goes through the collation, so the matched
// stretch need not have the same byte length as `t`.
size_t FindText(const Collation& c, bool cs, Bytes s, size_t from, size_t limit, Bytes t) {
  CharCursor outer = ReadCursor(c, s);
  outer.SkipBytes(from);
  CharCell a;
  CharCell b;
  while (outer.Offset() < limit) {
    size_t candidate = outer.Offset();
    CharCursor text = ReadCursor(c, s.first(limit));
    text.SkipBytes(candidate);
    CharCursor pattern = ReadCursor(c, t);
    bool matched = true;
    while (pattern.NextChar(b)) {
      if (!text.NextChar(a) || a.Compare(c, b, cs) != 0) {
        matched = false;
        break;
      }
    }
    if (matched) return candidate;
    if (!outer.NextChar(a)) break;
  }
  return kNotFound;
}

// A positive start moves the beginning of the search and a negative one moves its end: with 10
// characters and start -3 the match must lie within the first 7. The answer is still counted from
// the beginning of s. An empty `t` answers 1 before s is looked at, even when s is empty.
BodyResult LocateIn(BuiltinFrame& f, Bytes s, Bytes t, int64_t start) {
  Collation c = CurrentCollation();
  if (t.empty()) return SetInt(f, 1);
  size_t count = CharCountOf(c, s);
  size_t from = 0;
  size_t limit = s.size();
  if (start >= 1) {
    if (static_cast<uint64_t>(start) > count) return SetInt(f, 0);
    from = CharOffset(c, s, static_cast<size_t>(start - 1));
  } else if (start < 0) {
    uint64_t cut = static_cast<uint64_t>(-start);
    if (cut >= count) return SetInt(f, 0);
    limit = CharOffset(c, s, count - cut);
  }
  size_t at = FindText(c, CurrentCaseSensitive(), s, from, limit, t);
  if (at == kNotFound) return SetInt(f, 0);
  return SetInt(f, static_cast<int64_t>(CharCountOf(c, s.first(at)) + 1));
}

BodyResult Locate(BuiltinFrame& f) {
  return LocateIn(f, TextBytes(f.Arg(0)), TextBytes(f.Arg(1)), f.Arg(2).GetInt());
}
// The arguments are swapped against Locate: the text sought comes first here, the text searched
// second.
BodyResult Charindex(BuiltinFrame& f) {
  return LocateIn(f, TextBytes(f.Arg(1)), TextBytes(f.Arg(0)), 0);
}

BodyResult Replace(BuiltinFrame& f) {
  Bytes s = TextBytes(f.Arg(0));
  Bytes from = TextBytes(f.Arg(1));
  Bytes to = TextBytes(f.Arg(2));
  Collation c = CurrentCollation();
  // An empty `from` must not reach the loop: it would match without moving `at` forward, and the
  // loop would never end.
  if (from.empty() || from.size() > s.size()) return CopyText(f, s);
  bool cs = CurrentCaseSensitive();
  ResultText out(f.result, f.width);
  size_t at = 0;
  while (at < s.size()) {
    size_t hit = FindText(c, cs, s, at, s.size(), from);
    if (hit == kNotFound) break;
    out.Append(s.data() + at, hit - at);
    out.Append(to.data(), to.size());
    // Steps over the match by its character count measured in s, since a match that ignores case
    // may differ from `from` in bytes. Going on behind the match also keeps inserted text from
    // being searched again, so replacing "a" by "aa" ends.
    at = hit + CharOffset(c, s.subspan(hit), CharCountOf(c, from));
  }
  out.Append(s.data() + at, s.size() - at);
  return BodyResult::kValue;
}

BodyResult String(BuiltinFrame& f) {
  bool any = false;
  ResultText out(f.result, f.width, f.result.Type() != SqlType::kBinary);
  for (size_t i = 0; i < f.Count(); ++i) {
    // Null arguments are skipped, not passed on; the result has no value only when all of them are
    // null.
    if (f.IsNull(i)) continue;
    any = true;
    const ValueRef& v = f.Arg(i);
    Bytes b = TextBytes(v);
    // An empty text may come with a null data pointer, so the type is asked as well; otherwise it
    // would fall into the conversion meant for numbers, dates and the like.
    if (b.data() != nullptr || v.Type() == SqlType::kVarchar || v.Type() == SqlType::kBinary) {
      out.Append(b.data(), b.size());
    } else {
      // Any other argument type as its text.
      std::array<char, kInlineValueSize * 2> text{};
      size_t n = v.GetText(text.data(), text.size(), false);
      out.Append(reinterpret_cast<const uint8_t*>(text.data()), n);
    }
  }
  return any ? BodyResult::kValue : BodyResult::kNoValue;
}

BodyResult MapCase(BuiltinFrame& f, bool upper) {
  Bytes s = TextBytes(f.Arg(0));
  Collation c = CurrentCollation();
  CharCursor cursor = ReadCursor(c, s);
  ResultText out(f.result, f.width);
  CharCell cell;
  std::array<uint8_t, 4> bytes{};
  while (cursor.NextChar(cell)) {
    if (upper) {
      cell.ToUpper(c);
    } else {
      cell.ToLower(c);
    }
    size_t n = std::min(cell.Length(c), bytes.size());
    for (size_t i = 0; i < n; ++i) bytes[i] = cell.Byte(c, i);
    // Appends one whole character at a time and stops when one is refused, because a case change
    // may alter a character's byte length.
    if (!out.Append(bytes.data(), n)) break;
  }
  return BodyResult::kValue;
}
BodyResult Lower(BuiltinFrame& f) { return MapCase(f, false); }
BodyResult Upper(BuiltinFrame& f) { return MapCase(f, true); }

// One forward pass notes where the first kept character begins and where the last one ends;
// characters with ClassHighBit set are those trimmed. For "  ab " that gives first = 2 and end =
// 4, so Ltrim returns bytes 2 to 5 and Rtrim bytes 0 to 4.
BodyResult Trim(BuiltinFrame& f, bool leading, bool trailing) {
  Bytes s = TextBytes(f.Arg(0));
  Collation c = CurrentCollation();
  CharCursor cursor = ReadCursor(c, s);
  CharCell cell;
  size_t first = s.size();
  size_t end = 0;
  bool seen = false;
  while (true) {
    size_t at = cursor.Offset();
    if (!cursor.NextChar(cell)) break;
    if (!cell.ClassHighBit(c)) {
      if (!seen) first = at;
      seen = true;
      end = cursor.Offset();
    }
  }
  if (!seen) {
    if (leading) return CopyText(f, {});
    return CopyText(f, {});
  }
  size_t from = leading ? first : 0;
  size_t to = trailing ? end : s.size();
  return CopyText(f, s.subspan(from, to - from));
}
BodyResult Ltrim(BuiltinFrame& f) { return Trim(f, true, false); }
BodyResult Rtrim(BuiltinFrame& f) { return Trim(f, false, true); }
BodyResult TrimBoth(BuiltinFrame& f) { return Trim(f, true, true); }

BodyResult Patindex(BuiltinFrame& f) {
  return SetInt(f, LikePatternIndex(CurrentCollation(), CurrentCaseSensitive(), TextBytes(f.Arg(0)),
                                    TextBytes(f.Arg(1))));
}

// The packed code: the first letter's ASCII code in bits 0-6, three digits of 3 bits above.
int SoundexDigit(int letter) {
  // Indexed by letter, so the caller must pass 'a' to 'z'. 'b' at index 1 gives 1, 'r' at index 17
  // gives 6, and vowels give 0.
  static constexpr char kDigits[] = "01230120022455012623010202";
  return kDigits[letter - 'a'] - '0';
}

// "Robert" starts with 'r' (114), then adds 1 << 7 for b, 6 << 10 for r and 3 << 13 for t, 30962
// in all. Text without a plain letter gives 0.
uint16_t SoundexCode(Bytes s) {
  Collation c = CurrentCollation();
  CharCursor cursor = ReadCursor(c, s);
  CharCell cell;
  constexpr int kFirstDigitShift = 7;
  constexpr int kDigitBits = 3;
  constexpr int kMaxDigits = 3;
  uint32_t code = 0;
  int previous = -1;
  int digits = 0;
  while (cursor.NextChar(cell) && digits < kMaxDigits) {
    if (cell.Length(c) != 1) continue;
    CharCell lower = cell;
    lower.ToLower(c);
    int ch = lower.Byte(c, 0);
    // Skipped characters leave `previous` alone, so equal digits on both sides of a hyphen still
    // count as one.
    if (ch < 'a' || ch > 'z') continue;
    int digit = SoundexDigit(ch);
    if (previous < 0) {
      code = static_cast<uint32_t>(ch);
      // The first letter's own digit is remembered though not stored, so a second letter with that
      // digit adds nothing.
      previous = digit;
      continue;
    }
    if (digit != 0 && digit != previous) {
      code |= static_cast<uint32_t>(digit) << (kFirstDigitShift + kDigitBits * digits);
      ++digits;
    }
    // Set for digit 0 too: a vowel between two letters of the same digit lets the second one count
    // again.
    previous = digit;
  }
  return static_cast<uint16_t>(code);
}

BodyResult Soundex(BuiltinFrame& f) {
  // A third digit of 4 or more sets bit 15, so the code needs all sixteen bits of the unsigned
  // type.
  f.result.Store<uint16_t>(SoundexCode(TextBytes(f.Arg(0))));
  return BodyResult::kValue;
}

BodyResult Difference(BuiltinFrame& f) {
  uint16_t a = SoundexCode(TextBytes(f.Arg(0)));
  uint16_t b = SoundexCode(TextBytes(f.Arg(1)));
  constexpr uint16_t kLetterMask = 0x7F;
  constexpr uint16_t kDigitMask = 7;
  int same = (a & kLetterMask) == (b & kLetterMask) ? 1 : 0;
  // The shifts 7, 10 and 13 are the three digit fields of SoundexCode and must change with its
  // layout. With the letter the result runs from 0 to 4; "Robert" and "Rupert" agree in all four.
  for (int shift = 7; shift <= 13; shift += 3) {
    if (((a >> shift) & kDigitMask) == ((b >> shift) & kDigitMask)) ++same;
  }
  return SetSmall(f, same);
}

// similar(): a weighted count of matching characters, as a percentage.
BodyResult Similar(BuiltinFrame& f) {
  Collation c = CurrentCollation();
  bool cs = CurrentCaseSensitive();
  Bytes s = TextBytes(f.Arg(0));
  Bytes t = TextBytes(f.Arg(1));
  size_t ns = CharCountOf(c, s);
  size_t nt = CharCountOf(c, t);
  // Also keeps the division at the end from dividing by zero.
  if (ns + nt == 0) return SetSmall(f, 100);
  CharCursor rs = ReadCursor(c, s);
  CharCursor rt = ReadCursor(c, t);
  auto at = [&](const CharCursor& rest, size_t k, CharCell& cell) { return rest.CharAt(k, cell); };
  auto matches = [&](size_t i, size_t j) {
    CharCell a;
    CharCell b;
    return at(rs, i, a) && at(rt, j, b) && a.Compare(c, b, cs) == 0;
  };
  int64_t w = 3;
  int64_t score = 0;
  size_t i = 0;
  size_t j = 0;
  // Accepts a pair only if the weight is 4, one side ends there, or the next characters match too,
  // so a lone chance match is passed over: "ab" and "ac" score 0. Accepting moves both cursors
  // past the pair, which drops the characters before it and restarts the search at offset 0.
  auto take = [&](size_t si, size_t tj, size_t rest_s, size_t rest_t) {
    if (!matches(si, tj)) return false;
    bool last_s = si + 1 == rest_s;
    bool last_t = tj + 1 == rest_t;
    if (!(w == 4 || last_s || last_t || matches(si + 1, tj + 1))) return false;
    CharCell a;
    // Must be read before the cursors move, because offsets are relative to them.
    at(rs, si, a);
    int64_t w2 = a.ClassHighBit(c) ? 3 : w;
    rs.SkipChars(si + 1);
    rt.SkipChars(tj + 1);
    w = w2 + 1;
    score += std::min<int64_t>(w, 4);
    i = 0;
    j = 0;
    return true;
  };
  while (true) {
    size_t rest_s = rs.RemainingChars();
    size_t rest_t = rt.RemainingChars();
    if (!(rest_s > i || rest_t > i)) break;
    if (take(i, j, rest_s, rest_t)) continue;
    if (take(j, i, rest_s, rest_t)) continue;
    // For a reach of i the loop tries the pairs (i, j) and (j, i) with j falling from i to 0, so
    // nearer pairs are found first. Widening the reach lowers the weight, which makes a match
    // after a gap worth less.
    if (j > 0) {
      --j;
    } else {
      if (w > 0) --w;
      ++i;
      j = i;
    }
  }
  constexpr int64_t kScale = 200;
  // A pair earns at most 4 and uses up two characters, hence 200 over 4 * (ns + nt). "ab" with
  // "ab" scores 4 + 4, giving 1600 / 16 = 100; "xab" with "ab" scores 3 + 4, giving 1400 / 20 =
  // 70.
  return SetSmall(f, static_cast<int>(score * kScale / (4 * static_cast<int64_t>(ns + nt))));
}

BodyResult HexToInt(BuiltinFrame& f) {
  Bytes s = TextBytes(f.Arg(0));
  CharCursor cursor = ReadCursor(CurrentCollation(), s);
  int64_t value = 0;
  constexpr int kHex = 16;
  if (s.empty() || !cursor.ParseInt(kHex, value)) {
    SetErrorStrLen(SqlCode::kBadArgument, reinterpret_cast<const char*>(s.data()),
                   static_cast<uint32_t>(s.size()));
    return BodyResult::kNoValue;
  }
  // Keeps the low 32 bits and reads them as signed, so "ffffffff" becomes -1.
  return SetInt(f, static_cast<int32_t>(static_cast<uint32_t>(value)));
}

// Fills from the right, so leading zeros stay: 255 with 8 digits gives "000000ff". `digits` may
// not exceed the 16 bytes of the buffer.
BodyResult HexDigits(BuiltinFrame& f, uint64_t value, int digits) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::array<uint8_t, 16> text{};
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<size_t>(i)] = static_cast<uint8_t>(kHexDigits[value & 15]);
    value >>= 4;
  }
  ResultText out(f.result, f.width);
  out.Append(text.data(), static_cast<size_t>(digits));
  return BodyResult::kValue;
}
BodyResult IntToHex(BuiltinFrame& f) {
  return HexDigits(f, static_cast<uint32_t>(f.Arg(0).GetInt()), 8);
}
BodyResult BigToHex(BuiltinFrame& f) {
  uint64_t v = f.Arg(0).Type() == SqlType::kUnsignedBigint
                   ? f.Arg(0).GetUnsignedBigInt()
                   : static_cast<uint64_t>(f.Arg(0).GetBigInt());
  return HexDigits(f, v, 16);
}

}  // namespace

// The slot must be the opcode that the rows of the builtin table carry. Names that are aliases
// there, such as lcase and lower, meet in one slot here.
void InstallStringBodies(BodyTable& t) {
  t[kOpAscii] = Ascii;
  t[kOpByteLength] = ByteLength;
  t[kOpSubstrBinary] = SubstrBinary;
  t[kOpByteSubstrText] = ByteSubstrText;
  t[kOpChar] = Char;
  t[kOpCharLengthText] = CharLengthText;
  t[kOpCharLengthBinary] = CharLengthBinary;
  t[kOpCharLengthLongText] = CharLengthLongText;
  t[kOpCharLengthLongBinary] = CharLengthLongBinary;
  t[kOpCharindex] = Charindex;
  t[kOpDifference] = Difference;
  t[kOpHexToInt] = HexToInt;
  t[kOpInsertStr] = InsertStr;
  t[kOpIntToHex] = IntToHex;
  t[kOpBigintToHex] = BigToHex;
  t[kOpLower] = Lower;
  t[kOpLeft] = Left;
  t[kOpLocate] = Locate;
  t[kOpLtrim] = Ltrim;
  t[kOpPatindex] = Patindex;
  t[kOpRepeat] = Repeat;
  t[kOpReplace] = Replace;
  t[kOpRight] = Right;
  t[kOpRtrim] = Rtrim;
  t[kOpSimilar] = Similar;
  t[kOpSoundex] = Soundex;
  t[kOpSpace] = Space;
  t[kOpString] = String;
  t[kOpStuff] = Stuff;
  t[kOpSubstrText] = SubstrText;
  t[kOpTrim] = TrimBoth;
  t[kOpUpper] = Upper;
}

}  // namespace zm
