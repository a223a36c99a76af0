#pragma once

#include <cstdint>

namespace com_Telmora_Corrowin_dblayer {
class DBConnection;
}

// The two numbers the configuration monitor reads: how often it polls (row 6 of
// CFG_SYS_PROP_VALUES, milliseconds as UTF-8 text) and the configuration's version.
namespace lumtrail {

inline constexpr int32_t kDefaultPollIntervalMs = 60000;
inline constexpr int32_t kTracePollIntervalPropertyId = 6;

// The stored interval; 60,000 when there is none, when it is not above 0 or on any failure.
int32_t ReadTracePollInterval();

// Stores the interval (an update, or an insert when no row changed). DBException "Unable to
// update CFG_SYS_PROP_VALUES table" when that fails.
void WriteTracePollInterval(int32_t milliseconds);

// CUR_VERSION of CFG_TRACE_VERSION; DBException when it is missing or null.
int32_t ReadTraceVersion(com_Telmora_Corrowin_dblayer::DBConnection& connection);

}  // namespace lumtrail
