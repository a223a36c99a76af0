/*
 * Reads free-form date and time text in one pass. The Tokenizer cuts the text into numbers, words
 * and separators, and ParseDateTimeText hands each token to the Take functions, which store it in
 * one Fields object according to what is already there. The meaning of a number therefore depends
 * on the tokens before it and on the character right after it. Complete then fills the gaps,
 * resolves week and day-of-year dates and checks the result. A step that returns false ends the
 * parse.
 */
#include <cctype>

#include "zmprov/engine/datetime/date_text.h"

namespace zm {
namespace {

constexpr int kOrderYmd = 1;
constexpr int kOrderMdy = 2;
constexpr int kNoon = 12;
// Exclusive limit: the largest offset accepted is 14:59.
constexpr int kMaxZoneHours = 15;
constexpr int kMinutesPerHour = 60;
constexpr int kFractionDigits = 6;
constexpr int kValueDigits = 8;
// The longest number that means anything: a date and a time of day, yyyymmddhhnnss. Digits past
// it are counted (the number is then refused) but not added, so a long run cannot overflow.
constexpr int kDateTimeDigits = 14;
constexpr int kFullYearDigits = 4;
constexpr int kTwoDigitYear = 2;
constexpr int kBaseCentury = 1900;
constexpr int kNextCentury = 2000;
constexpr int kWeekDateSlack = 3;
constexpr int kDaysPerWeek = 7;
constexpr int kMaxWeek = 53;

// '-' has no kind of its own. It arrives as kSeparator, because only TakeSeparator can tell a date
// dash from a zone sign.
enum class TokenKind { kNumber, kMonth, kDay, kWeek, kAm, kPm, kT, kZ, kPlus, kSeparator };

struct Token {
  TokenKind kind;
  int digits = 0;      // digit count of a number (or of a week token's number)
  int64_t value = 0;   // first 8 digits
  int64_t value2 = 0;  // further digits
  char separator = 0;
  char next = 0;  // the character right after the token
};

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The cast is needed because isalpha is undefined for negative char values.
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// The fields as they fill; -1 is unset.
struct Fields {
  int year = -1, month = -1, day = -1;
  // 4 for a full year; 1 or 2 for a short number taken as a year (the digits it had), which
  // gets its century at completion.
  int year_digits = 0;
  int day_of_year = -1;
  bool week_date = false;
  int week = -1, week_day = -1;
  int hour = -1, minute = -1, second = -1;
  int micro = 0;
  int zone_sign = 0;  // set once a zone sign was seen
  int zone_hours = -1, zone_minutes = -1;
  bool zone_z = false;
  bool month_name = false;
  bool day_name = false;
  bool four_digit_year = false;
  bool time_started = false;
  bool time_complete = false;
  bool after_t = false;
  // Set after a week number without its weekday, so that a following single digit is taken as that
  // weekday.
  bool week_pending = false;
  char last_separator = 0;
  bool last_was_separator = false;
  int numbers_read = 0;
  int first_number_digits = 0;

  bool DateComplete() const { return year >= 0 && month >= 0 && day >= 0; }
};

// Holds views of the text and the name tables, not copies, so both must outlive it.
class Tokenizer {
 public:
  Tokenizer(std::string_view text, std::span<const DateNameTable* const> names)
      : text_(text), names_(names) {}

  // false at the end; fails set when a word is not known.
  bool Next(Token& token, bool& failed) {
    // An unknown word returns true with failed set, so the caller must look at failed before it
    // uses the token.
    failed = false;
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    token = Token{};
    if (IsDigit(c)) {
      ReadNumber(token);
    } else if (IsLetter(c)) {
      if (!ReadWord(token)) {
        failed = true;
        return true;
      }
    } else if (c == '+') {
      token.kind = TokenKind::kPlus;
      ++pos_;
    } else {
      token.kind = TokenKind::kSeparator;
      token.separator = c;
      ++pos_;
    }
    // Taken before the blanks are skipped, so "10 :30" gives a blank here and not ':'. TakeNumber
    // and TakeTimeNumber rely on this to see what touches the number.
    token.next = pos_ < text_.size() ? text_[pos_] : '\0';
    while (pos_ < text_.size() && IsWhite(text_[pos_])) ++pos_;
    return true;
  }

 private:
  void ReadNumber(Token& token) {
    token.kind = TokenKind::kNumber;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      const int d = text_[pos_++] - '0';
      // "20240131123045" gives value 20240131, value2 123045 and digits 14.
      if (token.digits < kValueDigits) {
        token.value = token.value * 10 + d;
      } else if (token.digits < kDateTimeDigits) {
        token.value2 = token.value2 * 10 + d;
      }
      ++token.digits;
    }
  }

  bool ReadWord(Token& token) {
    const std::string_view rest = text_.substr(pos_);
    const char c = rest[0];
    const bool next_letter = rest.size() > 1 && IsLetter(rest[1]);
    // Tested before the names: "W05" is a week, while "Wed" has no digit after the W and goes on
    // to the day names.
    if ((c == 'W' || c == 'w') && rest.size() > 1 && IsDigit(rest[1])) {
      ++pos_;
      ReadNumber(token);
      token.kind = TokenKind::kWeek;
      return true;
    }
    // A T followed by a letter starts a name such as "Tue", so only a lone T marks the time.
    if ((c == 'T' || c == 't') && !next_letter) {
      token.kind = TokenKind::kT;
      ++pos_;
      return true;
    }
    // Z counts only as the last character of the text.
    if ((c == 'Z' || c == 'z') && rest.size() == 1) {
      token.kind = TokenKind::kZ;
      ++pos_;
      return true;
    }
    int index = 0;
    size_t n = MatchName(rest, names_, kLongMonthNames, 12, &index);
    if (n == 0) n = MatchName(rest, names_, kShortMonthNames, 12, &index);
    if (n > 0) {
      token.kind = TokenKind::kMonth;
      token.value = index + 1;
      pos_ += n;
      return true;
    }
    n = MatchName(rest, names_, kLongDayNames, 7, &index);
    if (n == 0) n = MatchName(rest, names_, kShortDayNames, 7, &index);
    if (n > 0) {
      token.kind = TokenKind::kDay;
      token.value = index;
      pos_ += n;
      return true;
    }
    // The four slots alternate AM and PM, long then short, so an even index is AM.
    n = MatchName(rest, names_, kLongAm, 4, &index);
    if (n > 0) {
      token.kind = index % 2 == 0 ? TokenKind::kAm : TokenKind::kPm;
      pos_ += n;
      return true;
    }
    return false;
  }

  std::string_view text_;
  std::span<const DateNameTable* const> names_;
  size_t pos_ = 0;
};

bool TakeTimeNumber(Fields& f, const Token& t) {
  // A number right after a separator that follows the seconds is the fraction, scaled to six
  // digits: "5" becomes 500000. Of "123456789" the first eight digits are held and cut to 123456.
  if (f.second >= 0 &&
      (f.last_separator == '.' || f.last_separator == ',' || f.last_separator == ':') &&
      f.last_was_separator) {
    int64_t v = t.value;
    int digits = std::min(t.digits, kValueDigits);
    for (; digits < kFractionDigits; ++digits) v *= 10;
    for (; digits > kFractionDigits; --digits) v /= 10;
    f.micro = static_cast<int>(v);
    f.time_complete = true;
    return true;
  }
  if (t.digits <= 2) {
    if (f.hour < 0) {
      f.hour = static_cast<int>(t.value);
    } else if (f.minute < 0) {
      f.minute = static_cast<int>(t.value);
    } else if (f.second < 0) {
      f.second = static_cast<int>(t.value);
    } else {
      return false;
    }
  } else if ((t.digits == 4 || t.digits == 6) && f.hour < 0 && f.minute < 0) {
    int64_t v = t.value;
    // Split from the right: 143015 gives second 15, then 1430 gives minute 30 and hour 14.
    if (t.digits == 6) {
      f.second = static_cast<int>(v % 100);
      v /= 100;
    }
    f.minute = static_cast<int>(v % 100);
    f.hour = static_cast<int>(v / 100);
  } else {
    return false;
  }
  // Without a joining ':', '.' or ',' the time ends here, and TakeNumber sends a later number to
  // the zone.
  if (t.next != ':' && t.next != '.' && t.next != ',') f.time_complete = true;
  return true;
}

bool TakeZoneNumber(Fields& f, const Token& t) {
  // A number after a finished time has a meaning only behind a zone sign.
  if (f.zone_sign == 0) return false;
  if (t.digits <= 2) {
    if (f.zone_hours < 0) {
      f.zone_hours = static_cast<int>(t.value);
      return f.zone_hours < kMaxZoneHours;
    }
    if (f.zone_minutes < 0) {
      f.zone_minutes = static_cast<int>(t.value);
      return f.zone_minutes < kMinutesPerHour;
    }
    return false;
  }
  // Hours and minutes written together: "0530" gives 5 and 30.
  if (t.digits <= 4 && f.zone_hours < 0) {
    f.zone_hours = static_cast<int>(t.value / 100);
    f.zone_minutes = static_cast<int>(t.value % 100);
    return f.zone_hours < kMaxZoneHours && f.zone_minutes < kMinutesPerHour;
  }
  return false;
}

// Puts a one- or two-digit number into the first unset field of a sequence chosen by the date
// order and by what is known so far. After a four-digit year the month comes next, so "2024-3-5"
// is 5 March under all three orders.
bool TakeShortDateNumber(Fields& f, const Token& t, int order) {
  int* sequence[3];
  if (order == kOrderYmd && !f.month_name && !f.four_digit_year) {
    sequence[0] = &f.year;
    sequence[1] = &f.month;
    sequence[2] = &f.day;
  } else if (order == kOrderYmd && f.month_name) {
    sequence[0] = &f.day;
    sequence[1] = &f.year;
    sequence[2] = &f.month;
  } else if (order == kOrderMdy || f.four_digit_year) {
    sequence[0] = &f.month;
    sequence[1] = &f.day;
    sequence[2] = &f.year;
  } else {
    sequence[0] = &f.day;
    sequence[1] = &f.month;
    sequence[2] = &f.year;
  }
  for (int* field : sequence) {
    if (*field >= 0) continue;
    *field = static_cast<int>(t.value);
    // The digit count tells Complete whether the year still needs a century.
    if (field == &f.year) f.year_digits = t.digits;
    if (field == &f.month) f.month = static_cast<int>(t.value);
    return true;
  }
  return false;
}

bool TakeDateNumber(Fields& f, const Token& t, int order) {
  const bool none_set = f.year < 0 && f.month < 0 && f.day < 0;
  const int64_t v = t.value;
  switch (t.digits) {
    case 1:
    case 2:
      return TakeShortDateNumber(f, t, order);
    case 3:
      // Day of the year behind a four-digit year: "2024-060" is 29 February. Month and day are set
      // to 0 so that DateComplete holds and the next number is read as a time; Complete works out
      // the real values.
      if (!f.four_digit_year || f.month >= 0 || f.day >= 0) return false;
      f.day_of_year = static_cast<int>(v);
      f.month = 0;
      f.day = 0;
      return true;
    case 4:
      if (f.year >= 0) {
        // In "5 Mar 2024" under YMD or MDY the 5 has ended up in the year. With a month name
        // present and the day still open, it moves to the day.
        if (!f.month_name || f.year > 31 || f.day >= 0) return false;
        f.day = f.year;
      }
      f.year = static_cast<int>(v);
      f.year_digits = kFullYearDigits;
      f.four_digit_year = true;
      return true;
    case 6:
      // The compact forms hold a whole date, so they are refused once part of one is set.
      if (!none_set) return false;
      f.year = static_cast<int>(v / 10000);
      f.year_digits = kTwoDigitYear;
      f.month = static_cast<int>(v / 100 % 100);
      f.day = static_cast<int>(v % 100);
      return true;
    case 7:
      if (!none_set) return false;
      f.year = static_cast<int>(v / 1000);
      f.year_digits = kFullYearDigits;
      f.day_of_year = static_cast<int>(v % 1000);
      f.month = 0;
      f.day = 0;
      return true;
    case 8:
      if (!none_set) return false;
      f.year = static_cast<int>(v / 10000);
      f.year_digits = kFullYearDigits;
      f.month = static_cast<int>(v / 100 % 100);
      f.day = static_cast<int>(v % 100);
      return true;
    case kDateTimeDigits:
      if (!none_set) return false;
      f.year = static_cast<int>(v / 10000);
      f.year_digits = kFullYearDigits;
      f.month = static_cast<int>(v / 100 % 100);
      f.day = static_cast<int>(v % 100);
      f.hour = static_cast<int>(t.value2 / 10000);
      f.minute = static_cast<int>(t.value2 / 100 % 100);
      f.second = static_cast<int>(t.value2 % 100);
      f.time_started = f.time_complete = true;
      return true;
    default:
      return false;
  }
}

bool TakeWeekNumber(Fields& f, const Token& t) {
  // A week number means nothing without its year, so the year must come first.
  if (f.year < 0 || f.week_date) return false;
  f.week_date = true;
  // Week and weekday in one number: "W051" is week 5, day 1.
  if (t.digits == 3) {
    f.week = static_cast<int>(t.value / 10);
    f.week_day = static_cast<int>(t.value % 10);
  } else if (t.digits <= 2) {
    f.week = static_cast<int>(t.value);
    f.week_pending = true;
  } else {
    return false;
  }
  return true;
}

// Decides whether a number belongs to a weekday, a zone, a time or a date. The order of the tests
// matters: a finished time must be seen before the date test, or the zone digits would be read as
// another time.
bool TakeNumber(Fields& f, const Token& t, int order) {
  ++f.numbers_read;
  if (f.numbers_read == 1) f.first_number_digits = t.digits;
  if (f.week_pending && t.digits == 1) {
    f.week_pending = false;
    f.week_day = static_cast<int>(t.value);
    return true;
  }
  f.week_pending = false;
  if (f.time_complete) return TakeZoneNumber(f, t);
  const bool date_done = f.DateComplete() || f.week_date;
  // A ':' right behind the number starts a time even when no date was given, so "10:30" alone is
  // accepted.
  if (f.time_started || date_done || t.next == ':') {
    f.time_started = true;
    return TakeTimeNumber(f, t);
  }
  return TakeDateNumber(f, t, order);
}

bool TakeSeparator(Fields& f, char c) {
  // Two separators in a row are refused except for '-' while after_t is set and '.' after ':'.
  if (f.last_was_separator) {
    const bool after_t = f.after_t && c == '-';
    const bool point_after_colon = f.last_separator == ':' && c == '.';
    if (!after_t && !point_after_colon) return false;
    if (point_after_colon) {
      if (f.second < 0) f.second = 0;
      f.time_complete = true;
    }
  }
  // While a weekday is still awaited the date is not done, so the second dash of "2024-W05-1" is
  // not taken as a zone sign.
  const bool date_done = f.DateComplete() || (f.week_date && !f.week_pending);
  if (date_done && !f.after_t && c == '/') return false;
  // After a whole date the dash is a negative zone sign and ends the time: in "2024-03-05
  // 10:30-05:00" the 05 and 00 go to the zone.
  if (date_done && c == '-' && !f.after_t) {
    if (f.zone_sign != 0) return false;
    f.zone_sign = -1;
    f.time_complete = true;
  }
  // Stored last, because the tests above need the previous separator.
  f.last_separator = c;
  return true;
}

// Turns the collected fields into checked parts. The output may already be written when this
// returns false, so it counts only on true.
bool Complete(Fields& f, DateTimeParts& parts, int nearest_century) {
  if (f.year >= 0 && f.month < 0 && f.day < 0 && !f.week_date && f.day_of_year < 0) {
    if (f.last_separator == '-') return false;
    if (f.year_digits < kTwoDigitYear && f.first_number_digits != kTwoDigitYear) return false;
    // A lone two-digit number held as the year is a century: "19" becomes 1900. A full year such
    // as "2024" is kept and becomes 1 January below.
    if (f.year_digits != kFullYearDigits) {
      f.year *= 100;
      f.year_digits = kFullYearDigits;
    }
  }
  if (f.year >= 0 && f.year_digits < kFullYearDigits) {
    // With nearest_century 50, year 49 becomes 2049 and year 50 becomes 1950.
    f.year += f.year >= nearest_century ? kBaseCentury : kNextCentury;
  }
  DateTimeParts today;
  CurrentDateParts(today);
  if (f.year < 0) {
    f.year = today.year;
    if (f.month < 0) f.month = today.month + 1;
    // A month name without a day means the first of that month; otherwise today's day is used.
    if (f.day < 0) f.day = f.month_name ? 1 : today.day;
  }
  // Reached unset only when the text gave a year, so "Mar 2024" is 1 March and takes nothing from
  // today.
  if (f.month < 0) f.month = 1;
  if (f.day < 0) f.day = 1;
  int64_t day_number = -1;
  if (f.week_date) {
    if (f.week < 1 || f.week > kMaxWeek) return false;
    if (f.week_day < 0) f.week_day = 1;
    if (f.week_day < 1 || f.week_day > kDaysPerWeek) return false;
    // 4 January lies in ISO week 1 of every year, which makes it the fixed point for counting
    // weeks.
    const int64_t jan4 = DateToMinutes(1, 4, f.year);
    const int64_t jan4_iso = (jan4 + 2 + 6) % kDaysPerWeek + 1;  // Monday 1 .. Sunday 7
    // Day of the year, from 1. For 2024-W05-1, 4 January is a Thursday (4), so 5 * 7 + 1 - 7 = 29,
    // which is 29 January. It can be below 1: 2025-W01-1 gives -1, which is 30 December 2024.
    const int64_t ordinal = f.week * kDaysPerWeek + f.week_day - (jan4_iso + 3);
    // The last ISO week may reach three days into the next year: 2020-W53-7 has ordinal 369 = 366
    // + 3, which is 3 January 2021.
    const int limit = (IsLeapYear(f.year) ? 366 : 365) + kWeekDateSlack;
    if (ordinal > limit) return false;
    day_number = DateToMinutes(1, 1, f.year) + ordinal - 1;
  } else if (f.day_of_year >= 0) {
    const int limit = IsLeapYear(f.year) ? 366 : 365;
    if (f.day_of_year < 1 || f.day_of_year > limit) return false;
    day_number = DateToMinutes(1, 1, f.year) + f.day_of_year - 1;
  }
  if (day_number >= 0) {
    // Going through the day number also corrects the year when a week date crosses into a
    // neighbouring one.
    DateTimeParts decoded;
    MinutesToDateFields(MinutesFromDay(day_number, 0), decoded);
    f.year = decoded.year;
    f.month = decoded.month + 1;
    f.day = decoded.day;
  }
  if (f.hour < 0) f.hour = 0;
  if (f.minute < 0) f.minute = 0;
  if (f.second < 0) f.second = 0;
  if (f.month < 1 || f.month > 12 || f.year > UINT16_MAX) return false;
  parts = DateTimeParts{};
  parts.year = static_cast<uint16_t>(f.year);
  parts.month = static_cast<uint8_t>(f.month - 1);
  parts.day = static_cast<uint8_t>(std::min(f.day, 255));
  if (f.hour == 24 && f.minute == 0 && f.second == 0 && f.micro == 0) {
    // 24:00 of a complete date is the start of the next day.
    StoredTimestamp next;
    // ValidateDateFields refuses hour 24, so the date is checked at 00:00 before the day is added:
    // 31 December 2024 24:00 gives 1 January 2025.
    parts.hour = 0;
    if (!ValidateDateFields(parts)) return false;
    next.minutes = TimestampAddDays(DateFieldsToMinutes(parts), 1);
    MinutesToDateFields(next.minutes, parts);
    return true;
  }
  // Tested before the narrowing to a byte, where 256 would turn into 0 and pass.
  if (f.hour > 255 || f.minute > 255 || f.second > 255) return false;
  parts.hour = static_cast<uint8_t>(f.hour);
  parts.minute = static_cast<uint8_t>(f.minute);
  parts.second = static_cast<uint8_t>(f.second);
  parts.microsecond = static_cast<uint32_t>(f.micro);
  if (!ValidateDateFields(parts)) return false;
  // The round trip derives the weekday and day of year. Only those two are copied back, because
  // the minute count has no seconds.
  DateTimeParts full;
  MinutesToDateFields(DateFieldsToMinutes(parts), full);
  parts.weekday = full.weekday;
  parts.day_of_year = full.day_of_year;
  return true;
}

}  // namespace

bool ParseDateTimeText(std::string_view text, DateTimeParts& parts, int date_order,
                       std::span<const DateNameTable* const> names, int nearest_century,
                       int16_t& zone) {
  // Set before the first return, so the caller gets a defined zone on failure too.
  zone = kNoZone;
  size_t start = 0;
  while (start < text.size() && IsWhite(text[start])) ++start;
  text = text.substr(start);
  if (text.empty()) return false;
  Tokenizer tokens(text, names);
  Fields f;
  Token t;
  bool failed = false;
  while (tokens.Next(t, failed)) {
    if (failed) return false;
    bool ok = true;
    const bool separator = t.kind == TokenKind::kSeparator;
    switch (t.kind) {
      case TokenKind::kNumber:
        ok = TakeNumber(f, t, date_order);
        break;
      case TokenKind::kMonth:
        if (f.month >= 0) {
          // Only as MDY with no year yet: the earlier number was a two-digit year.
          if (date_order != kOrderMdy || f.year >= 0) return false;
          f.year = f.month;
          f.year_digits = kTwoDigitYear;
        }
        f.month = static_cast<int>(t.value);
        f.month_name = true;
        break;
      case TokenKind::kDay:
        // A day name may appear once and is only noted; it does not change the date.
        if (f.day_name) return false;
        f.day_name = true;
        break;
      case TokenKind::kWeek:
        ok = TakeWeekNumber(f, t);
        break;
      case TokenKind::kAm:
      case TokenKind::kPm: {
        // Under YMD the 3 of "3 pm" was stored as the year. It moves to the hour, and the cleared
        // year lets Complete use today's date.
        if (f.numbers_read == 1 && f.hour < 0 && f.year >= 0 && f.month < 0) {
          f.hour = f.year;
          f.year = -1;
        }
        if (t.kind == TokenKind::kAm) {
          // 12 AM becomes hour 0, and a larger hour is refused.
          if (f.hour > kNoon) return false;
          if (f.hour == kNoon) f.hour = 0;
        } else {
          // 12 PM stays 12 and 3 PM becomes 15; PM with hour 0 or no hour is refused.
          if (f.hour <= 0) return false;
          if (f.hour < kNoon) f.hour += kNoon;
        }
        f.time_started = f.time_complete = true;
        break;
      }
      case TokenKind::kT:
        if (f.year < 0) return false;
        // Keeps TakeSeparator from reading a '-' that follows the T as a zone sign.
        f.after_t = true;
        f.time_started = true;
        break;
      case TokenKind::kZ:
        f.zone_z = true;
        break;
      case TokenKind::kPlus:
        // A zone has one sign, whether it came from '+' here or from '-' in TakeSeparator.
        if (f.zone_sign != 0) return false;
        f.zone_sign = 1;
        f.time_complete = true;
        break;
      case TokenKind::kSeparator:
        ok = TakeSeparator(f, t.separator);
        break;
    }
    if (!ok) return false;
    // Separators leave after_t standing; the next number or word clears it.
    if (!separator && t.kind != TokenKind::kT) f.after_t = false;
    f.last_was_separator = separator;
  }
  if (!Complete(f, parts, nearest_century)) return false;
  // Z wins over a signed offset. Otherwise "-5:30" gives -(5 * 60 + 30) = -330, and a sign without
  // digits leaves kNoZone. The parts stay as written in the text and are not shifted by the zone.
  if (f.zone_z) {
    zone = 0;
  } else if (f.zone_sign != 0 && f.zone_hours >= 0) {
    zone = static_cast<int16_t>(f.zone_sign *
                                (f.zone_hours * kMinutesPerHour + std::max(f.zone_minutes, 0)));
  }
  return true;
}

}  // namespace zm
