#include "platform/database/variant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::database {
namespace {

using Wide = unsigned __int128;

constexpr Wide kMaxMantissa = (static_cast<Wide>(1) << 96) - 1;
constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMillisecondsPerSecond = 1000;
constexpr int64_t kMillisecondsPerDay = kSecondsPerDay * kMillisecondsPerSecond;
constexpr double kMaxOleDays = 3e6;  // beyond year 9999 either way
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;
// Days from 1970-01-01 to the OLE epoch 1899-12-30.
constexpr int64_t kOleEpochDays = -25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool ReadDigits(std::string_view text, size_t at, size_t count, int* value) {
  if (at + count > text.size()) return false;
  int result = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
  }
  *value = result;
  return true;
}

}  // namespace

std::optional<Decimal> DecimalFromText(std::string_view text) {
  Decimal result;
  size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    if (text[at] == '-') result.sign = Decimal::kNegative;
    ++at;
  }
  Wide mantissa = 0;
  bool any_digit = false;
  bool in_fraction = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.' && !in_fraction) {
      in_fraction = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    any_digit = true;
    mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
    if (mantissa > kMaxMantissa) return std::nullopt;
    if (in_fraction) {
      if (result.scale == Decimal::kMaxScale) return std::nullopt;
      ++result.scale;
    }
  }
  if (!any_digit) return std::nullopt;
  result.low = static_cast<uint64_t>(mantissa);
  result.high = static_cast<uint32_t>(mantissa >> 64);
  if (mantissa == 0) result.sign = 0;
  return result;
}

std::string DecimalToText(const Decimal& value) {
  Wide mantissa = (static_cast<Wide>(value.high) << 64) | value.low;
  // Digits from the last one backwards: the fraction first, then at least one whole digit.
  std::vector<char> reversed;
  for (size_t i = 0; mantissa != 0 || i <= value.scale; ++i) {
    reversed.push_back(static_cast<char>('0' + static_cast<int>(mantissa % 10)));
    mantissa /= 10;
  }
  size_t fraction_digits = value.scale;
  size_t skip = 0;
  while (skip < fraction_digits && reversed[skip] == '0') ++skip;
  fraction_digits -= skip;
  std::string text;
  const bool zero = std::all_of(reversed.begin(), reversed.end(), [](char c) { return c == '0'; });
  if ((value.sign & Decimal::kNegative) != 0 && !zero) text.push_back('-');
  for (size_t i = reversed.size(); i > value.scale; --i) text.push_back(reversed[i - 1]);
  if (fraction_digits != 0) {
    text.push_back('.');
    for (size_t i = value.scale; i > skip; --i) text.push_back(reversed[i - 1]);
  }
  return text;
}

Variant Variant::Integer(int64_t value, VariantType type) {
  Variant v(type);
  v.integer_ = value;
  return v;
}

Variant Variant::Double(double value) {
  Variant v(VariantType::kDouble);
  v.real_ = value;
  return v;
}

Variant Variant::Date(double ole_date) {
  Variant v(VariantType::kDate);
  v.real_ = ole_date;
  return v;
}

Variant Variant::Text(std::u16string value) {
  Variant v(VariantType::kText);
  v.text_ = std::move(value);
  return v;
}

Variant Variant::Bool(bool value) {
  Variant v(VariantType::kBool);
  v.integer_ = value ? 1 : 0;
  return v;
}

Variant Variant::Dec(Decimal value) {
  Variant v(VariantType::kDecimal);
  v.decimal_ = value;
  return v;
}

Variant Variant::Bytes(std::vector<uint8_t> value) {
  Variant v(VariantType::kByteArray);
  v.bytes_ = std::move(value);
  return v;
}

std::optional<double> OleDateFromCivil(const CivilTime& t) {
  if (t.year < kMinYear || t.year > kMaxYear || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > DaysInMonth(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
      t.minute > 59 || t.second < 0 || t.second > 59) {
    return std::nullopt;
  }
  const int64_t days = DaysFromCivil(t.year, t.month, t.day) - kOleEpochDays;
  const double fraction =
      static_cast<double>(t.hour * kSecondsPerHour + t.minute * kSecondsPerMinute + t.second) /
      static_cast<double>(kSecondsPerDay);
  const double whole = static_cast<double>(days);
  return days >= 0 ? whole + fraction : whole - fraction;
}

std::optional<CivilTime> CivilFromOleDate(double ole_date) {
  if (!std::isfinite(ole_date) || std::fabs(ole_date) > kMaxOleDays) return std::nullopt;
  const double whole = std::trunc(ole_date);
  const double fraction = std::fabs(ole_date - whole);
  // To the millisecond first, so that a whole second stored as a fraction a hair below it stays
  // that second; then milliseconds are dropped.
  const int64_t milliseconds = std::llround(fraction * static_cast<double>(kMillisecondsPerDay));
  int64_t seconds = milliseconds / kMillisecondsPerSecond;
  int64_t days = static_cast<int64_t>(whole);
  if (seconds >= kSecondsPerDay) {
    seconds -= kSecondsPerDay;
    days += ole_date >= 0 ? 1 : -1;
  }
  CivilTime t;
  CivilFromDays(days + kOleEpochDays, &t.year, &t.month, &t.day);
  if (t.year < kMinYear || t.year > kMaxYear) return std::nullopt;
  t.hour = static_cast<int>(seconds / kSecondsPerHour);
  t.minute = static_cast<int>(seconds % kSecondsPerHour / kSecondsPerMinute);
  t.second = static_cast<int>(seconds % kSecondsPerMinute);
  return t;
}

std::string FormatCivil(const CivilTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

std::optional<CivilTime> ParseCivil(std::string_view text) {
  constexpr size_t kDateLength = 10;
  constexpr size_t kDateTimeLength = 19;
  CivilTime t;
  if (!ReadDigits(text, 0, 4, &t.year) || text.size() < kDateLength || text[4] != '-' ||
      !ReadDigits(text, 5, 2, &t.month) || text[7] != '-' || !ReadDigits(text, 8, 2, &t.day)) {
    return std::nullopt;
  }
  if (text.size() > kDateLength) {
    if (text.size() < kDateTimeLength || (text[10] != ' ' && text[10] != 'T') ||
        !ReadDigits(text, 11, 2, &t.hour) || text[13] != ':' ||
        !ReadDigits(text, 14, 2, &t.minute) || text[16] != ':' ||
        !ReadDigits(text, 17, 2, &t.second)) {
      return std::nullopt;
    }
    std::string_view rest = text.substr(kDateTimeLength);
    if (!rest.empty() && rest[0] == '.') {
      size_t digits = 1;
      while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
      rest.remove_prefix(digits);
    }
    if (!rest.empty()) return std::nullopt;
  }
  if (!OleDateFromCivil(t)) return std::nullopt;
  return t;
}

}  // namespace platform::database
