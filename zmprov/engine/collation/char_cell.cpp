#include "zmprov/engine/collation/char_cell.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/collation/utf.h"

namespace zm {
namespace {

constexpr uint32_t kQuestionMark = '?';
constexpr uint32_t kByteLimit = 256;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr int kBitsPerByte = 8;
constexpr uint8_t kByteMax = 0xFF;

}  // namespace

size_t CharCell::Load(const Collation& c, std::span<const uint8_t> text) {
  if (text.empty()) return 0;
  if (c.utf8_mode) {
    const int n = Utf8SequenceLength(text[0]);
    if (static_cast<size_t>(n) > text.size()) {
      value_ = kQuestionMark;
      return text.size();
    }
    uint32_t cp = 0;
    const int used = Utf8DecodeLoose(text.data(), text.size(), cp);
    value_ = used == n ? cp : kQuestionMark;
    return static_cast<size_t>(used == n ? n : 1);
  }
  const size_t n = 1 + (c.record->char_class[text[0]] & kClassFollowMask);
  if (n > text.size()) {
    value_ = kQuestionMark;
    length_ = 1;
    return text.size();
  }
  value_ = 0;
  for (size_t i = 0; i < n; ++i) value_ |= uint32_t{text[i]} << (kBitsPerByte * i);
  length_ = static_cast<uint8_t>(n);
  return n;
}

void CharCell::SetByte(const Collation& c, uint8_t byte) {
  value_ = c.utf8_mode ? c.CodePointOfCode(byte) : byte;
  length_ = 1;
}

size_t CharCell::Length(const Collation& c) const {
  if (!c.utf8_mode) return length_;
  uint8_t buffer[4];
  if (value_ >= kBmpLimit) return 4;
  return static_cast<size_t>(Utf8EncodeBmp(value_, buffer));
}

uint8_t CharCell::Byte(const Collation& c, size_t i) const {
  if (!c.utf8_mode) {
    return i < length_ ? static_cast<uint8_t>(value_ >> (kBitsPerByte * i)) : uint8_t{0};
  }
  std::string bytes;
  AppendTo(c, bytes);
  return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0;
}

size_t CharCell::Encode(const Collation& c, uint8_t* out) const {
  if (!c.utf8_mode) {
    for (size_t i = 0; i < length_; ++i)
      out[i] = static_cast<uint8_t>(value_ >> (kBitsPerByte * i));
    return length_;
  }
  const char16_t units[2] = {
      static_cast<char16_t>(value_ < kBmpLimit
                                ? value_
                                : kHighSurrogateFirst + ((value_ - kBmpLimit) >> kSurrogateShift)),
      static_cast<char16_t>(
          value_ < kBmpLimit ? 0 : kLowSurrogateFirst + ((value_ - kBmpLimit) & kSurrogateMask))};
  return WideToUtf8Buf(out, kMaxEncodedBytes, units, value_ < kBmpLimit ? 1 : 2, false, nullptr);
}

void CharCell::AppendTo(const Collation& c, std::string& out) const {
  uint8_t buffer[kMaxEncodedBytes];
  const size_t n = Encode(c, buffer);
  out.append(reinterpret_cast<const char*>(buffer), n);
}

// LIKE compares a cell for every character it steps over: the bytes stay on the stack.
int CharCell::Compare(const Collation& c, const CharCell& other, bool case_sensitive) const {
  uint8_t a[kMaxEncodedBytes];
  uint8_t b[kMaxEncodedBytes];
  const size_t na = Encode(c, a);
  const size_t nb = other.Encode(c, b);
  return c.Compare({a, na}, {b, nb}, case_sensitive);
}

int CharCell::SingleByte(const Collation& c) const {
  if (c.utf8_mode) return c.CodePageByte(value_);
  return length_ == 1 ? static_cast<int>(value_ & kByteMax) : -1;
}

bool CharCell::HasClass(const Collation& c, uint8_t mask) const {
  const int byte = c.utf8_mode ? SingleByte(c) : static_cast<int>(value_ & kByteMax);
  if (byte < 0) return false;
  return (c.record->char_class[static_cast<size_t>(byte)] & mask) != 0;
}

bool CharCell::IsLikeMeta(char16_t quote) const {
  return value_ == '%' || value_ == '_' || value_ == '[' || (quote != 0 && value_ == quote);
}

void CharCell::ToUpper(const Collation& c) {
  const int byte = SingleByte(c);
  if (byte < 0) return;
  const uint8_t upper = c.record->upper[static_cast<size_t>(byte)];
  if (c.utf8_mode) {
    value_ = c.CodePointOfCode(upper);
  } else {
    value_ = upper;
  }
}

void CharCell::ToLower(const Collation& c) {
  const int byte = SingleByte(c);
  if (byte < 0) return;
  const uint8_t lower = c.record->lower[static_cast<size_t>(byte)];
  value_ = c.utf8_mode ? c.CodePointOfCode(lower) : lower;
}

uint32_t CharCell::ToCode(const Collation& c) const { return c.CodeOf(value_); }

void CharCell::FromCode(const Collation& c, uint32_t code) { value_ = c.CodePointOfCode(code); }

bool CharCell::StepSingleByte(const Collation& c, bool case_sensitive, bool up, int from_weight) {
  const auto& table = c.record->Weights(case_sensitive);
  int best = -1;
  int best_distance = 0;
  for (int b = 1; b < static_cast<int>(kByteLimit); ++b) {
    const int distance = up ? table[static_cast<size_t>(b)] - from_weight
                            : from_weight - table[static_cast<size_t>(b)];
    if (distance <= 0) continue;
    if (best < 0 || distance < best_distance) {
      best = b;
      best_distance = distance;
      if (distance == 1) break;
    }
  }
  if (best < 0) return false;
  SetByte(c, static_cast<uint8_t>(best));
  return true;
}

bool CharCell::Next(const Collation& c, bool case_sensitive) {
  if (c.utf8_mode) {
    const uint32_t code = ToCode(c);
    if (code >= kSupplementaryCode) {
      if (value_ >= kMaxCodePoint) return false;
      ++value_;
      return true;
    }
    if (code >= kCodePageCodeLimit) {
      for (uint32_t cp = value_ + 1; cp < kBmpLimit; ++cp) {
        if (c.CodePageByte(cp) < 0) {
          value_ = cp;
          return true;
        }
      }
      return false;
    }
    return StepSingleByte(c, case_sensitive, true, c.record->Weights(case_sensitive)[code]);
  }
  if (length_ > 1) {
    for (size_t i = length_ - 1; i >= 1; --i) {
      const auto byte = static_cast<uint8_t>(value_ >> (kBitsPerByte * i));
      if (byte != kByteMax) {
        value_ += uint32_t{1} << (kBitsPerByte * i);
        return true;
      }
      if (i == 1) break;
      value_ &= ~(uint32_t{kByteMax} << (kBitsPerByte * i));
    }
    length_ = 1;
    value_ &= kByteMax;
  }
  return StepSingleByte(c, case_sensitive, true,
                        c.record->Weights(case_sensitive)[value_ & kByteMax]);
}

bool CharCell::Previous(const Collation& c, bool case_sensitive) {
  if (c.utf8_mode) {
    const uint32_t code = ToCode(c);
    if (code >= kSupplementaryCode) {
      --value_;
      return true;
    }
    if (code >= kCodePageCodeLimit) {
      for (uint32_t cp = value_; cp-- > kAsciiLimit;) {
        if (c.CodePageByte(cp) < 0) {
          value_ = cp;
          return true;
        }
      }
      return StepSingleByte(c, case_sensitive, false, static_cast<int>(kByteLimit));
    }
    return StepSingleByte(c, case_sensitive, false, c.record->Weights(case_sensitive)[code]);
  }
  if (length_ > 1) {
    const auto last = static_cast<uint8_t>(value_ >> (kBitsPerByte * (length_ - 1u)));
    if (last > 0) {
      value_ -= uint32_t{1} << (kBitsPerByte * (length_ - 1u));
      return true;
    }
    return false;
  }
  return StepSingleByte(c, case_sensitive, false,
                        c.record->Weights(case_sensitive)[value_ & kByteMax]);
}

CharCursor CharCursor::FromCounted(const Collation& c, uint8_t* counted) {
  uint16_t n;
  std::memcpy(&n, counted, sizeof(n));
  return CharCursor(c, counted + sizeof(n), n);
}

void CharCursor::Reset(uint8_t* start, size_t length) {
  start_ = start;
  length_ = length;
  pos_ = 0;
  count_ = 0;
}

void CharCursor::CopyFrom(const CharCursor& other) {
  collation_ = other.collation_;
  start_ = other.start_;
  length_ = other.length_;
  count_ = other.count_;
  pos_ = 0;
}

bool CharCursor::NextChar(CharCell& cell) {
  if (pos_ >= length_) return false;
  pos_ += cell.Load(collation_, {start_ + pos_, length_ - pos_});
  return true;
}

void CharCursor::BackUp(const CharCell& cell) { pos_ -= std::min(pos_, cell.Length(collation_)); }

size_t CharCursor::SkipChars(size_t n) {
  CharCell cell;
  size_t done = 0;
  while (done < n && NextChar(cell)) ++done;
  return done;
}

bool CharCursor::SkipMarkedChars() {
  CharCell cell;
  while (pos_ < length_) {
    const size_t at = pos_;
    NextChar(cell);
    if (!cell.ClassHighBit(collation_)) {
      pos_ = at;
      return true;
    }
  }
  return false;
}

size_t CharCursor::CharCount() {
  if (count_ == 0 && length_ > 0) {
    CharCursor walk(collation_, start_, length_);
    CharCell cell;
    while (walk.NextChar(cell)) ++count_;
  }
  return count_;
}

size_t CharCursor::RemainingChars() {
  CharCursor walk(collation_, start_ + pos_, length_ - pos_);
  return walk.CharCount();
}

bool CharCursor::CharAt(size_t n, CharCell& cell) const {
  CharCursor walk(collation_, start_ + pos_, length_ - pos_);
  walk.SkipChars(n);
  return walk.NextChar(cell);
}

size_t CharCursor::CopyRest(uint8_t* out, size_t capacity) const {
  const size_t n = std::min(capacity, length_ - pos_);
  std::memcpy(out, start_ + pos_, n);
  return n;
}

size_t CharCursor::CopyBytes(uint8_t* out, size_t capacity, size_t n) const {
  return CopyRest(out, std::min(capacity, n));
}

size_t CharCursor::CopyChars(uint8_t* out, size_t capacity, size_t n) const {
  CharCursor walk(collation_, start_ + pos_, length_ - pos_);
  walk.SkipChars(n);
  return CopyBytes(out, capacity, walk.Offset());
}

bool CharCursor::AppendChar(const CharCell& cell) {
  std::string bytes;
  cell.AppendTo(collation_, bytes);
  if (bytes.size() > length_ - pos_) return false;
  std::memcpy(start_ + pos_, bytes.data(), bytes.size());
  pos_ += bytes.size();
  return true;
}

bool CharCursor::AppendCString(const char* text) {
  const size_t n = std::strlen(text);
  const size_t room = std::min(n, length_ - pos_);
  std::memcpy(start_ + pos_, text, room);
  pos_ += room;
  return room == n;
}

bool CharCursor::AppendBlanks(size_t n) {
  const size_t room = std::min(n, length_ - pos_);
  std::memset(start_ + pos_, ' ', room);
  pos_ += room;
  return room == n;
}

bool CharCursor::ParseInt(int base, int64_t& value) {
  while (pos_ < length_ && (start_[pos_] == ' ' || start_[pos_] == '\n' || start_[pos_] == '\t')) {
    ++pos_;
  }
  bool negative = false;
  if (base == 10 && pos_ < length_ && (start_[pos_] == '+' || start_[pos_] == '-')) {
    negative = start_[pos_++] == '-';
  }
  uint64_t v = 0;
  bool any = false;
  bool ok = true;
  while (pos_ < length_) {
    const char ch = static_cast<char>(start_[pos_]);
    int digit = -1;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    if (ch >= 'a' && ch <= 'z') digit = ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'Z') digit = ch - 'A' + 10;
    if (digit < 0 || digit >= base) {
      ok = false;
      break;
    }
    const uint64_t next = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (next / static_cast<uint64_t>(base) != v) {
      ok = false;
      break;
    }
    v = next;
    any = true;
    ++pos_;
  }
  value = static_cast<int64_t>(negative ? uint64_t{0} - v : v);
  return ok && any && pos_ == length_;
}

}  // namespace zm
