/*
 * Checks lower-casing into a buffer whose first two bytes carry the length of the text, low byte
 * first. The text stops at whichever is reached first, the limit n or the room in the buffer.
 */
#include "zmprov/query/eval/lower_case_text.h"

#include <gtest/gtest.h>

#include "tests/zmprov/query/eval/engine_session.h"

#include <string>
#include <vector>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/value/database_settings.h"

namespace zm_test {
namespace {

std::string Lower(const std::string& text, size_t n, size_t capacity) {
  // The 2 extra bytes hold the length prefix, so capacity counts text bytes alone: capacity 2 over
  // "ABCDEF" gives "ab".
  std::vector<uint8_t> out(capacity + 2, 0xEE);
  const size_t length =
      zm::TextToLowerCase({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, n, out);
  const uint16_t stored = static_cast<uint16_t>(out[0] | (out[1] << 8));
  EXPECT_EQ(stored, length);
  return std::string(reinterpret_cast<const char*>(out.data() + 2), length);
}

TEST(TextToLowerCase, MapsWholeCharactersWithinBothLimits) {
  EngineSession session;
  EXPECT_EQ(Lower("AbC", 3, 10), "abc");
  EXPECT_EQ(Lower("ABCDEF", 4, 10), "abcd");
  EXPECT_EQ(Lower("ABCDEF", 10, 2), "ab");
  // A two-byte character that does not fit is left out whole.
  EXPECT_EQ(Lower("A\xC3\x89", 3, 2), "a");
  EXPECT_EQ(Lower("\xC3\x89", 2, 4), "\xC3\xA9");
}

}  // namespace
}  // namespace zm_test
