#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// What the crash hook learns of a hardware fault (a bad address, a division by zero, a bad
// instruction).
enum class CrashKind {
  kAccessViolation,  // a bad address, and any fault not named below
  kIntegerDivideByZero,
  kFloatingPoint,  // every other arithmetic fault
  kIllegalInstruction,
  kInPageError,  // a mapped page that could not be read in
};

struct CrashInfo {
  CrashKind kind = CrashKind::kAccessViolation;
  int signal = 0;
  int signal_code = 0;  // the system's reason; 0 or less when the signal was sent, not raised
  uintptr_t fault_address = 0;
};

using CrashHook = void (*)(const CrashInfo& info);

// Catches SIGSEGV, SIGBUS, SIGFPE and SIGILL for the whole process (once; later calls only
// replace the hook). The hook runs only for faults on threads inside a CrashScope; afterwards,
// and for every other thread, the fault goes on to the handler that was there before (the
// host's), or, when there was none, the process ends by the signal as it would have.
void InstallCrashHook(CrashHook hook);

// Marks the calling thread as one whose faults the hook handles, and gives it an alternate signal
// stack, so that a stack overflow can still be reported. One per thread at a time; the thread
// must end the scope itself.
class CrashScope {
 public:
  CrashScope();
  ~CrashScope();
  CrashScope(const CrashScope&) = delete;
  CrashScope& operator=(const CrashScope&) = delete;

 private:
  std::vector<char> stack_;
  bool had_stack_ = false;
};

}  // namespace platform
