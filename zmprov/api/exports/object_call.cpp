/*
 * Turns 0-based column indexes into checked 1-based ordinals, and writes text answers into caller
 * buffers of limited size.
 */
#include "zmprov/api/exports/object_call.h"

#include <string_view>

#include "zmprov/engine/error/error_state.h"

namespace zm::api {

bool ColumnOrdinal(ZMConnectionImpl& connection, int32_t index, uint16_t& column) {
  // This is 65534, so the last index accepted is 65533, for column 65534.
  constexpr int32_t kLastOrdinal = UINT16_MAX - 1;
  if (index < 0 || index >= kLastOrdinal) {
    // Widened before adding: 2147483647 + 1 would overflow 32 bits.
    SetSqlcaErrorWithParams(connection.GetSQLCA(), SqlCode::kColumnNotFound, "d",
                            {int64_t{index} + 1});
    return false;
  }
  column = static_cast<uint16_t>(index + 1);
  return true;
}

void PutText(char16_t* buffer, int32_t capacity, const char16_t* text) {
  if (buffer == nullptr || capacity <= 0) return;
  if (text == nullptr) {
    buffer[0] = u'\0';
    return;
  }
  CopyTextBounded(buffer, capacity, std::u16string_view(text));
}

}  // namespace zm::api
