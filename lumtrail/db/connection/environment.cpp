/*
 * Connects the layer to its surroundings: warnings go to the event log or to a sink that replaced
 * it, and ticks and pauses come from the same platform clock, so that measured and slept time
 * agree.
 */
#include "lumtrail/db/connection/environment.h"

#include <atomic>
#include <chrono>

#include "platform/log/debug_output.h"
#include "platform/log/event_log.h"
#include "platform/text/utf.h"
#include "platform/time/clock.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

constexpr char kEventSource[] = "Dravik Mobile Server";

void WriteToEventLog(const std::u16string& text) {
  platform::WriteEventLog(platform::EventLogLevel::kWarning, kEventSource,
                          platform::Utf16ToUtf8(text));
}

// Starts at the event log and is never null, so ReportDbWarning calls it unchecked.
std::atomic<DbWarningSink> warning_sink{WriteToEventLog};

}  // namespace

void ReportDbWarning(const std::u16string& text) { warning_sink.load()(text); }

void SetDbWarningSinkForTests(DbWarningSink sink) {
  warning_sink.store(sink != nullptr ? sink : WriteToEventLog);
}

int64_t DbTickMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             platform::CurrentClock().Ticks().time_since_epoch())
      .count();
}

void DbSleep(int32_t milliseconds) {
  platform::CurrentClock().Sleep(std::chrono::milliseconds(milliseconds));
}

void DbDebugOutput(const std::u16string& text) {
  // Checked first, so that the conversion to UTF-8 is spared when output is off.
  if (platform::DebugOutputEnabled()) {
    platform::WriteDebugOutput(platform::Utf16ToUtf8(text));
  }
}

}  // namespace com_Telmora_Corrowin_dblayer
