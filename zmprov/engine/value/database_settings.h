#pragma once

#include <cstdint>
#include <string>

#include "zmprov/engine/collation/collation_record.h"

namespace zm {

// The settings of the current database that values read: collation and character set, numeric
// precision and scale, the date/time texts and the timestamp increment. The database object owns
// one and makes it current while it is selected; with none selected the creation defaults apply.
struct DatabaseSettings {
  DatabaseSettings();

  const CollationRecord* collation;  // the database's own copy
  bool database_utf8 = true;         // the database character set is UTF-8
  bool utf8_mode = true;             // UTF-8 text weighed by code point through the code page
  bool case_sensitive = false;
  int precision = 30;
  int scale = 6;
  int nearest_century = 50;
  std::string date_format = "YYYY-MM-DD";
  std::string date_order = "YMD";
  std::string time_format = "HH:NN:SS.SSS";
  std::string timestamp_format = "YYYY-MM-DD HH:NN:SS.SSS";
  std::string timestamp_tz_format = "YYYY-MM-DD HH:NN:SS.SSS+HH:NN";
  uint32_t timestamp_increment = 1;

  // Sets utf8_mode from the character set and the collation name (off for UTF8BIN).
  void BindCollation(const CollationRecord* record, bool utf8);
  // Word of precision (low byte) and scale (high byte).
  uint16_t DefaultPrecisionScale() const;
  // The date order option: 3 day-month-year, 2 month-day-year, 1 year-month-day.
  int DateOrder() const;
  // Option n as text: 0 date_format, 1 date_order, 2 nearest_century, 3 precision, 4 scale,
  // 5 time_format, 6 timestamp_format, 7 timestamp_with_time_zone_format; empty for others.
  std::string DatabaseOptionText(int n) const;
};

// The settings in force: the current database's, or the defaults. Used under the engine lock.
const DatabaseSettings& CurrentDatabaseSettings();
// Installed by the engine context when it selects a database; null restores the defaults.
void SetCurrentDatabaseSettings(const DatabaseSettings* settings);

}  // namespace zm
