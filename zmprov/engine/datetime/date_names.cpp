/*
 * Supplies the English name table and the matcher that finds a day, month or AM/PM name at the
 * start of a text.
 */
#include "platform/text/ascii.h"
#include "zmprov/engine/datetime/date_text.h"

namespace zm {
namespace {

constexpr size_t kMinNameMatch = 2;

}  // namespace

const DateNameTable& EnglishDateNames() {
  // The empty strings hold the unused slots so that the other names keep their fixed positions.
  static const DateNameTable kNames = {
      "Sunday",    "Monday",   "Tuesday",  "Wednesday", "Thursday", "Friday", "Saturday", "",
      "Sun",       "Mon",      "Tue",      "Wed",       "Thu",      "Fri",    "Sat",      "",
      "January",   "February", "March",    "April",     "May",      "June",   "July",     "August",
      "September", "October",  "November", "December",  "",         "Jan",    "Feb",      "Mar",
      "Apr",       "May",      "Jun",      "Jul",       "Aug",      "Sep",    "Oct",      "Nov",
      "Dec",       "",         "am",       "pm",        "am",       "pm",     "",         ""};
  return kNames;
}

size_t MatchName(std::string_view text, std::span<const DateNameTable* const> names, int first,
                 int count, int* index) {
  for (const DateNameTable* table : names) {
    for (int i = 0; i < count; ++i) {
      const std::string_view name = (*table)[static_cast<size_t>(first) + static_cast<size_t>(i)];
      size_t n = 0;
      while (n < name.size() && n < text.size() &&
             platform::AsciiLower(text[n]) == platform::AsciiLower(name[n])) {
        ++n;
      }
      // An abbreviation of two letters or more is enough, and the first fit wins: "Ma" is March,
      // not May. Empty slots match nothing and drop out here.
      if (n < kMinNameMatch) continue;
      // The word must end where the match ends, so "Mayor" is not May.
      if (n < text.size() && platform::IsAsciiLetter(text[n])) continue;
      *index = i;
      return n;
    }
  }
  return 0;
}

}  // namespace zm
