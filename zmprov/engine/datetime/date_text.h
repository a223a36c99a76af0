#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zmprov/engine/datetime/calendar.h"
#include "zmprov/engine/datetime/timestamp.h"

namespace zm {

// A language's day, month and AM/PM names in the 48 slots the pictures use: 0-6 long day names,
// 8-14 short ones, 16-27 long month names, 29-40 short ones, 42/43 long and 44/45 short AM/PM.
inline constexpr int kNameSlots = 48;
inline constexpr int kLongDayNames = 0;
inline constexpr int kShortDayNames = 8;
inline constexpr int kLongMonthNames = 16;
inline constexpr int kShortMonthNames = 29;
inline constexpr int kLongAm = 42;
inline constexpr int kLongPm = 43;
inline constexpr int kShortAm = 44;
inline constexpr int kShortPm = 45;
using DateNameTable = std::array<const char*, kNameSlots>;
const DateNameTable& EnglishDateNames();

// Formats parts by a picture (YYYY-MM-DD HH:NN:SS.SSS and the rest). Output stops at capacity;
// `zone` is the offset in minutes shown by '+' fields. Returns the length written.
size_t FormatPictureCore(const DateTimeParts& parts, char* out, size_t capacity,
                         std::string_view picture, const DateNameTable& names,
                         bool count_characters, int16_t zone);
// Decodes a stored value and formats it into at most 100 bytes.
std::string FormatTimestampPicture(const StoredTimestamp& value, std::string_view picture,
                                   int16_t zone);

// Parses text by a picture; missing year, month or day come from today.
bool ParseTimestampByPicture(std::string_view text, DateTimeParts& parts, std::string_view picture,
                             std::span<const DateNameTable* const> names, int nearest_century);

// Free-form date and time text under a date order (1 YMD, 2 MDY, 3 DMY). zone is kNoZone when
// the text gives none.
bool ParseDateTimeText(std::string_view text, DateTimeParts& parts, int date_order,
                       std::span<const DateNameTable* const> names, int nearest_century,
                       int16_t& zone);

// Small helpers shared by the parsers.
size_t MatchName(std::string_view text, std::span<const DateNameTable* const> names, int first,
                 int count, int* index);

}  // namespace zm
