#include <algorithm>
#include <string>

#include "platform/text/ascii.h"
#include "zmprov/engine/datetime/date_text.h"

namespace zm {
namespace {

constexpr size_t kPictureOutputLimit = 100;
constexpr int kFractionDigits = 6;
constexpr int kNoon = 12;
constexpr int kMicrosPerMilli = 1000;

enum class NameCase { kUpper, kLower, kAsTable };

class PictureWriter {
 public:
  PictureWriter(char* out, size_t capacity) : out_(out), capacity_(capacity) {}

  void Put(char c) {
    if (length_ < capacity_) out_[length_++] = c;
  }
  void Text(std::string_view s, NameCase name_case, size_t limit) {
    for (size_t i = 0; i < s.size() && i < limit; ++i) {
      const char c = s[i];
      switch (name_case) {
        case NameCase::kUpper:
          Put(platform::AsciiUpper(c));
          break;
        case NameCase::kLower:
          Put(platform::AsciiLower(c));
          break;
        case NameCase::kAsTable:
          Put(c);
      }
    }
  }
  // w digits: zero-padded when the run is one letter repeated, '*' when it does not fit.
  void Number(int64_t value, size_t width, bool pad) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    if (digits.size() > width) {
      for (size_t i = 0; i < width; ++i) Put('*');
      return;
    }
    if (pad) {
      for (size_t i = digits.size(); i < width; ++i) Put('0');
    }
    for (char c : digits) Put(c);
  }
  size_t Length() const { return length_; }

 private:
  char* out_;
  size_t capacity_;
  size_t length_ = 0;
};

NameCase CaseOfRun(std::string_view run) {
  bool all_upper = true;
  bool all_lower = true;
  for (char c : run) {
    all_upper = all_upper && platform::IsAsciiLetter(c) && platform::AsciiUpper(c) == c;
    all_lower = all_lower && platform::IsAsciiLetter(c) && platform::AsciiLower(c) == c;
  }
  if (all_upper) return NameCase::kUpper;
  if (all_lower) return NameCase::kLower;
  return NameCase::kAsTable;
}

bool HasClockLetter(std::string_view picture) {
  return picture.find_first_of("AaPp") != std::string_view::npos;
}

}  // namespace

size_t FormatPictureCore(const DateTimeParts& parts, char* out, size_t capacity,
                         std::string_view picture, const DateNameTable& names,
                         bool count_characters, int16_t zone) {
  (void)count_characters;  // Names are single-byte text; bytes and characters agree.
  PictureWriter w(out, capacity);
  const bool twelve_hour = HasClockLetter(picture);
  bool seconds_seen = false;
  bool zone_fields = false;
  char previous_literal = 0;
  const int zone_abs = zone < 0 ? -zone : zone;
  size_t i = 0;
  while (i < picture.size()) {
    const char c = picture[i];
    const char upper = platform::AsciiUpper(c);
    size_t run = 1;
    while (i + run < picture.size() && platform::AsciiUpper(picture[i + run]) == upper &&
           platform::IsAsciiLetter(c)) {
      ++run;
    }
    const std::string_view text = picture.substr(i, run);
    const bool pad = std::all_of(text.begin(), text.end(), [&](char x) { return x == c; });
    const NameCase name_case = CaseOfRun(text);
    bool literal = false;
    switch (upper) {
      case 'Y':
        w.Number(run < 3 ? parts.year % 100 : parts.year, run, pad);
        break;
      case 'M':
        if (previous_literal == ':') {
          w.Number(zone_fields ? zone_abs % 60 : parts.minute, run, pad);
        } else if (run < 3) {
          w.Number(parts.month + 1, run, pad);
        } else if (run == 3) {
          w.Text(names[static_cast<size_t>(kShortMonthNames) + static_cast<size_t>(parts.month)],
                 name_case, 3);
        } else {
          w.Text(names[static_cast<size_t>(kLongMonthNames) + static_cast<size_t>(parts.month)],
                 name_case, run);
        }
        break;
      case 'D':
        if (run == 1) {
          w.Number(parts.weekday + 1, run, pad);
        } else if (run == 2) {
          w.Number(parts.day, run, pad);
        } else if (run == 3) {
          w.Text(names[static_cast<size_t>(kShortDayNames) + static_cast<size_t>(parts.weekday)],
                 name_case, 3);
        } else {
          w.Text(names[static_cast<size_t>(kLongDayNames) + static_cast<size_t>(parts.weekday)],
                 name_case, run);
        }
        break;
      case 'J':
        w.Number(parts.day_of_year + 1, run, pad);
        break;
      case 'H': {
        int hour = parts.hour;
        if (zone_fields) {
          hour = zone_abs / 60;
        } else if (twelve_hour) {
          hour = hour % kNoon == 0 ? kNoon : hour % kNoon;
        }
        w.Number(hour, run, pad);
        break;
      }
      case 'N':
        w.Number(zone_fields ? zone_abs % 60 : parts.minute, run, pad);
        break;
      case 'S':
        if (!seconds_seen) {
          w.Number(parts.second, run, pad);
          seconds_seen = true;
        } else {
          const size_t digits = std::min<size_t>(run, kFractionDigits);
          std::string fraction = std::to_string(parts.microsecond);
          fraction.insert(0, static_cast<size_t>(kFractionDigits) - fraction.size(), '0');
          for (size_t k = 0; k < digits; ++k) w.Put(fraction[k]);
        }
        break;
      case 'I':
        w.Number(parts.microsecond / kMicrosPerMilli, run, pad);
        break;
      case 'U':
        w.Number(parts.microsecond, run, pad);
        break;
      case 'A': {
        const bool pm = parts.hour >= kNoon;
        const int slot = run < 3 ? (pm ? kShortPm : kShortAm) : (pm ? kLongPm : kLongAm);
        w.Text(names[static_cast<size_t>(slot)], name_case, SIZE_MAX);
        break;
      }
      case 'P':
        if (parts.hour >= kNoon) w.Text(names[kShortPm], name_case, SIZE_MAX);
        break;
      case 'E':
      case 'F':
        break;
      case '+':
        w.Put(zone < 0 ? '-' : '+');
        zone_fields = true;
        literal = true;
        break;
      default:
        for (char x : text) w.Put(x);
        literal = true;
    }
    previous_literal = literal ? c : 0;
    i += run;
  }
  return w.Length();
}

std::string FormatTimestampPicture(const StoredTimestamp& value, std::string_view picture,
                                   int16_t zone) {
  DateTimeParts parts;
  TimestampDecode(value, parts);
  char buffer[kPictureOutputLimit];
  const size_t n =
      FormatPictureCore(parts, buffer, sizeof(buffer), picture, EnglishDateNames(), false, zone);
  return std::string(buffer, n);
}

}  // namespace zm
