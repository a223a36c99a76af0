#include "vexa/core/sync/locks.h"

#include <chrono>

namespace vo {

CvoEvent::WaitResult CvoEvent::Wait(uint32_t milliseconds) {
  return event_.Wait(std::chrono::milliseconds(milliseconds)) ==
                 platform::Event::WaitResult::kSignalled
             ? kSignalled
             : kTimedOut;
}

CvoEvent::WaitResult CvoEvent::WaitInfinite() {
  event_.WaitForever();
  return kSignalled;
}

bool CvoEvent::Set() {
  event_.Set();
  return true;
}

bool CvoEvent::Reset() {
  event_.Reset();
  return true;
}

}  // namespace vo
