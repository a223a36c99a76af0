#include "common/text/byte_array.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text/result_code.h"

namespace {

const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

std::string Text(const CByteArray& array) {
  return std::string(reinterpret_cast<const char*>(array.GetData()),
                     static_cast<size_t>(array.GetSize()));
}

TEST(ByteArrayTest, SetSizeFollowsTheCapacityRules) {
  struct Case {
    int32_t start_capacity;
    int32_t n;
    bool grow;
    int32_t capacity;
  };
  const Case cases[] = {
      {8, 10, true, 16}, {8, 20, true, 20}, {8, 10, false, 10}, {16, 3, false, 3},
      {8, 8, true, 8},   {0, 5, true, 5},   {8, 0, true, 0},
  };
  for (const Case& c : cases) {
    CByteArray array(c.start_capacity);
    if (c.start_capacity > 0) *array.ElementAt(0) = 0x5A;
    ASSERT_EQ(array.SetSize(c.n, c.grow), kCommonOk);
    EXPECT_EQ(array.GetSize(), c.n);
    EXPECT_EQ(array.GetCapacity(), c.capacity) << c.start_capacity << " -> " << c.n;
    if (c.n > 0 && c.start_capacity > 0) {
      EXPECT_EQ(*array.GetData(), 0x5A);
    }
    if (c.n > 1) {
      EXPECT_EQ(array.GetData()[c.n - 1], 0);
    }
    if (c.capacity == 0) {
      EXPECT_EQ(array.GetData(), nullptr);
    }
  }
}

TEST(ByteArrayTest, ElementAtGrowsTheSize) {
  CByteArray array;
  ASSERT_NE(array.ElementAt(7), nullptr);
  EXPECT_EQ(array.GetSize(), 8);
  EXPECT_EQ(array.GetCapacity(), 8);

  CByteArray within(3);
  within.SetSize(4, true);  // capacity 6
  ASSERT_EQ(within.GetCapacity(), 6);
  *within[5] = 9;
  EXPECT_EQ(within.GetSize(), 6);
  EXPECT_EQ(within.GetCapacity(), 6);
  within.ElementAt(6);
  EXPECT_EQ(within.GetSize(), 7);
  EXPECT_EQ(within.GetCapacity(), 12);
  EXPECT_EQ(*within.ElementAt(5), 9);
  EXPECT_EQ(within.ElementAt(-1), nullptr);
}

TEST(ByteArrayTest, RemoveCutsTheCountAndShrinksTheBlock) {
  CByteArray array(5, Bytes("12345"));
  array.Remove(5, 1);
  array.Remove(-1, 1);
  EXPECT_EQ(Text(array), "12345");
  array.Remove(1, 1);
  EXPECT_EQ(Text(array), "1345");
  EXPECT_EQ(array.GetCapacity(), 5);  // twice 4 is not below 5
  array.Remove(1, 100);
  EXPECT_EQ(Text(array), "1");
  EXPECT_EQ(array.GetCapacity(), 1);
  array.Remove(0, 1);
  EXPECT_EQ(array.GetSize(), 0);
  EXPECT_EQ(array.GetData(), nullptr);
}

TEST(ByteArrayTest, InsertMakesTheBlockExactlyTheNewSize) {
  CByteArray array(3, Bytes("abc"));
  array.SetSize(3, true);
  ASSERT_EQ(array.Insert(1, Bytes("XY"), 2), kCommonOk);
  EXPECT_EQ(Text(array), "aXYbc");
  EXPECT_EQ(array.GetCapacity(), 5);
  const uint8_t fill = 'z';
  array.InsertFill(5, &fill, 2);
  EXPECT_EQ(Text(array), "aXYbczz");
  array.Insert(0, nullptr, 1);
  EXPECT_EQ(array.GetData()[0], 0);
  array.Insert(0, Bytes("q"), 0);
  EXPECT_EQ(array.GetSize(), 8);

  CByteArray self(2, Bytes("ab"));
  self.Insert(1, self);
  EXPECT_EQ(Text(self), "aabb");
  self.InsertFill(0, self.GetData() + 3, 1);
  EXPECT_EQ(Text(self), "baabb");

  CByteArray grown;
  constexpr int kInserts = 20000;
  for (int i = 0; i < kInserts; ++i) {
    const auto byte = static_cast<uint8_t>(i);
    grown.Insert(grown.GetSize(), &byte, 1);
  }
  ASSERT_EQ(grown.GetSize(), kInserts);
  EXPECT_EQ(grown.GetCapacity(), kInserts);
  EXPECT_EQ(grown.GetData()[kInserts - 1], static_cast<uint8_t>(kInserts - 1));
}

TEST(ByteArrayTest, WriteGrowsAndReadStopsAtTheSize) {
  CByteArray array;
  ASSERT_EQ(array.Write(2, Bytes("ab"), 2), kCommonOk);
  EXPECT_EQ(Text(array), std::string("\0\0ab", 4));
  EXPECT_EQ(array.GetCapacity(), 4);
  array.Write(0, Bytes("xy"), 2);
  EXPECT_EQ(Text(array), "xyab");
  array.Write(3, Bytes("pq"), 2);
  EXPECT_EQ(Text(array), "xyapq");
  EXPECT_EQ(array.GetCapacity(), 8);

  char out[8] = "-------";
  array.Read(3, reinterpret_cast<uint8_t*>(out), 10);
  EXPECT_STREQ(out, "pq-----");
  array.Read(5, reinterpret_cast<uint8_t*>(out), 1);
  EXPECT_STREQ(out, "pq-----");
}

TEST(ByteArrayTest, CopiesAttachAndEquality) {
  CByteArray original(3, Bytes("abc"));
  original.SetSize(16);
  original.SetSize(3, false);
  original.SetSize(4, true);  // capacity 6
  CByteArray copy(original);
  EXPECT_EQ(copy, original);
  EXPECT_EQ(copy.GetCapacity(), 4);
  CByteArray assigned(1, Bytes("z"));
  assigned = original;
  EXPECT_EQ(assigned, original);
  CByteArray& same = assigned;
  assigned = same;
  EXPECT_EQ(assigned.GetSize(), 4);
  *assigned.ElementAt(3) = 1;
  EXPECT_NE(assigned, original);
  EXPECT_NE(CByteArray(1, Bytes("a")), CByteArray(2, Bytes("ab")));
  EXPECT_EQ(CByteArray(), CByteArray());

  CByteArray attached(2, Bytes("old"));
  attached.Attach(new uint8_t[3]{'n', 'e', 'w'}, 3);
  EXPECT_EQ(Text(attached), "new");
  EXPECT_EQ(attached.GetCapacity(), 3);
  attached.RemoveAll();
  EXPECT_EQ(attached.GetData(), nullptr);
}

}  // namespace
