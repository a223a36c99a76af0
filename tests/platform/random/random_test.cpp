/*
 * Checks that FillRandom covers its buffer and differs between calls, and that NewGuid sets the
 * version and variant bits and does not repeat itself.
 */
#include "platform/random.h"

#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(RandomTest, FillsEveryByteAndDiffersBetweenCalls) {
  std::vector<std::byte> first(4096), second(4096);
  ASSERT_EQ(FillRandom(first), SystemError::kSuccess);
  ASSERT_EQ(FillRandom(second), SystemError::kSuccess);
  EXPECT_NE(first, second);
  std::set<std::byte> seen(first.begin(), first.end());
  // One given value is missing from 4096 draws with a chance of about e^-16, so 200 of 256 leaves
  // a wide margin.
  EXPECT_GT(seen.size(), 200u) << "4096 random bytes cover nearly every value";
  EXPECT_EQ(FillRandom({}), SystemError::kSuccess);
}

TEST(RandomTest, NewGuidsAreVersionFourVariantOne) {
  Guid a, b;
  ASSERT_EQ(NewGuid(&a), SystemError::kSuccess);
  ASSERT_EQ(NewGuid(&b), SystemError::kSuccess);
  for (const Guid& guid : {a, b}) {
    EXPECT_EQ(guid.data3 >> 12, 4);
    // The variant is the top two bits, binary 10: a byte from 0x80 to 0xBF gives 2.
    EXPECT_EQ(guid.data4[0] >> 6, 2);
  }
  EXPECT_FALSE(a.data1 == b.data1 && a.data2 == b.data2 && a.data4 == b.data4);
}

}  // namespace
}  // namespace platform
