#pragma once

#include <cstdint>
#include <string>

namespace com_Telmora_Corrowin_dblayer {

// Where the layer's slow-statement warnings go: the event log, unless a test took them.
using DbWarningSink = void (*)(const std::u16string& text);

void ReportDbWarning(const std::u16string& text);
// nullptr restores the event log. Not for use while other threads run statements.
void SetDbWarningSinkForTests(DbWarningSink sink);

// Milliseconds of the platform clock's monotonic ticks, and a pause on that clock.
int64_t DbTickMilliseconds();
void DbSleep(int32_t milliseconds);

// A line for the debugger output.
void DbDebugOutput(const std::u16string& text);

}  // namespace com_Telmora_Corrowin_dblayer
