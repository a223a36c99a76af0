/*
 * Helpers that put the leading UUID fields in reversed byte order and report a bad ordinal through
 * the SQLCA.
 */
#include "zmprov/api/objects/statement/host_variable.h"

#include <algorithm>

#include "zmprov/engine/error/error_state.h"

namespace zm::api {
namespace {

constexpr size_t kGuidFirstField = 4;
constexpr size_t kGuidShortField = 2;

}  // namespace

// Bytes 00 11 22 33 44 55 66 77 become 33 22 11 00 55 44 77 66.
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
