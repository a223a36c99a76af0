#include "zmprov/api/objects/statement/host_variable.h"

#include <algorithm>

#include "zmprov/engine/error/error_state.h"

namespace zm::api {
namespace {

constexpr size_t kGuidFirstField = 4;
constexpr size_t kGuidShortField = 2;

}  // namespace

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
