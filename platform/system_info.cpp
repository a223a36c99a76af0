#include "platform/system_info.h"

#include <sys/utsname.h>

#include <charconv>
#include <cstring>

namespace platform {

KernelVersion RunningKernelVersion() {
  KernelVersion version;
  utsname name{};
  if (uname(&name) != 0) return version;
  // A release such as "6.1.0-18-amd64": the first two numbers.
  const char* const end = name.release + strnlen(name.release, sizeof(name.release));
  const auto major = std::from_chars(name.release, end, version.major);
  if (major.ec != std::errc() || major.ptr == end || *major.ptr != '.') return version;
  std::from_chars(major.ptr + 1, end, version.minor);
  return version;
}

}  // namespace platform
