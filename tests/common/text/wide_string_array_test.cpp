/*
 * Checks size and capacity of a string array as it grows, is written past its end, shrinks and is
 * emptied.
 */
#include "common/text/wide_string_array.h"

#include <gtest/gtest.h>

#include "common/text/result_code.h"

namespace {

TEST(WideStringArrayTest, GrowsByTheByteArrayRules) {
  CWideStringArray array;
  const int32_t capacities[] = {1, 2, 4, 4, 8, 8};
  for (int32_t capacity : capacities) {
    ASSERT_EQ(array.Add(CWideString(u"x")), kCommonOk);
    EXPECT_EQ(array.GetCapacity(), capacity);
  }
  EXPECT_EQ(array.GetSize(), 6);

  const CWideString items[] = {CWideString(u"p"), CWideString(u"q")};
  // Starting at 8 with 6 items leaves 6 and 7 empty; two more make 10, so the capacity doubles
  // from 8 to 16.
  ASSERT_EQ(array.SetAtGrow(8, items, 2), kCommonOk);
  EXPECT_EQ(array.GetSize(), 10);
  EXPECT_EQ(array.GetCapacity(), 16);
  EXPECT_TRUE(array[7].IsEmpty());
  EXPECT_EQ(array[9], u"q");
  array.SetAtGrow(0, &array[9], 1);  // a source inside the array
  EXPECT_EQ(array[0], u"q");

  // Shrinking also cuts the capacity to exactly 3, with no spare room kept.
  ASSERT_EQ(array.SetSize(3), kCommonOk);
  EXPECT_EQ(array.GetCapacity(), 3);
  EXPECT_EQ(array[0], u"q");
  array.RemoveAll();
  EXPECT_EQ(array.GetSize(), 0);
}

}  // namespace
