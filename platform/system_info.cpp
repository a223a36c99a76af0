#include "platform/system_info.h"

#include <sys/utsname.h>

#include <cstdio>

namespace platform {

KernelVersion RunningKernelVersion() {
  KernelVersion version;
  utsname name{};
  if (uname(&name) == 0) std::sscanf(name.release, "%d.%d", &version.major, &version.minor);
  return version;
}

}  // namespace platform
