#include "platform/text/ascii.h"
#include "zmprov/engine/datetime/date_text.h"

namespace zm {
namespace {

constexpr int kNoon = 12;
constexpr int kFractionDigits = 6;
constexpr int kBaseCentury = 1900;
constexpr int kNextCentury = 2000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class TextCursor {
 public:
  explicit TextCursor(std::string_view text) : text_(text) {}
  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }
  // Reads up to n digits; false when there is none.
  bool ReadDigits(size_t n, int& value, size_t* count = nullptr) {
    size_t k = 0;
    value = 0;
    while (k < n && pos_ < text_.size() && IsDigit(text_[pos_])) {
      value = value * 10 + (text_[pos_++] - '0');
      ++k;
    }
    if (count != nullptr) *count = k;
    return k > 0;
  }
  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::string_view Rest() const { return text_.substr(pos_); }
  void Advance(size_t n) { pos_ += n; }
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

size_t RunLength(std::string_view picture, size_t i) {
  const char c = platform::AsciiUpper(picture[i]);
  size_t n = 1;
  while (i + n < picture.size() && platform::AsciiUpper(picture[i + n]) == c) {
    ++n;
  }
  return n;
}

// hour, separator, minute, second, fraction and AM/PM after an HH field.
bool ReadTime(TextCursor& t, std::string_view picture, size_t& i, DateTimeParts& parts,
              std::span<const DateNameTable* const> names) {
  int hour = 0;
  bool am = false;
  bool pm = false;
  bool seconds_seen = false;
  while (i < picture.size()) {
    const char c = platform::AsciiUpper(picture[i]);
    const size_t run = RunLength(picture, i);
    t.SkipBlanks();
    int value = 0;
    size_t digits = 0;
    if (c == 'H') {
      if (!t.ReadDigits(2, hour)) return false;
    } else if (c == ':' || c == '.') {
      if (!t.Take(':') && !t.Take('.')) return false;
    } else if (c == 'N' || (c == 'M' && run == 2)) {
      if (!t.ReadDigits(2, value)) return false;
      parts.minute = static_cast<uint8_t>(value);
    } else if (c == 'S' && !seconds_seen) {
      if (!t.ReadDigits(2, value)) return false;
      parts.second = static_cast<uint8_t>(value);
      seconds_seen = true;
    } else if (c == 'S') {
      if (!t.ReadDigits(kFractionDigits, value, &digits)) return false;
      for (size_t k = digits; k < kFractionDigits; ++k) value *= 10;
      parts.microsecond = static_cast<uint32_t>(value);
    } else if (c == 'A') {
      int index = 0;
      const size_t n = MatchName(t.Rest(), names, kLongAm, 4, &index);
      if (n == 0) return false;
      t.Advance(n);
      (index % 2 == 0 ? am : pm) = true;
    } else if (c == ' ') {
    } else {
      break;
    }
    i += run;
  }
  if (am) {
    if (hour > kNoon) return false;
    if (hour == kNoon) hour = 0;
  } else if (pm && hour < kNoon) {
    hour += kNoon;
  }
  parts.hour = static_cast<uint8_t>(hour);
  return true;
}

}  // namespace

bool ParseTimestampByPicture(std::string_view text, DateTimeParts& parts, std::string_view picture,
                             std::span<const DateNameTable* const> names, int nearest_century) {
  parts = DateTimeParts{};
  TextCursor t(text);
  bool have_year = false;
  bool have_month = false;
  bool have_day = false;
  int year = 0;
  int month = 0;
  int day = 0;
  size_t i = 0;
  while (i < picture.size()) {
    const char c = platform::AsciiUpper(picture[i]);
    const size_t run = RunLength(picture, i);
    t.SkipBlanks();
    size_t count = 0;
    switch (c) {
      case 'Y': {
        if (have_year) return false;
        if (!t.ReadDigits(run <= 2 ? 2 : 4, year, &count)) return false;
        if (run <= 2) year += year >= nearest_century ? kBaseCentury : kNextCentury;
        have_year = true;
        i += run;
        break;
      }
      case 'M': {
        if (have_month) return false;
        if (run >= 3) {
          int index = 0;
          size_t n = MatchName(t.Rest(), names, kLongMonthNames, 12, &index);
          if (n == 0) n = MatchName(t.Rest(), names, kShortMonthNames, 12, &index);
          if (n == 0) return false;
          t.Advance(n);
          month = index + 1;
        } else if (!t.ReadDigits(2, month)) {
          return false;
        }
        have_month = true;
        i += run;
        break;
      }
      case 'D':
        if (have_day || !t.ReadDigits(2, day)) return false;
        have_day = true;
        i += run;
        break;
      case 'H':
        if (!ReadTime(t, picture, i, parts, names)) return false;
        break;
      case '-':
      case '.':
      case '/':
        for (size_t k = 0; k < run; ++k) {
          if (!t.Take('-') && !t.Take('.') && !t.Take('/')) return false;
        }
        i += run;
        break;
      case ' ':
        i += run;
        break;
      case 'A':
      case 'N':
      case 'S':
        return false;
      default:
        for (size_t k = 0; k < run; ++k) {
          if (t.Peek() == '\0' || platform::AsciiUpper(t.Peek()) != c) {
            return false;
          }
          t.Advance(1);
        }
        i += run;
    }
  }
  t.SkipBlanks();
  if (!t.AtEnd()) return false;
  DateTimeParts today;
  CurrentDateParts(today);
  parts.year = static_cast<uint16_t>(have_year ? year : today.year);
  parts.month = static_cast<uint8_t>(have_month ? month - 1 : today.month);
  parts.day = static_cast<uint8_t>(have_day ? day : today.day);
  if (have_month && (month < 1 || month > 12)) return false;
  DateTimeParts check = parts;
  // Without a year, 29 February is judged by a leap year.
  if (!have_year) check.year = 2000;
  return ValidateDateFields(check) && parts.year >= 1;
}

}  // namespace zm
