#include "vexa/client/queue/queue_time.h"

#include <algorithm>

#include "platform/time/clock.h"

namespace vo {
namespace {

// How often a timed wait looks at the clock: a test's manual clock moves without waking it.
constexpr std::chrono::milliseconds kClockSlice{250};

}  // namespace

CvoEvent::WaitResult WaitOnClock(CvoEvent& event, uint32_t milliseconds) {
  platform::Clock& clock = platform::CurrentClock();
  const auto end = clock.Ticks() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto now = clock.Ticks();
    if (now >= end) return event.Wait(0);
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
    const auto slice = std::max(std::chrono::milliseconds(1), std::min(remaining, kClockSlice));
    const CvoEvent::WaitResult result = event.Wait(static_cast<uint32_t>(slice.count()));
    if (result != CvoEvent::kTimedOut) return result;
  }
}

int64_t ClockSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             platform::CurrentClock().Ticks().time_since_epoch())
      .count();
}

}  // namespace vo
