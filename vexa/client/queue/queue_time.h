#pragma once

#include <chrono>
#include <cstdint>

#include "vexa/core/sync/locks.h"

namespace vo {

// Timed waits of the queues and the connection conditions. The time goes by the platform's
// current clock, so that a test with a manual clock never waits out a back-off: the wait looks
// at the event in short slices and ends when the clock has moved past its end.
CvoEvent::WaitResult WaitOnClock(CvoEvent& event, uint32_t milliseconds);
// Whole seconds of the platform's monotonic clock.
int64_t ClockSeconds();

}  // namespace vo
