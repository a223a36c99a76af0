#pragma once

#include <array>
#include <cstdint>

#include "platform/crash_signal.h"

namespace vo {

// The 80-byte record of a crash that the event log and the support libraries receive, our own
// layout, little-endian:
//    0  u32  exception code (the Windows numbers below)
//    4  u32  flags, 0
//    8  u32  signal number
//   12  i32  the system's reason code
//   16  u64  fault address
//   24  u32  number of parameters, 0
//   28       zero to the end
inline constexpr size_t kCrashRecordSize = 80;
using CrashRecord = std::array<uint8_t, kCrashRecordSize>;

enum CrashCode : uint32_t {
  kCrashAccessViolation = 0xC0000005,
  kCrashInPageError = 0xC0000006,
  kCrashIllegalInstruction = 0xC000001D,
  kCrashFloatDivideByZero = 0xC000008E,
  kCrashIntegerDivideByZero = 0xC0000094,
};

CrashRecord MakeCrashRecord(uint32_t code, const platform::CrashInfo& info);
uint32_t CrashCodeOf(const platform::CrashInfo& info);

}  // namespace vo
