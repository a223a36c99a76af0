/*
 * Copies text into a caller's buffer: null text becomes an empty string, and without room nothing
 * is written.
 */
#include <string_view>

#include "zmprov/api/exports/object_call.h"

namespace zm::api {

void PutText(char16_t* buffer, int32_t capacity, const char16_t* text) {
  if (buffer == nullptr || capacity <= 0) return;
  if (text == nullptr) {
    buffer[0] = u'\0';
    return;
  }
  CopyTextBounded(buffer, capacity, std::u16string_view(text));
}

}  // namespace zm::api
