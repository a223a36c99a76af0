#include "vexa/core/crash/crash_record.h"

namespace vo {
namespace {

constexpr size_t kCodeOffset = 0;
constexpr size_t kSignalOffset = 8;
constexpr size_t kReasonOffset = 12;
constexpr size_t kAddressOffset = 16;

void Store(CrashRecord* record, size_t offset, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) (*record)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

uint32_t CrashCodeOf(const platform::CrashInfo& info) {
  switch (info.kind) {
    case platform::CrashKind::kIntegerDivideByZero:
      return kCrashIntegerDivideByZero;
    case platform::CrashKind::kFloatingPoint:
      return kCrashFloatDivideByZero;
    case platform::CrashKind::kIllegalInstruction:
      return kCrashIllegalInstruction;
    case platform::CrashKind::kInPageError:
      return kCrashInPageError;
    case platform::CrashKind::kAccessViolation:
      break;
  }
  return kCrashAccessViolation;
}

CrashRecord MakeCrashRecord(uint32_t code, const platform::CrashInfo& info) {
  CrashRecord record{};
  Store(&record, kCodeOffset, code, sizeof(uint32_t));
  Store(&record, kSignalOffset, static_cast<uint32_t>(info.signal), sizeof(uint32_t));
  Store(&record, kReasonOffset, static_cast<uint32_t>(info.signal_code), sizeof(uint32_t));
  Store(&record, kAddressOffset, info.fault_address, sizeof(uint64_t));
  return record;
}

}  // namespace vo
