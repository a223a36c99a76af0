#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "common/time/date_time.h"

namespace vo {

class CvoConnection;

// What the client knows of the server it talks to: its version text, its object-call protocol
// version, whether it offers jvo objects, and when that was last fetched. One record per
// process, kept in the Advanced property folder (ServerVer, VerRefreshTime) so that it
// survives restarts. Every access, and a whole refresh with its network exchange, runs under
// one process-wide lock.
class ServerVersionInfo {
 public:
  static constexpr int32_t kDefaultProtocolVersion = 11;
  static constexpr int32_t kDefaultRefreshPeriod = 86400;

  // Forgets the record and its stored texts; the defaults come back.
  static void Reset();
  static std::u16string GetVersion();
  static int32_t GetProtocolVersion();
  static DateTime GetLastRefresh();
  static int32_t GetRefreshPeriod();
  // A negative period is stored as 0 (never refreshed by age).
  static void SetRefreshPeriod(int32_t seconds);
  // Never refreshed, or a positive period has passed since the last refresh.
  static bool IsStale();
  // Fetches the version over a new connection made from the source's profile. A failed
  // connect leaves its error; any later failure leaves the record as it was and no error.
  static void RefreshVersionInfo(CvoConnection& source);
  // Applies a version response text (key=value lines) to the record.
  static void ParseVersionInfo(std::u16string_view text);
  static void PersistVersionInfo(std::u16string_view text, const DateTime& time);
  static void LoadPersisted();
  static void ClearPersisted();
  static bool IsServerCapableOf(std::u16string_view feature);

 private:
  struct Record {
    std::u16string version_text;
    int32_t protocol_version = kDefaultProtocolVersion;
    DateTime last_refresh;
    int32_t refresh_period = kDefaultRefreshPeriod;
    bool jvo_capable = false;
  };
  static Record& record();
  static std::recursive_mutex& lock();
  static void ParseLocked(std::u16string_view text);
};

// a >= b, comparing up to four "."-separated numbers; a missing or non-numeric component is 0.
// False when either text is empty.
bool VersionAtLeast(std::u16string_view a, std::u16string_view b);

// Keeps A-Z, a-z, 0-9 and "*+-./=_"; every other character becomes "%" and two upper-case
// hexadecimal digits of its low byte.
std::u16string UrlEncode(std::u16string_view text);

}  // namespace vo
