#pragma once

#include <string_view>

namespace platform {

// The system's event log (syslog, facility user). Texts are UTF-8; the source names the writer
// ("Dravik Mobile Server") and leads each line. Safe from any thread; never fails its caller.
enum class EventLogLevel { kError, kWarning, kInformation };

void WriteEventLog(EventLogLevel level, std::string_view source, std::string_view message);
void WriteEventLog(EventLogLevel level, std::u16string_view source, std::u16string_view message);

}  // namespace platform
