#include "platform/thread_identity.h"

#include <sys/resource.h>
#include <unistd.h>

namespace platform {
namespace {

// A nice value of 5: below normal, far from idle.
constexpr int kBelowNormalNice = 5;

}  // namespace

uint32_t CurrentThreadId() {
  thread_local const uint32_t id = static_cast<uint32_t>(::gettid());
  return id;
}

void LowerCurrentThreadPriority() {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBelowNormalNice);
}

}  // namespace platform
