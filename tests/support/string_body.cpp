/*
 * Feeds a StringBody's text out in pieces and checks for the null buffer first, because the
 * release call's size of -1 is no length to copy.
 */
#include "tests/support/string_body.h"

#include <algorithm>
#include <cstring>

namespace qv_test {

int32_t ReadStringBody(void* state, void* buffer, int32_t size) {
  auto* body = static_cast<StringBody*>(state);
  if (buffer == nullptr) {
    ++body->releases;
    return 0;
  }
  const size_t n = std::min(static_cast<size_t>(size), body->bytes.size() - body->position);
  if (n > 0) std::memcpy(buffer, body->bytes.data() + body->position, n);
  body->position += n;
  return static_cast<int32_t>(n);
}

}  // namespace qv_test
