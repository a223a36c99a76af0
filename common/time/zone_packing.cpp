/*
 * Packs a zone's rule record into one 32-bit word and restores it. Both directions use the same
 * field constants, so moving or resizing a field changes the meaning of words already stored.
 * Packing first tests that the record fits, because the fields drop surplus bits silently; a
 * refused record leaves the output word as it was.
 */
#include "common/time/time_zone.h"

namespace {

constexpr int32_t kBiasStep = 15;
constexpr int32_t kBiasStepLimit = 64;  // |bias / 15| stays below
constexpr int32_t kPackedDaylightBias = -60;
constexpr uint16_t kMaxMonth = 12;
constexpr uint16_t kMaxWeekday = 6;
constexpr uint16_t kMaxWeek = 5;
constexpr uint16_t kMaxPackedHour = 7;
constexpr uint16_t kMonthHighBit = 0x8;

// Where each field sits in the word: its lowest bit and its width.
struct Field {
  int shift;
  int bits;

  uint32_t Put(uint32_t value) const { return (value & Mask()) << shift; }
  uint32_t Get(uint32_t word) const { return (word >> shift) & Mask(); }
  uint32_t Mask() const { return (1u << bits) - 1; }
};

constexpr Field kBias{25, 7};
constexpr Field kStandardMonth{21, 4};
constexpr Field kStandardWeekday{18, 3};
constexpr Field kStandardWeek{15, 3};
constexpr Field kDaylightMonthLow{12, 3};
constexpr Field kDaylightWeekday{9, 3};
constexpr Field kDaylightWeek{6, 3};
constexpr Field kStandardHour{3, 3};
constexpr Field kDaylightHour{0, 3};

bool HasOnlyWeeklyFields(const ZoneRuleDate& date) {
  return date.year == 0 && date.minute == 0 && date.second == 0 && date.milliseconds == 0;
}

bool FitsWithMonth(const ZoneRuleDate& date) {
  return date.month <= kMaxMonth && date.day_of_week <= kMaxWeekday && date.week >= 1 &&
         date.week <= kMaxWeek && date.hour <= kMaxPackedHour;
}

bool IsBlankWithoutMonth(const ZoneRuleDate& date) {
  return date.day_of_week == 0 && date.week == 0 && date.hour == 0;
}

bool Packable(const ZoneRules& rules) {
  if (rules.bias % kBiasStep != 0) return false;
  const int32_t steps = rules.bias / kBiasStep;
  // Step count -64 is shut out although 7 signed bits could hold it: with all other fields zero it
  // would give 0x80000000, the word kept for the empty rule.
  if (steps <= -kBiasStepLimit || steps >= kBiasStepLimit) return false;
  if (rules.standard_bias != 0 || rules.daylight_bias != kPackedDaylightBias) return false;
  const ZoneRuleDate& s = rules.standard_date;
  const ZoneRuleDate& d = rules.daylight_date;
  if (!HasOnlyWeeklyFields(s) || !HasOnlyWeeklyFields(d)) return false;
  // Unpacking leaves the daylight month at 0 whenever the standard month is 0, so a lone daylight
  // change would be lost.
  if ((s.month == 0) != (d.month == 0)) return false;
  if (s.month == 0) return IsBlankWithoutMonth(s) && IsBlankWithoutMonth(d);
  // The daylight month keeps only three bits; its fourth is the standard month's, inverted.
  return FitsWithMonth(s) && FitsWithMonth(d) &&
         (s.month & kMonthHighBit) != (d.month & kMonthHighBit);
}

}  // namespace

int32_t PackZoneRules(const ZoneRules& rules, uint32_t* word) {
  if (!Packable(rules)) return kZoneFail;
  const ZoneRuleDate& s = rules.standard_date;
  const ZoneRuleDate& d = rules.daylight_date;
  // A bias of -300 gives -20 steps, which the 7-bit mask stores as 108.
  const auto steps = static_cast<uint32_t>(rules.bias / kBiasStep);
  *word = kBias.Put(steps) | kStandardMonth.Put(s.month) | kStandardWeekday.Put(s.day_of_week) |
          kStandardWeek.Put(s.week) | kDaylightMonthLow.Put(d.month) |
          kDaylightWeekday.Put(d.day_of_week) | kDaylightWeek.Put(d.week) |
          kStandardHour.Put(s.hour) | kDaylightHour.Put(d.hour);
  return kZoneOk;
}

int32_t UnpackZoneRules(uint32_t word, ZoneRules* rules) {
  *rules = ZoneRules();
  if (word == kPackedEmptyRule) return kZoneOk;
  // Sign-extend the 7-bit bias step count.
  auto steps = static_cast<int32_t>(kBias.Get(word));
  // 108 is at least 64, so it becomes 108 - 128 = -20 steps, and the bias is -300 again.
  if (steps >= kBiasStepLimit) steps -= 2 * kBiasStepLimit;
  rules->bias = steps * kBiasStep;
  rules->daylight_bias = kPackedDaylightBias;
  ZoneRuleDate& s = rules->standard_date;
  ZoneRuleDate& d = rules->daylight_date;
  s.month = static_cast<uint16_t>(kStandardMonth.Get(word));
  s.day_of_week = static_cast<uint16_t>(kStandardWeekday.Get(word));
  s.week = static_cast<uint16_t>(kStandardWeek.Get(word));
  s.hour = static_cast<uint16_t>(kStandardHour.Get(word));
  // Without this test, a zone with no changes would get the inverted bit and show daylight month
  // 8.
  if (s.month != 0) {
    // Standard month 4 lacks the high bit, so stored low bits of 2 become 8 + 2 = 10; standard
    // month 10 has it, so low bits of 3 stay 3.
    const uint32_t high = (s.month & kMonthHighBit) ^ kMonthHighBit;
    d.month = static_cast<uint16_t>(kDaylightMonthLow.Get(word) | high);
  }
  d.day_of_week = static_cast<uint16_t>(kDaylightWeekday.Get(word));
  d.week = static_cast<uint16_t>(kDaylightWeek.Get(word));
  d.hour = static_cast<uint16_t>(kDaylightHour.Get(word));
  return kZoneOk;
}
