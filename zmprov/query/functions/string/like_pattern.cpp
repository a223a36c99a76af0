/*
 * Compiles LIKE patterns into a byte program and runs it over text one character at a time,
 * following the possible program positions side by side instead of backtracking. Compile must
 * succeed before Match can return true, and it also sizes the work lists that Match uses. Match is
 * const yet changes those lists, so two threads must not share one program. LikePatternIndex
 * builds a position search on top, and DsLikePrefixBounds turns a literal prefix into two key
 * bounds.
 */
#include "zmprov/query/functions/string/like_pattern.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/collation/char_cell.h"

namespace zm {
namespace {

// A step byte holds its kind in the top three bits and a count in the low five: a range with two
// payload bytes is 5 * 32 + 2 = 162.
constexpr uint8_t kKindShift = 5;
constexpr uint8_t kCountMask = 31;
constexpr uint8_t kLiteral = 0;
constexpr uint8_t kAnyOne = 1;
constexpr uint8_t kAnyRun = 2;
constexpr uint8_t kSet = 3;  // also a member run inside a set
constexpr uint8_t kNegatedSet = 4;
constexpr uint8_t kRange = 5;
constexpr uint8_t kSetEnd = 6;
constexpr size_t kMaxShortRun = 31;
constexpr size_t kMaxLongRun = 255;

uint8_t Kind(uint8_t step) { return static_cast<uint8_t>(step >> kKindShift); }
uint8_t Count(uint8_t step) { return static_cast<uint8_t>(step & kCountMask); }
// The count is masked, so a caller must keep it at 31 or less: 40 would be stored as 8.
uint8_t Step(uint8_t kind, size_t count) {
  return static_cast<uint8_t>((kind << kKindShift) | (count & kCountMask));
}

// One pattern character: its bytes and, when it is ASCII, the byte.
struct PatternChar {
  // Points into the pattern, which must outlive this.
  const uint8_t* bytes;
  size_t length;
  int ascii;  // -1 for a multi-byte character
};

// Steps by whole characters of the collation, so a byte inside a multi-byte character is not taken
// for a wildcard.
class PatternReader {
 public:
  PatternReader(const Collation& c, std::span<const uint8_t> pattern)
      : cursor_(c, const_cast<uint8_t*>(pattern.data()), pattern.size()), base_(pattern.data()) {}
  bool Next(PatternChar& out) {
    size_t at = cursor_.Offset();
    CharCell cell;
    if (!cursor_.NextChar(cell)) return false;
    out.bytes = base_ + at;
    out.length = cursor_.Offset() - at;
    out.ascii = out.length == 1 ? out.bytes[0] : -1;
    return true;
  }
  size_t Offset() const { return cursor_.Offset(); }

 private:
  CharCursor cursor_;
  const uint8_t* base_;
};

// The characters ']', '^' and '-' are left out because they have a meaning only inside a set.
bool IsMeta(int ch) { return ch == '%' || ch == '_' || ch == '['; }

void EmitLiteral(std::vector<uint8_t>& code, const PatternChar& ch) {
  code.push_back(Step(kLiteral, ch.length));
  code.insert(code.end(), ch.bytes, ch.bytes + ch.length);
}

// Up to 31 bytes fit the step's own count; a longer run writes count 0 and then a length byte. 300
// bytes become runs of 255 and 45. An empty run emits nothing.
void EmitRun(std::vector<uint8_t>& code, const std::vector<uint8_t>& run) {
  size_t at = 0;
  while (at < run.size()) {
    size_t n = std::min(run.size() - at, kMaxLongRun);
    if (n <= kMaxShortRun) {
      code.push_back(Step(kSet, n));
    } else {
      code.push_back(Step(kSet, 0));
      code.push_back(static_cast<uint8_t>(n));
    }
    code.insert(code.end(), run.begin() + static_cast<std::ptrdiff_t>(at),
                run.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
}

int CompareBytes(const Collation& c, bool case_sensitive, const uint8_t* a, size_t a_length,
                 const uint8_t* b, size_t b_length) {
  CharCell x;
  CharCell y;
  x.Load(c, {a, a_length});
  y.Load(c, {b, b_length});
  return x.Compare(c, y, case_sensitive);
}

// A character's byte length in a run of character bytes.
size_t CharLengthAt(const Collation& c, const uint8_t* bytes, size_t available) {
  CharCell cell;
  size_t n = cell.Load(c, {bytes, available});
  // Never returns 0 while bytes remain, so a scan that adds the result always advances.
  return n == 0 ? available : std::min(n, available);
}

}  // namespace

// Counts bytes, not characters: "ab%c" gives 2, and a pattern without wildcards gives its full
// size.
size_t LikeLiteralPrefixLength(const Collation& c, std::span<const uint8_t> pattern) {
  PatternReader reader(c, pattern);
  PatternChar ch{};
  size_t before = 0;
  while (reader.Next(ch)) {
    if (IsMeta(ch.ascii)) return before;
    before = reader.Offset();
  }
  return pattern.size();
}

bool LikeProgram::Compile(const Collation& c, std::span<const uint8_t> pattern, int escape,
                          bool patindex_mode) {
  code_.clear();
  valid_ = false;
  PatternReader reader(c, pattern);
  PatternChar ch{};
  bool have = reader.Next(ch);
  // Leaves out what LikePatternIndex handles itself: "%ab%" compiles as "ab%", and "ab_c" as "_c".
  if (patindex_mode) {
    if (have && ch.ascii == '%') {
      while (have && ch.ascii == '%') have = reader.Next(ch);
    } else {
      while (have && !IsMeta(ch.ascii)) have = reader.Next(ch);
    }
  }
  std::vector<uint8_t> run;
  while (have) {
    if (ch.ascii == '%' || ch.ascii == '_') {
      // A mix of wildcards is reordered to single-character steps followed by one kAnyRun, so
      // "%_%" becomes kAnyOne, kAnyRun. The meaning is the same, and two kAnyRun steps never stand
      // side by side, which Match relies on.
      bool any_run = false;
      while (have && (ch.ascii == '%' || ch.ascii == '_')) {
        if (ch.ascii == '%') {
          any_run = true;
        } else {
          code_.push_back(Step(kAnyOne, 0));
        }
        have = reader.Next(ch);
      }
      if (any_run) code_.push_back(Step(kAnyRun, 0));
      continue;
    }
    if (escape != kNoEscape && ch.ascii == escape) {
      if (!reader.Next(ch)) return false;
      // An escape may precede only a wildcard, '[' or itself; anything else makes the pattern
      // invalid.
      if (!IsMeta(ch.ascii) && ch.ascii != escape) return false;
      EmitLiteral(code_, ch);
      have = reader.Next(ch);
      continue;
    }
    if (ch.ascii != '[') {
      EmitLiteral(code_, ch);
      have = reader.Next(ch);
      continue;
    }
    // A set: members up to ']', a caret first negates, a-b makes a range.
    if (!reader.Next(ch)) return false;
    bool negated = false;
    if (ch.ascii == '^') {
      negated = true;
      if (!reader.Next(ch)) return false;
    }
    if (ch.ascii == ']' && !negated) return false;  // "[]": nothing matches
    // Remembered so that a set with one member, such as "[%]", can be rolled back to a plain
    // literal.
    size_t set_start = code_.size();
    // "[^]" reaches this point and becomes a negated set without members, which matches any one
    // character.
    code_.push_back(Step(negated ? kNegatedSet : kSet, 0));
    run.clear();
    size_t members = 0;
    bool ranges = false;
    PatternChar single{};
    bool closed = false;
    while (true) {
      if (ch.ascii == ']') {
        closed = true;
        break;
      }
      PatternChar low = ch;
      if (!reader.Next(ch)) break;
      if (ch.ascii == '-') {
        if (!reader.Next(ch)) break;
        if (ch.ascii == ']') {
          // A hyphen right before ']' is dropped.
          run.insert(run.end(), low.bytes, low.bytes + low.length);
          ++members;
          single = low;
          continue;
        }
        EmitRun(code_, run);
        run.clear();
        // Both ends share one count, and StepMatches splits them again by character length.
        // "[a-cx]" compiles to kSet 0, kRange 2, a, c, kSet 1, x, kSetEnd.
        code_.push_back(Step(kRange, low.length + ch.length));
        code_.insert(code_.end(), low.bytes, low.bytes + low.length);
        code_.insert(code_.end(), ch.bytes, ch.bytes + ch.length);
        ranges = true;
        members += 2;
        if (!reader.Next(ch)) break;
        continue;
      }
      run.insert(run.end(), low.bytes, low.bytes + low.length);
      ++members;
      single = low;
    }
    if (!closed) return false;
    if (!negated && !ranges && members == 1) {
      code_.resize(set_start);
      EmitLiteral(code_, single);
    } else {
      EmitRun(code_, run);
      code_.push_back(Step(kSetEnd, 0));
    }
    have = reader.Next(ch);
  }
  // Positions run from 0 to code_.size() inclusive, and one more slot holds the list's fill.
  size_t positions = code_.size() + 2;
  current_.assign(positions, 0);
  next_.assign(positions, 0);
  stamp_.assign(positions, 0);
  round_ = 0;
  valid_ = true;
  return true;
}

// The stamp admits a position once per round, so a list never grows into its own fill slot.
void LikeProgram::AddNext(size_t position) const {
  if (stamp_[position] == round_) return;
  stamp_[position] = round_;
  next_[next_.back()++] = static_cast<uint32_t>(position);
}

bool LikeProgram::StepMatches(const Collation& c, bool case_sensitive, size_t& position,
                              const uint8_t* ch, size_t ch_length) const {
  uint8_t step = code_[position];
  switch (Kind(step)) {
    case kAnyOne:
      position += 1;
      return true;
    case kLiteral: {
      size_t n = Count(step);
      bool equal =
          CompareBytes(c, case_sensitive, code_.data() + position + 1, n, ch, ch_length) == 0;
      position += 1 + n;
      return equal;
    }
    case kSet:
    case kNegatedSet: {
      bool negated = Kind(step) == kNegatedSet;
      bool found = false;
      size_t p = position + 1;
      // Steps from header to header, so a payload byte that looks like kSetEnd is not mistaken for
      // it. The walk goes on after a hit because position must end up past the set.
      while (Kind(code_[p]) != kSetEnd) {
        uint8_t member = code_[p];
        size_t n = Count(member);
        if (Kind(member) == kRange) {
          const uint8_t* low = code_.data() + p + 1;
          size_t low_length = CharLengthAt(c, low, n);
          const uint8_t* high = low + low_length;
          size_t high_length = n - low_length;
          // Both ends are included and compared in collation order, not by byte value.
          if (!found && CompareBytes(c, case_sensitive, ch, ch_length, low, low_length) >= 0 &&
              CompareBytes(c, case_sensitive, ch, ch_length, high, high_length) <= 0) {
            found = true;
          }
          p += 1 + n;
        } else {
          size_t header = 1;
          if (n == 0) {
            n = code_[p + 1];
            header = 2;
          }
          const uint8_t* bytes = code_.data() + p + header;
          for (size_t at = 0; !found && at < n;) {
            size_t len = CharLengthAt(c, bytes + at, n - at);
            if (CompareBytes(c, case_sensitive, bytes + at, len, ch, ch_length) == 0) found = true;
            at += len;
          }
          p += header + n;
        }
      }
      position = p + 1;
      return found != negated;
    }
    default:
      return false;
  }
}

// Each round reads one character and moves the live positions on. For "a%b" over "acb", with code
// of 5 bytes, position 0 goes to 2, c keeps 2 alive, b adds 5, and the round after the text finds
// 5 equal to end.
bool LikeProgram::Match(const Collation& c, bool case_sensitive,
                        std::span<const uint8_t> text) const {
  if (!valid_) return false;
  const size_t end = code_.size();
  // The last entry of each list holds its fill.
  size_t fill_slot = current_.size() - 1;
  current_[0] = 0;
  current_[fill_slot] = 1;
  CharCursor cursor(c, const_cast<uint8_t*>(text.data()), text.size());
  while (true) {
    ++round_;
    // When the counter wraps, old stamps could equal new rounds, so they are cleared; 0 stays
    // reserved for "not stamped".
    if (round_ == 0) {
      std::fill(stamp_.begin(), stamp_.end(), 0);
      round_ = 1;
    }
    next_[fill_slot] = 0;
    size_t at = cursor.Offset();
    CharCell cell;
    bool exhausted = !cursor.NextChar(cell);
    const uint8_t* ch = text.data() + at;
    size_t ch_length = cursor.Offset() - at;
    for (size_t i = 0; i < current_[fill_slot]; ++i) {
      size_t p = current_[i];
      // The run stays alive for later characters, and the step after it is tried on this same
      // character, so '%' can match nothing.
      if (p < end && Kind(code_[p]) == kAnyRun) {
        AddNext(p);
        ++p;
        if (p == end) return true;
      }
      if (p == end) {
        if (exhausted) return true;
        continue;
      }
      if (exhausted) continue;
      if (StepMatches(c, case_sensitive, p, ch, ch_length)) AddNext(p);
    }
    if (exhausted || next_[fill_slot] == 0) return false;
    std::swap(current_, next_);
  }
}

// Returns a position counted in characters from 1, or 0 for no match. The pattern must reach the
// end of the text: in "abc", "%b%" gives 2 but "%b" gives 0.
int32_t LikePatternIndex(const Collation& c, bool case_sensitive, std::span<const uint8_t> pattern,
                         std::span<const uint8_t> text) {
  if (text.empty()) return 0;
  LikeProgram program;
  if (!program.Compile(c, pattern, LikeProgram::kNoEscape, true)) return 0;
  if (pattern.empty() || pattern[0] != '%') {
    // The literal prefix is compared here, the program matches the rest.
    size_t prefix = LikeLiteralPrefixLength(c, pattern);
    CharCursor p = CharCursor(c, const_cast<uint8_t*>(pattern.data()), prefix);
    CharCursor t = CharCursor(c, const_cast<uint8_t*>(text.data()), text.size());
    CharCell a;
    CharCell b;
    while (p.NextChar(a)) {
      if (!t.NextChar(b) || a.Compare(c, b, case_sensitive) != 0) return 0;
    }
    // Without a leading '%' the match is tied to the start, so the answer can only be 1 or 0.
    return program.Match(c, case_sensitive, text.subspan(t.Offset())) ? 1 : 0;
  }
  // A pattern of '%' alone matches from the first character.
  if (program.Size() == 0) return 1;
  CharCursor t = CharCursor(c, const_cast<uint8_t*>(text.data()), text.size());
  CharCell cell;
  int32_t position = 1;
  while (true) {
    if (program.Match(c, case_sensitive, text.subspan(t.Offset()))) return position;
    if (!t.NextChar(cell)) return 0;
    ++position;
  }
}

// Writes keys around the prefix by replacing its last character with the collation's neighbours:
// "ab%" gives "aa" and "ac". The range is wider than the pattern, as "aaz" falls inside it, so the
// pattern itself must still be tested.
bool DsLikePrefixBounds(size_t low_capacity, uint8_t* low, size_t high_capacity, uint8_t* high,
                        std::span<const uint8_t> pattern) {
  Collation c = CurrentCollation();
  bool cs = CurrentCaseSensitive();
  size_t prefix = LikeLiteralPrefixLength(c, pattern);
  if (prefix == 0) return false;
  // The start of the last character of the prefix.
  CharCursor cursor(c, const_cast<uint8_t*>(pattern.data()), prefix);
  CharCell cell;
  size_t last = 0;
  CharCell last_cell;
  // Walks forward from the start because characters may differ in length.
  while (true) {
    size_t at = cursor.Offset();
    if (!cursor.NextChar(cell)) break;
    last = at;
    last_cell = cell;
  }
  CharCell below = last_cell;
  CharCell above = last_cell;
  // Without a neighbour on both sides there are no bounds, and neither key is written.
  if (!below.Previous(c, cs) || !above.Next(c, cs)) return false;
  auto fill = [&](uint8_t* key, size_t capacity, const CharCell& tail) {
    constexpr size_t kCount = 2;
    // A key is a two-byte length, which does not count itself, and then the bytes, cut to the
    // capacity. A buffer too small for the length is left untouched.
    if (capacity < kCount) return;
    size_t room = capacity - kCount;
    size_t n = std::min(last, room);
    std::memcpy(key + kCount, pattern.data(), n);
    for (size_t i = 0; i < tail.Length(c) && n < room; ++i) key[kCount + n++] = tail.Byte(c, i);
    uint16_t length = static_cast<uint16_t>(n);
    std::memcpy(key, &length, sizeof length);
  };
  fill(low, low_capacity, below);
  fill(high, high_capacity, above);
  return true;
}

}  // namespace zm
