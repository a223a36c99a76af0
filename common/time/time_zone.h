#pragma once

#include <cstdint>

#include "common/time/date_time.h"
#include "common/time/zone_table.h"

// Which table row describes the machine, and the bias of any row at any instant. Any thread may
// call these; the last row chosen for the machine is cached under a lock that is never held
// while the registry or the system is asked.

// Results in the system's numbering.
inline constexpr int32_t kZoneOk = 0;
inline constexpr int32_t kZoneFail = static_cast<int32_t>(0x80004005);

// The machine's row: the server's "TZIndex" setting when its key exists (an unusable index gives
// row 24), else the row matching the system's time-zone information.
int GetCurrentZoneIndex();

// Finds the first row with the record's bias, standard bias and both rule dates (year, month,
// weekday, week). kZoneOk and the row, or kZoneFail with index -1. `fallback` is the last row
// before the match (or in the table) with the record's bias that did not match, -1 when none.
int32_t FindZoneIndex(const ZoneRules& rules, int* index, int* fallback);

// The bias (UTC minus local time) of the row at the instant, which may be local or UTC; a zone
// of -1 or outside the table means the machine's row. The daylight flag, when asked for, says
// whether daylight time applies. A value without a date is always in standard time. 0.
int GetZoneBias(const DateTime& when, TimeSpan* bias, int zone, bool* in_daylight = nullptr);
// The machine row's daylight bias in minutes when daylight time applies at the instant, else 0.
int32_t GetDaylightBiasAt(const DateTime& when);
// True when the machine's row has a daylight bias.
bool CurrentZoneHasDaylightBias();

// A rule record packed into 32 bits, bit 31 first: bias / 15 (7 bits, signed), standard month
// (4), weekday (3), week (3), the daylight month's low 3 bits (its fourth bit is the opposite of
// the standard month's), weekday (3), week (3), standard hour (3), daylight hour (3). Only
// records with standard bias 0, daylight bias -60, whole hours below 8 and no years fit.
inline constexpr uint32_t kPackedEmptyRule = 0x80000000;
int32_t PackZoneRules(const ZoneRules& rules, uint32_t* word);
// The record of a packed word; kPackedEmptyRule gives the all-zero record. Always kZoneOk.
int32_t UnpackZoneRules(uint32_t word, ZoneRules* rules);
