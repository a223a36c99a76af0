#pragma once

namespace platform {

// The running kernel's version as major and minor numbers (0.0 when it cannot be read).
struct KernelVersion {
  int major = 0;
  int minor = 0;
};
KernelVersion RunningKernelVersion();

}  // namespace platform
