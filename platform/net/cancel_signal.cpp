#include "platform/net/cancel_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace platform {

CancelSignal::CancelSignal() : event_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // Without the descriptor no wait could be woken; that is not a state to run on.
  if (event_fd_ < 0) std::abort();
}

CancelSignal::~CancelSignal() { close(event_fd_); }

void CancelSignal::Cancel() {
  cancelled_.store(true, std::memory_order_release);
  const uint64_t one = 1;
  // A full counter is still readable, which is all a wait looks at.
  [[maybe_unused]] const ssize_t written = write(event_fd_, &one, sizeof one);
}

void CancelSignal::Reset() {
  // The flag first: a Cancel from now on stays seen. Without one since the last Reset there is
  // no count to take.
  if (!cancelled_.exchange(false, std::memory_order_acq_rel)) return;
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(event_fd_, &count, sizeof count);
}

}  // namespace platform
