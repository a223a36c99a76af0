/*
 * Folds day, hour, minute and second fields, or a count of seconds, into the one day count a span
 * keeps, and rounds it back to whole seconds for comparing.
 */
#include "common/time/time_span.h"

#include <cmath>
#include <limits>

#include "common/time/calendar.h"

TimeSpan::TimeSpan(int days, int hours, int minutes, int seconds) {
  Set(days, hours, minutes, seconds);
}

void TimeSpan::Set(int days, int hours, int minutes, int seconds) {
  // In doubles, so that large fields cannot overflow.
  const double total_seconds = static_cast<double>(hours) * kSecondsPerHour +
                               static_cast<double>(minutes) * kSecondsPerMinute +
                               static_cast<double>(seconds);
  // Set(1, 6, 0, 0) gives 1 + 21,600 / 86,400 = 1.25 days.
  days_ = static_cast<double>(days) + total_seconds / kSecondsPerDay;
}

void TimeSpan::FromSeconds(int64_t seconds) {
  days_ = static_cast<double>(seconds) / kSecondsPerDay;
}

int32_t TimeSpan::GetTotalSeconds() const {
  const double seconds = std::round(days_ * kSecondsPerDay);  // halves away from zero
  constexpr auto kMax = std::numeric_limits<int32_t>::max();
  constexpr auto kMin = std::numeric_limits<int32_t>::min();
  // NaN fails both range tests below, and casting it to an integer is undefined.
  if (std::isnan(seconds)) return 0;
  if (seconds >= static_cast<double>(kMax)) return kMax;
  if (seconds <= static_cast<double>(kMin)) return kMin;
  return static_cast<int32_t>(seconds);
}

bool TimeSpan::operator==(const TimeSpan& other) const {
  // Rounded seconds hide the tiny errors of day fractions.
  return GetTotalSeconds() == other.GetTotalSeconds();
}
