/*
 * Implements the date and time built-ins, together with CONVERT and the UUID functions, as bodies
 * that InstallDateBodies enters in the opcode table. A typical body reads its arguments through
 * TimeOf into a StoredTimestamp, works on that or on its decoded DateTimeParts, and stores a
 * number, text or timestamp in the frame's result. Part extraction and differences meet in
 * DsDatePartValue and DsDateDiffPart, which take SqlDatePart codes. In the decoded parts month,
 * weekday and day of year count from 0, with Sunday as weekday 0, and the microseconds of a stored
 * timestamp cover the whole minute, seconds included.
 */
#include "zmprov/query/functions/datetime/date_functions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "zmprov/engine/collation/char_cell.h"
#include "zmprov/engine/convert/convert.h"
#include "zmprov/engine/datetime/calendar.h"
#include "zmprov/engine/datetime/date_text.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/query/functions/body_support.h"

namespace zm {
namespace {

constexpr int kDaysPerWeek = 7;
constexpr int kMonthsPerQuarter = 3;
// Also used as the number of seconds in a minute.
constexpr int kMinutesPerHour = 60;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMillisPerMinute = 60000;
constexpr int64_t kMicrosPerMilli = 1000;
// In minutes, the same as 14:59: 14 * 60 + 59 = 899.
constexpr int kMaxOffset = 899;
constexpr int kMaxOffsetHours = 15;
// Longer date texts and pictures are cut to this many bytes before they are parsed or applied.
constexpr size_t kMaxDateText = 99;
constexpr int kIsoThursday = 4;
constexpr int kIsoWednesday = 3;

// The value of a date, time, timestamp or zoned timestamp argument in its stored form.
StoredTimestamp TimeOf(const ValueRef& v) {
  // These types already hold the stored form; any other type is converted by GetTimestamp. An
  // error left pending by that conversion is noticed at the latest in DsEvalBuiltin, which then
  // makes the result NULL.
  switch (v.Type()) {
    case SqlType::kDate:
    case SqlType::kTime:
    case SqlType::kTimestamp:
    case SqlType::kTimestampTz:
      return v.GetStoredTimestamp();
    default:
      return v.GetTimestamp();
  }
}

// Only the zoned type carries an offset; for the others the zone field is ignored and 0 is used.
int16_t ZoneOf(const ValueRef& v, const StoredTimestamp& t) {
  return v.Type() == SqlType::kTimestampTz ? t.zone : 0;
}

// Truncates to the timestamp increment before storing. Bodies that store directly, such as DateAdd
// and DateOnly, skip that step.
BodyResult StoreTime(BuiltinFrame& f, StoredTimestamp t) {
  TimestampTruncateToIncrement(t);
  f.result.SetStoredTimestamp(t);
  return BodyResult::kValue;
}

// Steps back from the date to 1 January. For weekday 2 and day of year 10 the difference is -8,
// whose remainder in C++ is -1, and adding 7 gives 6, a Saturday; without the second step the
// result could be negative.
int JanuaryFirstWeekday(const DateTimeParts& p) {
  return ((p.weekday - p.day_of_year) % kDaysPerWeek + kDaysPerWeek) % kDaysPerWeek;
}

// Weekday of 31 December of a year (Sunday 0) by the Gregorian rule.
int YearEndWeekday(int64_t y) {
  // For 2020: 2020 + 505 - 20 + 5 = 2510, and 2510 % 7 = 4, a Thursday.
  return static_cast<int>((y + y / 4 - y / 100 + y / 400) % kDaysPerWeek);
}
// An ISO year has 53 weeks when it ends on a Thursday or begins on one. The second case shows as
// the previous year ending on a Wednesday.
int IsoWeeksInYear(int64_t y) {
  return YearEndWeekday(y) == kIsoThursday || YearEndWeekday(y - 1) == kIsoWednesday ? 53 : 52;
}

void IsoWeek(const DateTimeParts& p, int64_t& week, int64_t& year) {
  int iso_weekday = p.weekday == 0 ? kDaysPerWeek : p.weekday;  // Monday 1 .. Sunday 7
  year = p.year;
  // Day of year counts from 0, hence the + 1. Friday 1 January 2021 gives (0 + 1 - 5 + 10) / 7 =
  // 0, so it falls in the last week of 2020, week 53. Tuesday 31 December 2024 gives (365 + 1 - 2
  // + 10) / 7 = 53, but 2024 has 52 weeks, so it is week 1 of 2025.
  week = (p.day_of_year + 1 - iso_weekday + 10) / kDaysPerWeek;
  if (week < 1) {
    --year;
    week = IsoWeeksInYear(year);
  } else if (week > IsoWeeksInYear(year)) {
    ++year;
    week = 1;
  }
}

// Moves a value to offset 0, with the range and direction checks.
bool ToUtc(const ValueRef& v, StoredTimestamp& out) {
  StoredTimestamp t = TimeOf(v);
  int16_t zone = ZoneOf(v, t);
  // The offset is subtracted: 10:00 at +120 minutes becomes 08:00. A false return means the shift
  // failed and the output must not be used.
  return TimestampDateAdd(out, DatePart::kMinute, -static_cast<int64_t>(zone), t);
}

const DateNameTable& Names() { return EnglishDateNames(); }

BodyResult AppendCapitalized(BuiltinFrame& f, std::string_view text) {
  ResultText out(f.result, f.width);
  out.Append(text);
  if (out.Length() > 0) {
    Collation c = CurrentCollation();
    CharCell cell;
    uint8_t* data = out.Data();
    size_t n = cell.Load(c, {data, out.Length()});
    size_t before = cell.Length(c);
    cell.ToUpper(c);
    // The byte is replaced in place only if the first character takes one byte both before and
    // after the change, so the text length already recorded stays right.
    if (n == 1 && before == 1 && cell.Length(c) == 1) data[0] = cell.Byte(c, 0);
  }
  return BodyResult::kValue;
}

std::string OffsetText(int16_t zone) {
  // The sign is split off first so that division and remainder work on a positive number: -330
  // gives 330, then 05 and 30, and the text "-05:30".
  int z = zone < 0 ? -zone : zone;
  std::array<char, 8> text{};
  text[0] = zone < 0 ? '-' : '+';
  text[1] = static_cast<char>('0' + z / kMinutesPerHour / 10);
  text[2] = static_cast<char>('0' + z / kMinutesPerHour % 10);
  text[3] = ':';
  text[4] = static_cast<char>('0' + z % kMinutesPerHour / 10);
  text[5] = static_cast<char>('0' + z % kMinutesPerHour % 10);
  return std::string(text.data(), 6);
}

BodyResult DateAdd(BuiltinFrame& f) {
  int part = f.Arg(0).GetSmallInt();
  int64_t n = f.Arg(1).GetInt();
  StoredTimestamp t = TimeOf(f.Arg(2));
  StoredTimestamp out;
  // Unlike the AddPart bodies, a shift that fails here yields no value, and the sum is stored
  // without truncation to the increment.
  if (!TimestampDateAdd(out, static_cast<DatePart>(part), n, t)) return BodyResult::kNoValue;
  f.result.SetStoredTimestamp(out);
  return BodyResult::kValue;
}

BodyResult DateDiff(BuiltinFrame& f) {
  int part = f.Arg(0).GetSmallInt();
  StoredTimestamp a;
  StoredTimestamp b;
  // Both values are moved to offset 0 first, so 10:00 at +02:00 and 09:00 at +01:00 are zero
  // minutes apart.
  if (!ToUtc(f.Arg(1), a) || !ToUtc(f.Arg(2), b)) return BodyResult::kNoValue;
  return SetInt(f, DsDateDiffPart(part, a, b));
}

BodyResult DateFormat(BuiltinFrame& f) {
  StoredTimestamp t = TimeOf(f.Arg(0));
  std::string_view picture = TextView(f.Arg(1));
  picture = picture.substr(0, kMaxDateText);
  std::string text = FormatTimestampPicture(t, picture, ZoneOf(f.Arg(0), t));
  return SetText(f, text);
}

BodyResult DateName(BuiltinFrame& f) {
  int part = f.Arg(0).GetSmallInt();
  StoredTimestamp t = TimeOf(f.Arg(1));
  DateTimeParts p;
  TimestampDecode(t, p);
  switch (static_cast<SqlDatePart>(part)) {
    case SqlDatePart::kMonth:
      // The decoded month counts from 0 and so serves directly as the offset from the first month
      // name; the weekday below works the same way with Sunday first.
      return AppendCapitalized(
          f, Names()[static_cast<size_t>(kLongMonthNames) + static_cast<size_t>(p.month)]);
    case SqlDatePart::kWeekday:
      return AppendCapitalized(
          f, Names()[static_cast<size_t>(kLongDayNames) + static_cast<size_t>(p.weekday)]);
    case SqlDatePart::kTzOffset:
      return AppendCapitalized(f, OffsetText(ZoneOf(f.Arg(1), t)));
    default:
      // Parts without a name come out as their number in digits.
      return AppendCapitalized(f, std::to_string(DsDatePartValue(part, t)));
  }
}

BodyResult DatePartBody(BuiltinFrame& f) {
  int part = f.Arg(0).GetSmallInt();
  StoredTimestamp t = TimeOf(f.Arg(1));
  // Handled here because DsDatePartValue gets no argument type and returns 0 for this part.
  if (part == static_cast<int>(SqlDatePart::kTzOffset)) return SetInt(f, ZoneOf(f.Arg(1), t));
  return SetInt(f, DsDatePartValue(part, t));
}

BodyResult DateOnly(BuiltinFrame& f) {
  StoredTimestamp t = TimeOf(f.Arg(0));
  t.minutes = TimestampDateOnly(t.minutes);
  // This field also holds the seconds, so clearing the minutes of the day alone would leave up to
  // 59 seconds behind.
  t.microseconds = 0;
  f.result.SetStoredTimestamp(t);
  return BodyResult::kValue;
}
BodyResult DateTime(BuiltinFrame& f) {
  f.result.SetStoredTimestamp(TimeOf(f.Arg(0)));
  return BodyResult::kValue;
}

// The part is a template argument, so each instance is a plain function that fits a table entry.
template <SqlDatePart P>
BodyResult PartSmall(BuiltinFrame& f) {
  return SetSmall(f, DsDatePartValue(static_cast<int>(P), TimeOf(f.Arg(0))));
}
BodyResult Quarter(BuiltinFrame& f) {
  return SetInt(f, DsDatePartValue(static_cast<int>(SqlDatePart::kQuarter), TimeOf(f.Arg(0))));
}

BodyResult DayName(BuiltinFrame& f) {
  DateTimeParts p;
  TimestampDecode(TimeOf(f.Arg(0)), p);
  return AppendCapitalized(
      f, Names()[static_cast<size_t>(kLongDayNames) + static_cast<size_t>(p.weekday)]);
}
BodyResult MonthName(BuiltinFrame& f) {
  DateTimeParts p;
  TimestampDecode(TimeOf(f.Arg(0)), p);
  return AppendCapitalized(
      f, Names()[static_cast<size_t>(kLongMonthNames) + static_cast<size_t>(p.month)]);
}

// Counts since the epoch.
BodyResult Days(BuiltinFrame& f) { return SetInt(f, TimestampDayNumber(TimeOf(f.Arg(0)).minutes)); }
BodyResult Hours(BuiltinFrame& f) {
  return SetInt(f, AbsoluteMinutes(TimeOf(f.Arg(0)).minutes) / kMinutesPerHour);
}
BodyResult Minutes(BuiltinFrame& f) { return SetInt(f, AbsoluteMinutes(TimeOf(f.Arg(0)).minutes)); }
BodyResult Seconds(BuiltinFrame& f) {
  StoredTimestamp t = TimeOf(f.Arg(0));
  // Needs 64 bits: day 24856 alone makes 2147558400 seconds, above the largest signed 32-bit
  // number.
  return SetBig(f, TimestampDayNumber(t.minutes) * kSecondsPerDay +
                       TimestampMinuteOfDay(t.minutes) * kMinutesPerHour +
                       t.microseconds / kMicrosPerSecond);
}
BodyResult Weeks(BuiltinFrame& f) {
  f.result.Store<uint32_t>(static_cast<uint32_t>(TimestampWeekNumber(TimeOf(f.Arg(0)).minutes)));
  return BodyResult::kValue;
}
BodyResult Months(BuiltinFrame& f) {
  DateTimeParts p;
  TimestampDecode(TimeOf(f.Arg(0)), p);
  // January 2000 gives 24000 + 1 - 2 = 23999 and December 1999 gives 23998, so neighbouring months
  // differ by 1 across a new year as well.
  return SetInt(f, 12 * static_cast<int64_t>(p.year) + (p.month + 1) - 2);
}
// Adding without range checks.
template <DatePart P>
BodyResult AddPart(BuiltinFrame& f) {
  StoredTimestamp t = TimeOf(f.Arg(0));
  TimestampAddPart(P, f.Arg(1).GetInt(), t);
  return StoreTime(f, t);
}

// Distances from t1 to t2.
template <int64_t (*Between)(uint32_t, uint32_t)>
BodyResult Distance(BuiltinFrame& f) {
  // Only the minute fields are passed on, so seconds play no part, and zone offsets are not
  // applied either.
  return SetInt(f, Between(TimeOf(f.Arg(0)).minutes, TimeOf(f.Arg(1)).minutes));
}
BodyResult SecondsBetween(BuiltinFrame& f) {
  // Takes whole timestamps, since the seconds are kept in the microseconds field.
  return SetBig(f, TimestampDiffSeconds(TimeOf(f.Arg(0)), TimeOf(f.Arg(1))));
}
BodyResult YearsBetweenBody(BuiltinFrame& f) {
  return SetSmall(f, YearsBetween(TimeOf(f.Arg(0)).minutes, TimeOf(f.Arg(1)).minutes));
}

BodyResult Now(BuiltinFrame& f) {
  StoredTimestamp t;
  CurrentTimestamp(t);
  return StoreTime(f, t);
}
BodyResult NowUtc(BuiltinFrame& f) {
  StoredTimestamp t;
  CurrentUtcTimestamp(t);
  return StoreTime(f, t);
}
BodyResult Today(BuiltinFrame& f) {
  StoredTimestamp t;
  CurrentDate(t);
  f.result.SetStoredTimestamp(t);
  return BodyResult::kValue;
}

BodyResult Ymd(BuiltinFrame& f) {
  int year = f.Arg(0).GetSmallInt();
  int month = f.Arg(1).GetSmallInt();
  int day = f.Arg(2).GetSmallInt();
  constexpr int kMonths = 12;
  int index = month - 1;
  // Rounds toward the earlier year for months outside 1 to 12. Month 14 has index 13, carry 1 and
  // becomes February of the next year; month 0 has index -1, carry -1 and becomes December of the
  // year before.
  int carry = index >= 0 ? index / kMonths : -((kMonths - 1 - index) / kMonths);
  DateTimeParts p;
  int y = year + carry;
  p.year = static_cast<uint16_t>(y);
  p.month = static_cast<uint8_t>(index - carry * kMonths);
  p.day = static_cast<uint8_t>(day);
  // Year and day are tested as int because the narrowed fields could hide a bad value: day 257
  // would be stored as 1. The normalized fields serve only for this check; the conversion below
  // receives the original year and month.
  if (y < 1 || day < 1 || day > UINT8_MAX || !ValidateDateFields(p)) {
    SetErrorTypeConversion(SqlType::kTimestamp, SqlType::kSmallint);
    return BodyResult::kNoValue;
  }
  StoredTimestamp t;
  t.minutes = MinutesFromDay(DateToMinutesNormalized(year, month, day), 0);
  f.result.SetStoredTimestamp(t);
  return BodyResult::kValue;
}

BodyResult IsDate(BuiltinFrame& f) {
  // The opcode is non-strict, so a NULL gets here and is answered with 0, not NULL.
  if (f.IsNull(0)) return SetInt(f, 0);
  std::string_view text = TextView(f.Arg(0)).substr(0, kMaxDateText);
  const DatabaseSettings& s = CurrentDatabaseSettings();
  const DateNameTable* names[] = {&EnglishDateNames()};
  DateTimeParts p;
  int16_t zone = kNoZone;
  return SetInt(f, ParseDateTimeText(text, p, s.DateOrder(), names, s.nearest_century, zone));
}

// Reads an offset given as text or as a number of minutes. On failure it has set an error and the
// caller returns no value.
bool OffsetArgument(const ValueRef& v, int16_t& offset) {
  constexpr size_t kMaxZoneText = 127;
  if (v.Type() == SqlType::kVarchar) {
    std::string_view text = TextView(v);
    if (text.size() > kMaxZoneText || !DsParseZoneOffset(text, offset)) {
      SetErrorStrLen(SqlCode::kBadArgument, text.data(),
                     static_cast<uint32_t>(std::min(text.size(), kMaxZoneText)));
      return false;
    }
    return true;
  }
  int32_t m = v.GetInt();
  if (ErrorPending()) return false;
  // Checked before the cast to 16 bits, which would turn 65596 into 60.
  if (m < -kMaxOffset || m > kMaxOffset) {
    SetErrorInt(SqlCode::kBadArgument, m);
    return false;
  }
  offset = static_cast<int16_t>(m);
  return true;
}

BodyResult SwitchOffset(BuiltinFrame& f) {
  int16_t offset = 0;
  if (!OffsetArgument(f.Arg(1), offset)) return BodyResult::kNoValue;
  StoredTimestamp out;
  // The offset goes through the engine's switch routine, which can fail; ToDateTimeOffset only
  // replaces the zone field.
  if (!TimestampSwitchOffset(out, TimeOf(f.Arg(0)), offset)) return BodyResult::kNoValue;
  f.result.SetStoredTimestamp(out);
  return BodyResult::kValue;
}

BodyResult ToDateTimeOffset(BuiltinFrame& f) {
  int16_t offset = 0;
  if (!OffsetArgument(f.Arg(1), offset)) return BodyResult::kNoValue;
  StoredTimestamp t = TimeOf(f.Arg(0));
  // The clock reading stays as it is: 10:00 with offset 60 becomes 10:00 at +01:00.
  t.zone = offset;
  f.result.SetStoredTimestamp(t);
  return BodyResult::kValue;
}

BodyResult NewId(BuiltinFrame& f) {
  if (!NewUuidValue(f.result.Data())) return BodyResult::kNoValue;
  return BodyResult::kValue;
}
// The types of argument and result decide the conversion, so one body serves both directions
// between text and UUID, and Convert falls back on it.
BodyResult ConvertByAssign(BuiltinFrame& f) {
  f.result.Assign(f.Arg(0));
  return ErrorPending() ? BodyResult::kNoValue : BodyResult::kValue;
}

// CONVERT between text and the date and time types.
BodyResult Convert(BuiltinFrame& f) {
  const ValueRef& x = f.Arg(0);
  // A missing style counts as 0, which has a picture of its own, so the configured formats are not
  // used in that case.
  int32_t style = f.Count() > 1 ? f.Arg(1).GetInt() : 0;
  const DatabaseSettings& s = CurrentDatabaseSettings();
  SqlType target = f.result.Type();
  if ((target == SqlType::kDate || target == SqlType::kTime || target == SqlType::kTimestamp) &&
      x.Type() == SqlType::kVarchar) {
    std::string_view text = TextView(x).substr(0, kMaxDateText);
    const DateNameTable* names[] = {&EnglishDateNames()};
    DateTimeParts p;
    bool ok;
    // Style -1 parses freely by the configured date order; other styles demand a picture, and an
    // unknown one uses the timestamp format even for a date or time target.
    if (style == -1) {
      int16_t zone = kNoZone;
      ok = ParseDateTimeText(text, p, s.DateOrder(), names, s.nearest_century, zone);
    } else {
      std::string_view picture = DsConvertStylePicture(style);
      if (picture.empty()) picture = s.timestamp_format;
      ok = ParseTimestampByPicture(text, p, picture, names, s.nearest_century);
    }
    if (!ok) {
      SetErrorTextConversion(SqlType::kTimestamp, text.data(), text.size());
      return BodyResult::kNoValue;
    }
    StoredTimestamp t;
    TimestampEncode(p, t);
    return StoreTime(f, t);
  }
  if (target == SqlType::kVarchar &&
      (x.Type() == SqlType::kDate || x.Type() == SqlType::kTime ||
       x.Type() == SqlType::kTimestamp || x.Type() == SqlType::kTimestampTz)) {
    std::string_view picture = DsConvertStylePicture(style);
    // Here -1 has no picture either, so it selects the configured format of the source type, as an
    // unknown style does.
    if (picture.empty()) {
      switch (x.Type()) {
        case SqlType::kDate:
          picture = s.date_format;
          break;
        case SqlType::kTime:
          picture = s.time_format;
          break;
        case SqlType::kTimestampTz:
          picture = s.timestamp_tz_format;
          break;
        default:
          picture = s.timestamp_format;
          break;
      }
    }
    StoredTimestamp t = x.GetStoredTimestamp();
    std::string text = FormatTimestampPicture(t, picture, ZoneOf(x, t));
    ResultText out(f.result, f.width);
    out.Append(text);
    return BodyResult::kValue;
  }
  return ConvertByAssign(f);
}

}  // namespace

// Many styles come in pairs, where adding 100 widens the year: 1 is mm/dd/yy and 101 is
// mm/dd/yyyy. Others, such as 8 and 108, share one picture. Convert relies on the empty view to
// fall back to the database formats.
std::string_view DsConvertStylePicture(int32_t style) {
  switch (style) {
    case 0:
    case 100:
      return "Mmm dd yyyy hh:nnAA";
    case 1:
      return "mm/dd/yy";
    case 2:
      return "yy.mm.dd";
    case 3:
      return "dd/mm/yy";
    case 4:
      return "dd.mm.yy";
    case 5:
      return "dd-mm-yy";
    case 6:
      return "dd Mmm yy";
    case 7:
      return "Mmm dd, yy";
    case 8:
    case 108:
      return "hh:nn:ss";
    case 9:
    case 109:
      return "Mmm dd yyyy hh:nn:ss:sssAA";
    case 10:
      return "mm-dd-yy";
    case 11:
      return "yy/mm/dd";
    case 12:
      return "yymmdd";
    case 13:
    case 113:
      return "dd Mmm yyyy hh:nn:ss:sss";
    case 14:
    case 114:
      return "hh:nn:ss:sss";
    case 20:
    case 120:
      return "yyyy-mm-dd hh:nn:ss";
    case 21:
    case 121:
      return "yyyy-mm-dd hh:nn:ss.sss";
    case 101:
      return "mm/dd/yyyy";
    case 102:
      return "yyyy.mm.dd";
    case 103:
      return "dd/mm/yyyy";
    case 104:
      return "dd.mm.yyyy";
    case 105:
      return "dd-mm-yyyy";
    case 106:
      return "dd Mmm yyyy";
    case 107:
      return "Mmm dd, yyyy";
    case 110:
      return "mm-dd-yyyy";
    case 111:
      return "yyyy/mm/dd";
    case 112:
      return "yyyymmdd";
    default:
      return {};
  }
}

int64_t DsDatePartValue(int part, const StoredTimestamp& t) {
  DateTimeParts p;
  TimestampDecode(t, p);
  switch (static_cast<SqlDatePart>(part)) {
    case SqlDatePart::kYear:
      return p.year;
    case SqlDatePart::kMonth:
      return p.month + 1;
    case SqlDatePart::kDay:
      return p.day;
    case SqlDatePart::kHour:
      return p.hour;
    case SqlDatePart::kMinute:
      return p.minute;
    case SqlDatePart::kSecond:
      return t.microseconds / kMicrosPerSecond;
    case SqlDatePart::kWeekday:
      return p.weekday + 1;
    case SqlDatePart::kQuarter:
      // May has month 4, and 4 / 3 + 1 = 2.
      return p.month / kMonthsPerQuarter + 1;
    case SqlDatePart::kWeek:
      // Week 1 contains 1 January and a new week starts each Sunday. If the year begins on a
      // Saturday, 2 January gives (6 + 1) / 7 + 1 = 2.
      return (JanuaryFirstWeekday(p) + p.day_of_year) / kDaysPerWeek + 1;
    case SqlDatePart::kDayOfYear:
      return p.day_of_year + 1;
    case SqlDatePart::kMillisecond:
      return (t.microseconds % kMicrosPerSecond) / kMicrosPerMilli;
    case SqlDatePart::kMicrosecond:
      return t.microseconds % kMicrosPerSecond;
    case SqlDatePart::kCalWeekOfYear:
    case SqlDatePart::kCalYearOfWeek: {
      int64_t week = 0;
      int64_t year = 0;
      IsoWeek(p, week, year);
      return static_cast<SqlDatePart>(part) == SqlDatePart::kCalWeekOfYear ? week : year;
    }
    case SqlDatePart::kCalDayOfWeek:
      // Runs from Monday 1 to Sunday 7, while kWeekday runs from Sunday 1 to Saturday 7.
      return p.weekday == 0 ? kDaysPerWeek : p.weekday;
    default:
      return 0;
  }
}

// Years, quarters, months and weeks count calendar boundaries crossed, so 31 December to 1 January
// is one year. Hours are elapsed time in full units. An unknown part gives 0.
int64_t DsDateDiffPart(int part, const StoredTimestamp& t1, const StoredTimestamp& t2) {
  DateTimeParts a;
  DateTimeParts b;
  TimestampDecode(t1, a);
  TimestampDecode(t2, b);
  const int64_t m1 = AbsoluteMinutes(t1.minutes);
  const int64_t m2 = AbsoluteMinutes(t2.minutes);
  switch (static_cast<SqlDatePart>(part)) {
    case SqlDatePart::kYear:
      return static_cast<int64_t>(b.year) - a.year;
    case SqlDatePart::kMonth:
      return 12 * (static_cast<int64_t>(b.year) - a.year) + (b.month - a.month);
    case SqlDatePart::kDay:
      return TimestampDayNumber(t2.minutes) - TimestampDayNumber(t1.minutes);
    case SqlDatePart::kHour:
      // Full hours only: from 10:59 to 11:01 are 2 minutes, so 0 hours.
      return (m2 - m1) / kMinutesPerHour;
    case SqlDatePart::kMinute:
      return m2 - m1;
    case SqlDatePart::kSecond:
      return TimestampDiffSeconds(t1, t2);
    case SqlDatePart::kQuarter:
      return (4 * static_cast<int64_t>(b.year) + b.month / kMonthsPerQuarter) -
             (4 * static_cast<int64_t>(a.year) + a.month / kMonthsPerQuarter);
    case SqlDatePart::kWeek: {
      // Both days are moved back to their Sunday, which makes the difference a multiple of 7.
      // Saturday to the next day therefore counts as one week.
      int64_t d1 = TimestampDayNumber(t1.minutes) - a.weekday;
      int64_t d2 = TimestampDayNumber(t2.minutes) - b.weekday;
      return (d2 - d1) / kDaysPerWeek;
    }
    case SqlDatePart::kDayOfYear:
      return static_cast<int64_t>(b.day_of_year) - a.day_of_year;
    case SqlDatePart::kMillisecond: {
      // Computed modulo 2^32 and read back as signed, so the result is exact only for distances
      // below about 24.8 days. One minute apart with 500 ms and 250 ms gives 60000 - 500 + 250 =
      // 59750.
      uint32_t ms = static_cast<uint32_t>(m2 - m1) * static_cast<uint32_t>(kMillisPerMinute) -
                    static_cast<uint32_t>(t1.microseconds / kMicrosPerMilli) +
                    static_cast<uint32_t>(t2.microseconds / kMicrosPerMilli);
      return static_cast<int32_t>(ms);
    }
    case SqlDatePart::kMicrosecond: {
      // The same wraparound applies, and in microseconds the signed range covers only about 35
      // minutes.
      uint32_t us = static_cast<uint32_t>(m2 - m1) * uint32_t{kMicrosPerMinute} - t1.microseconds +
                    t2.microseconds;
      return static_cast<int32_t>(us);
    }
    default:
      return 0;
  }
}

// The output is written only on success. One-digit fields are accepted, so "+5:7" gives 307, and
// "-05:30" gives -330.
bool DsParseZoneOffset(std::string_view text, int16_t& minutes) {
  if (text == "Z" || text == "z") {
    minutes = 0;
    return true;
  }
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return false;
  bool negative = text[0] == '-';
  size_t i = 1;
  auto number = [&](int& out) {
    size_t start = i;
    out = 0;
    constexpr int kCap = 1000;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // The cap keeps a long run of digits from overflowing int, and 1000 still lies above both
      // limits, so such a number is rejected below.
      out = std::min(out * 10 + (text[i] - '0'), kCap);
      ++i;
    }
    return i > start;
  };
  int hours = 0;
  int mins = 0;
  if (!number(hours) || i >= text.size() || text[i] != ':') return false;
  ++i;
  // The minutes must end the text; anything after them, even a space, makes it invalid.
  if (!number(mins) || i != text.size()) return false;
  if (hours >= kMaxOffsetHours || mins >= kMinutesPerHour) return false;
  int value = hours * kMinutesPerHour + mins;
  if (value > kMaxOffset) return false;
  minutes = static_cast<int16_t>(negative ? -value : value);
  return true;
}

void InstallDateBodies(BodyTable& t) {
  t[kOpConvert] = Convert;
  t[kOpDate] = DateOnly;
  t[kOpDateAdd] = DateAdd;
  t[kOpDateDiff] = DateDiff;
  t[kOpDateFormat] = DateFormat;
  t[kOpDateName] = DateName;
  t[kOpDatePart] = DatePartBody;
  t[kOpDateTime] = DateTime;
  t[kOpDay] = PartSmall<SqlDatePart::kDay>;
  t[kOpDayName] = DayName;
  t[kOpDaysOf] = Days;
  t[kOpDaysAdd] = AddPart<DatePart::kDay>;
  t[kOpDaysBetween] = Distance<DaysBetween>;
  t[kOpDow] = PartSmall<SqlDatePart::kWeekday>;
  t[kOpNow] = Now;
  t[kOpHour] = PartSmall<SqlDatePart::kHour>;
  t[kOpHoursOf] = Hours;
  t[kOpHoursAdd] = AddPart<DatePart::kHour>;
  t[kOpHoursBetween] = Distance<HoursBetween>;
  t[kOpIsDate] = IsDate;
  t[kOpMinute] = PartSmall<SqlDatePart::kMinute>;
  t[kOpMinutesOf] = Minutes;
  t[kOpMinutesAdd] = AddPart<DatePart::kMinute>;
  t[kOpMinutesBetween] = Distance<MinutesBetween>;
  t[kOpMonth] = PartSmall<SqlDatePart::kMonth>;
  t[kOpMonthName] = MonthName;
  t[kOpMonthsOf] = Months;
  t[kOpMonthsAdd] = AddPart<DatePart::kMonth>;
  t[kOpMonthsBetween] = Distance<MonthsBetween>;
  t[kOpNewId] = NewId;
  t[kOpNowUtc] = NowUtc;
  t[kOpQuarter] = Quarter;
  t[kOpSecond] = PartSmall<SqlDatePart::kSecond>;
  t[kOpSecondsOf] = Seconds;
  t[kOpSecondsAdd] = AddPart<DatePart::kSecond>;
  t[kOpSecondsBetween] = SecondsBetween;
  t[kOpStrToUuid] = ConvertByAssign;
  // The text and minute variants share a body, since OffsetArgument looks at the type of the
  // argument it gets.
  t[kOpSwitchOffsetText] = SwitchOffset;
  t[kOpSwitchOffsetMinutes] = SwitchOffset;
  t[kOpToDateTimeOffsetText] = ToDateTimeOffset;
  t[kOpToDateTimeOffsetMinutes] = ToDateTimeOffset;
  t[kOpToday] = Today;
  t[kOpUuidToStr] = ConvertByAssign;
  t[kOpWeeksOf] = Weeks;
  t[kOpWeeksAdd] = AddPart<DatePart::kWeek>;
  t[kOpWeeksBetween] = Distance<WeeksBetween>;
  t[kOpYear] = PartSmall<SqlDatePart::kYear>;
  t[kOpYearsAdd] = AddPart<DatePart::kYear>;
  t[kOpYearsBetween] = YearsBetweenBody;
  t[kOpYmd] = Ymd;
}

}  // namespace zm
