/*
 * Routes four fault signals through one process-wide handler to a hook, and then on to whatever
 * action was installed before. InstallCrashHook stores the hook and saves the earlier actions in
 * g_previous, where Chain looks up the next step. A thread opts in with a CrashScope, which sets
 * the thread-local t_armed and sees to a signal stack. On an armed thread the hook runs before
 * Chain; on other threads Chain runs alone.
 */
#include "platform/crash_signal.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kAlternateStackSize = size_t{64} * 1024;

std::atomic<CrashHook> g_hook{nullptr};
std::array<struct sigaction, kCrashSignals.size()> g_previous{};
thread_local bool t_armed = false;

// Maps a signal to its index in kCrashSignals, which is also its index in g_previous: SIGFPE gives
// 2. The final return is just a fallback, since the handler is installed for the listed signals
// alone.
size_t SignalSlot(int signal) {
  for (size_t i = 0; i < kCrashSignals.size(); ++i) {
    if (kCrashSignals[i] == signal) return i;
  }
  return 0;
}

// Hands the fault on as if this handler had never been there.
void Chain(int signal, siginfo_t* info, void* context) {
  const struct sigaction& previous = g_previous[SignalSlot(signal)];
  // SA_SIGINFO decides which member of the saved action is valid, and so whether the earlier
  // handler takes three arguments or one.
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
      previous.sa_handler != nullptr) {
    previous.sa_handler(signal);
    return;
  }
  // SIG_DFL and SIG_IGN are markers, not functions to call, so both end here with the default
  // action restored. A signal sent by kill has si_code 0 and is raised again; it stays blocked
  // until this handler returns. A SIGSEGV for an unmapped address has a positive code, and the
  // faulting instruction simply runs again.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // A real fault comes back at once when the handler returns; a sent signal must be sent again.
  if (info == nullptr || info->si_code <= 0) raise(signal);
}

CrashKind KindOf(int signal, const siginfo_t* info) {
  switch (signal) {
    case SIGFPE:
      return info != nullptr && info->si_code == FPE_INTDIV ? CrashKind::kIntegerDivideByZero
                                                            : CrashKind::kFloatingPoint;
    case SIGILL:
      return CrashKind::kIllegalInstruction;
    case SIGBUS:
      return CrashKind::kInPageError;
    default:
      return CrashKind::kAccessViolation;
  }
}

void OnCrashSignal(int signal, siginfo_t* info, void* context) {
  const CrashHook hook = g_hook.load();
  if (t_armed && hook != nullptr) {
    t_armed = false;  // a fault inside the hook goes straight on
    CrashInfo crash;
    crash.kind = KindOf(signal, info);
    crash.signal = signal;
    if (info != nullptr) {
      crash.signal_code = info->si_code;
      crash.fault_address = reinterpret_cast<uintptr_t>(info->si_addr);
    }
    hook(crash);
  }
  Chain(signal, info, context);
}

}  // namespace

void InstallCrashHook(CrashHook hook) {
  static std::once_flag once;
  // Stored before the handlers go in, so the first signal caught already finds a hook.
  g_hook.store(hook);
  std::call_once(once, [] {
    for (size_t i = 0; i < kCrashSignals.size(); ++i) {
      struct sigaction action {};
      action.sa_sigaction = &OnCrashSignal;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&action.sa_mask);
      sigaction(kCrashSignals[i], &action, &g_previous[i]);
    }
  });
}

CrashScope::CrashScope() : stack_(kAlternateStackSize) {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
    had_stack_ = true;  // the thread has one already; keep it
  } else {
    stack_t alternate{};
    alternate.ss_sp = stack_.data();
    alternate.ss_size = stack_.size();
    alternate.ss_flags = 0;
    sigaltstack(&alternate, nullptr);
  }
  // Armed last, once the signal stack is settled.
  t_armed = true;
}

CrashScope::~CrashScope() {
  t_armed = false;
  // The body runs before stack_ is freed, so the kernel lets go of that memory first; a stack the
  // thread already had stays registered.
  if (!had_stack_) {
    stack_t disable{};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
  }
}

}  // namespace platform
