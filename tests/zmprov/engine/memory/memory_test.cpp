/*
 * Pins down the edges of the memory helpers: how bounded text is cut and counted, what an
 * allocation to be wiped records about itself, how aligned pieces are carved from a region, and
 * which byte order each field accessor uses. Text functions are given buffers that are too small
 * on purpose, and both the kept text and the returned length are checked.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/zmprov/engine/value/engine_operation.h"
#include "zmprov/engine/memory/bounded_text.h"
#include "zmprov/engine/memory/byte_order.h"
#include "zmprov/engine/memory/engine_alloc.h"

namespace zm {
namespace {

TEST(BoundedText, CopiesAreCutAndReportTheFullLength) {
  char four[4];
  EXPECT_EQ(StrCopyN(four, "0123456789", sizeof(four)), 10u);
  EXPECT_STREQ(four, "012");
  char full[4] = "abc";
  // The buffer is already full, so nothing is added, yet the result is 3 + 3 = 6.
  EXPECT_EQ(StrCatN(full, "xyz", sizeof(full)), 6u);
  EXPECT_STREQ(full, "abc");
  char16_t wide[3];
  EXPECT_EQ(WStrCopyN(wide, u"hello", 3), 5u);
  EXPECT_EQ(wide[1], u'e');
  EXPECT_EQ(wide[2], 0);
  char end[8];
  // Here the bound counts characters without the terminator, and the result points at the
  // terminator.
  EXPECT_EQ(StrCopyEndN(end, "abcdef", 3) - end, 3);
  EXPECT_STREQ(end, "abc");
  char big[20];
  EXPECT_EQ(BoundedFormat(big, 5, "%d-%s", 1234, "xyz"), 8u);
  EXPECT_STREQ(big, "1234");
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('g'), 0);
}

TEST(BoundedText, BuildersCountPastTheirCapacity) {
  char out[16];
  StringBuilder b(out, sizeof(out));
  // The unknown %q prints nothing and takes no argument, so 7 goes to %d.
  b.Printf("%q%d", 7);
  EXPECT_STREQ(out, "7");
  b.Printf("%x|%u|%s|%%", 255u, 3u, "zz");
  EXPECT_STREQ(out, "7ff|3|zz|%");
  char one[1];
  StringBuilder tiny(one, 1);
  tiny.Append("abc");
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(tiny.Length(), 3u);
  char buf[6];
  TextBuffer t(buf, sizeof(buf));
  t.Append("abc");
  t.Printf("%d", 12345);
  EXPECT_STREQ(buf, "abc12");
  EXPECT_EQ(t.Length(), 8u);
  t.AppendChar('x');
  EXPECT_EQ(t.Length(), 9u);
}

class MemoryTest : public test::EngineOperation {};

TEST_F(MemoryTest, WipedBlocksCarryTheirSize) {
  auto* p = static_cast<uint8_t*>(EngineAlloc(5, kAllocWiped | kAllocZero));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetU32Native(p - kWipeHeaderSize), 24u);
  EngineFree(p, kAllocWiped);
  // A wiped block records its size in 32 bits: larger requests fail without reaching the heap.
  EXPECT_EQ(EngineAllocOrRaise(size_t{1} << 33, kAllocWiped), nullptr);
  EXPECT_EQ(Code(), -78);
  alignas(16) uint8_t region[32];
  uint8_t* cursor = region + 4;
  size_t left = 13;
  // Aligning from offset 4 to 8 costs 4 bytes, so 10 bytes need 14; the refusal at 13 leaves the
  // cursor where it was.
  EXPECT_EQ(AlignedCarve(8, 10, cursor, left), nullptr);
  left = 14;
  EXPECT_EQ(AlignedCarve(8, 10, cursor, left), region + 8);
  EXPECT_EQ(left, 0u);
}

TEST(ByteOrder, FieldsByOffset) {
  uint8_t b[4];
  PutU32BE(b, 0x01020304);
  EXPECT_EQ(b[0], 1);
  // The expected value holds on a little-endian host.
  EXPECT_EQ(GetU32Native(b), 0x04030201u);
  PutU24LE(b, 0xAABBCCDD);
  EXPECT_EQ(GetU24LE(b), 0xBBCCDDu);
  EXPECT_EQ(SwapU16(0x1234), 0x3412);
}

}  // namespace
}  // namespace zm
