#pragma once

#include <cstdint>
#include <string_view>

#include "zmprov/engine/datetime/timestamp.h"

namespace zm {

// Date part codes as the parser assigns them to part names.
enum class SqlDatePart : int16_t {
  kYear = 1,
  kMonth = 2,
  kDay = 3,
  kHour = 4,
  kMinute = 5,
  kSecond = 6,
  kWeekday = 7,
  kQuarter = 8,
  kWeek = 9,
  kDayOfYear = 10,
  kMillisecond = 11,
  kMicrosecond = 12,
  kCalWeekOfYear = 13,
  kCalYearOfWeek = 14,
  kCalDayOfWeek = 15,
  kTzOffset = 16,
};

int64_t DsDatePartValue(int part, const StoredTimestamp& t);
// The signed distance from t1 to t2 in a part's units.
int64_t DsDateDiffPart(int part, const StoredTimestamp& t1, const StoredTimestamp& t2);
// "Z" or "z", or [+-]hh:mm with hours below 15 and minutes below 60, within -899..899.
bool DsParseZoneOffset(std::string_view text, int16_t& minutes);
// The picture of a CONVERT style, or an empty view for an unknown style.
std::string_view DsConvertStylePicture(int32_t style);

}  // namespace zm
