#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

#include "zmprov/api/runtime/statements/sqlda.h"
#include "zmprov/engine/error/sqlca.h"

namespace zm::api {

// The one host variable of a typed get or set: a host type, a length, the value's bytes and an
// indicator. Lives on the caller's stack for the length of one call.
struct HostVariable {
  runtime::SqlVariable variable;
  int16_t indicator = runtime::kIndicatorValue;

  HostVariable(runtime::HostType type, uint16_t length, const void* data) {
    variable.type = runtime::HostCode(type);
    variable.length = length;
    variable.data = const_cast<void*>(data);
    variable.indicator = &indicator;
  }
  HostVariable(const HostVariable&) = delete;
  HostVariable& operator=(const HostVariable&) = delete;
  bool IsNull() const { return indicator == runtime::kIndicatorNull; }
};

// The host type and width of an integer kind (1 i32, 2 u32, 3 i16, 4 u16, 5 i64, 6 u64, 7 u8,
// 8 bit); nothing for a kind outside 1-8.
struct IntegerForm {
  runtime::HostType type;
  uint16_t width;
  bool is_signed;
};
inline constexpr IntegerForm kIntegerForms[] = {
    {runtime::HostType::kInt32, 4, true},  {runtime::HostType::kUInt32, 4, false},
    {runtime::HostType::kInt16, 2, true},  {runtime::HostType::kUInt16, 2, false},
    {runtime::HostType::kInt64, 8, true},  {runtime::HostType::kUInt64, 8, false},
    {runtime::HostType::kUInt8, 1, false}, {runtime::HostType::kBit, 1, false},
};
inline constexpr uint8_t kFirstFormKind = 1;
// Inline: every typed getter and setter asks it.
inline std::optional<IntegerForm> IntegerFormOf(uint8_t kind) {
  if (kind < kFirstFormKind || kind >= kFirstFormKind + std::size(kIntegerForms)) {
    return std::nullopt;
  }
  return kIntegerForms[kind - kFirstFormKind];
}

// The low width bytes of a value, and a value read back from them (sign-extended for signed
// kinds), in native byte order. Inline, as IntegerFormOf.
// Each width is a copy of fixed size, which the compiler turns into one move.
inline void NarrowInteger(uint64_t value, uint16_t width, uint8_t* out) {
  // Little-endian hosts only: the low bytes come first.
  switch (width) {
    case sizeof(uint64_t):
      std::memcpy(out, &value, sizeof(uint64_t));
      return;
    case sizeof(uint32_t):
      std::memcpy(out, &value, sizeof(uint32_t));
      return;
    case sizeof(uint16_t):
      std::memcpy(out, &value, sizeof(uint16_t));
      return;
    case sizeof(uint8_t):
      *out = static_cast<uint8_t>(value);
      return;
    default:
      std::memcpy(out, &value, width);
  }
}
inline uint64_t WidenInteger(const uint8_t* bytes, const IntegerForm& form) {
  uint64_t value = 0;
  switch (form.width) {
    case sizeof(uint64_t):
      std::memcpy(&value, bytes, sizeof(uint64_t));
      return value;
    case sizeof(uint32_t):
      std::memcpy(&value, bytes, sizeof(uint32_t));
      break;
    case sizeof(uint16_t):
      std::memcpy(&value, bytes, sizeof(uint16_t));
      break;
    case sizeof(uint8_t):
      value = *bytes;
      break;
    default:
      std::memcpy(&value, bytes, form.width);
  }
  const unsigned bits = form.width * 8u;
  if (form.is_signed && bits < 64 && (value >> (bits - 1)) != 0) {
    value |= ~uint64_t{0} << bits;
  }
  return value;
}

// The first three fields of a UUID (4, 2 and 2 bytes) in reversed byte order, in place.
void ReverseGuidFields(uint8_t* guid);

// Sets a status with the ordinal as its parameter, outside an engine operation.
void SetOrdinalError(SQLCA& sqlca, SqlCode code, int64_t ordinal);

// A negative status kept across a clean-up that runs with a fresh status: put back after it,
// unless the clean-up failed itself (the first error wins). A warning is not kept.
class KeepNegativeStatus {
 public:
  explicit KeepNegativeStatus(SQLCA& sqlca) : sqlca_(sqlca), saved_(StatusOf(sqlca)) {}
  ~KeepNegativeStatus() {
    if (saved_.sqlcode < 0 && sqlca_.sqlcode >= 0) CopyErrorRecordToSqlca(sqlca_, saved_);
  }
  KeepNegativeStatus(const KeepNegativeStatus&) = delete;
  KeepNegativeStatus& operator=(const KeepNegativeStatus&) = delete;

 private:
  SQLCA& sqlca_;
  const ErrorRecord saved_;
};

}  // namespace zm::api
