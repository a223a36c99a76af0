#include "zmprov/api/objects/statement/host_variable.h"

#include <algorithm>

#include "zmprov/engine/error/error_state.h"

namespace zm::api {
namespace {

using runtime::HostType;

constexpr IntegerForm kIntegerForms[] = {
    {HostType::kInt32, 4, true},   {HostType::kUInt32, 4, false}, {HostType::kInt16, 2, true},
    {HostType::kUInt16, 2, false}, {HostType::kInt64, 8, true},   {HostType::kUInt64, 8, false},
    {HostType::kUInt8, 1, false},  {HostType::kBit, 1, false},
};
constexpr uint8_t kFirstKind = 1;
constexpr size_t kGuidFirstField = 4;
constexpr size_t kGuidShortField = 2;

}  // namespace

std::optional<IntegerForm> IntegerFormOf(uint8_t kind) {
  if (kind < kFirstKind || kind >= kFirstKind + std::size(kIntegerForms)) return std::nullopt;
  return kIntegerForms[kind - kFirstKind];
}

uint64_t WidenInteger(const uint8_t* bytes, const IntegerForm& form) {
  uint64_t value = 0;
  std::memcpy(&value, bytes, form.width);
  const unsigned bits = form.width * 8u;
  if (form.is_signed && bits < 64 && (value >> (bits - 1)) != 0) {
    value |= ~uint64_t{0} << bits;
  }
  return value;
}

void ReverseGuidFields(uint8_t* guid) {
  std::reverse(guid, guid + kGuidFirstField);
  std::reverse(guid + kGuidFirstField, guid + kGuidFirstField + kGuidShortField);
  std::reverse(guid + kGuidFirstField + kGuidShortField,
               guid + kGuidFirstField + 2 * kGuidShortField);
}

void SetOrdinalError(SQLCA& sqlca, SqlCode code, int64_t ordinal) {
  SetSqlcaErrorWithParams(sqlca, code, "d", {ordinal});
}

}  // namespace zm::api
