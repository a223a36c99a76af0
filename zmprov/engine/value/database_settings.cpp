/*
 * Holds the settings that value code reads through one process-wide pointer, falling back to a
 * default object while no database has installed its own. Derived values, such as the UTF-8 mode
 * and the packed precision and scale, are worked out here from the plain fields.
 */
#include "zmprov/engine/value/database_settings.h"

#include <string>

#include "platform/text/ascii.h"

namespace zm {
namespace {

constexpr char kDefaultCollation[] = "1252LATIN1";
constexpr char kBinaryUtf8Collation[] = "utf8bin";
constexpr int kScaleShift = 8;
constexpr int kDateOrderDmy = 3;
constexpr int kDateOrderMdy = 2;
constexpr int kDateOrderYmd = 1;

// Not owned: the installed object must stay alive until another pointer or null replaces it.
const DatabaseSettings* g_current = nullptr;

const DatabaseSettings& Defaults() {
  // Built on first use, because the constructor already looks up a collation record.
  static const DatabaseSettings defaults;
  return defaults;
}

}  // namespace

DatabaseSettings::DatabaseSettings() {
  BindCollation(LookupCollationRecord(kDefaultCollation), true);
}

void DatabaseSettings::BindCollation(const CollationRecord* record, bool utf8) {
  collation = record;
  database_utf8 = utf8;
  // The record's name is read only when utf8 is true, and the record must not be null then.
  utf8_mode = utf8 && !platform::AsciiEqualsIgnoringCase(record->Name(), kBinaryUtf8Collation);
}

uint16_t DatabaseSettings::DefaultPrecisionScale() const {
  // Precision 30 and scale 6 give 0x061E.
  return static_cast<uint16_t>((precision & 0xFF) | ((scale & 0xFF) << kScaleShift));
}

int DatabaseSettings::DateOrder() const {
  const char first = date_order.empty() ? '\0' : date_order[0];
  if (first == 'D' || first == 'd') return kDateOrderDmy;
  if (first == 'M' || first == 'm') return kDateOrderMdy;
  // An empty text or any other first letter falls back to year-month-day.
  return kDateOrderYmd;
}

std::string DatabaseSettings::DatabaseOptionText(int n) const {
  switch (n) {
    case 0:
      return date_format;
    case 1:
      return date_order;
    case 2:
      return std::to_string(nearest_century);
    case 3:
      return std::to_string(precision);
    case 4:
      return std::to_string(scale);
    case 5:
      return time_format;
    case 6:
      return timestamp_format;
    case 7:
      return timestamp_tz_format;
    default:
      return {};
  }
}

const DatabaseSettings& CurrentDatabaseSettings() {
  return g_current != nullptr ? *g_current : Defaults();
}

void SetCurrentDatabaseSettings(const DatabaseSettings* settings) { g_current = settings; }

}  // namespace zm
