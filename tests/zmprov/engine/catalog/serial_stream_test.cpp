/*
 * Compares what a memory stream writes with hand-written bytes, then reads streams back whole and
 * damaged. An item is a tag and a kind byte, followed where needed by a LEB128 number or a counted
 * block, and a fixed header and end item frame the list. Failure is sticky: after a missing tag or
 * damaged input, reads yield nothing useful and RawFailed() stays set.
 */
#include "zmprov/engine/catalog/serial_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zm {
namespace {

std::vector<uint8_t> Written(const std::function<void(ZMSerialStream&)>& items) {
  ZMSerialStreamMemory stream;
  stream.OpenWrite();
  items(stream);
  // End() comes before Data() because the expected bytes built by Framed() include the end item.
  stream.End();
  return stream.Data();
}

// The bytes of a stream holding `items`: leading number, header item, items, end item.
std::vector<uint8_t> Framed(std::vector<uint8_t> items) {
  static const std::vector<uint8_t> kHead = {0x00, 0xFE, 0xFD, 0xFB, 0xFF, 0x07, 0x11, 0x01, 0x00};
  static const std::vector<uint8_t> kTail = {0xFE, 0xFD, 0xFB, 0xF7, 0x07, 0x03};
  std::vector<uint8_t> out;
  out.reserve(kHead.size() + items.size() + kTail.size());
  out.insert(out.end(), kHead.begin(), kHead.end());
  out.insert(out.end(), items.begin(), items.end());
  out.insert(out.end(), kTail.begin(), kTail.end());
  return out;
}

TEST(SerialStreamTest, WritesTheStoredBytes) {
  EXPECT_EQ(Written([](ZMSerialStream&) {}), Framed({}));
  char abc[] = "abc";
  EXPECT_EQ(Written([&](ZMSerialStream& s) { s.String(6, abc, 0); }),
            Framed({0x06, 0x11, 0x03, 0x61, 0x62, 0x63}));
  EXPECT_EQ(Written([&](ZMSerialStream& s) {
              s.SetScramble(true);
              s.String(24, abc, 0);
            }),
            Framed({0x18, 0x51, 0x03, 0x32, 0xEC, 0xAA}));
  EXPECT_EQ(Written([](ZMSerialStream& s) { s.String(19, nullptr, 0); }), Framed({0x13, 0x31}));
  uint16_t three_hundred = 300;
  // 300 is 2 * 128 + 44, so the low seven bits go first as 0xAC (44 plus the continuation bit),
  // then 0x02.
  EXPECT_EQ(Written([&](ZMSerialStream& s) { s.U16(5, three_hundred); }),
            Framed({0x05, 0x02, 0xAC, 0x02}));
  uint64_t largest = UINT64_MAX;
  const std::vector<uint8_t> big = Written([&](ZMSerialStream& s) { s.U64(5, largest); });
  // Sixty-four bits in groups of seven take ten bytes; the other two are the tag and the kind.
  EXPECT_EQ(big.size(), Framed({}).size() + 2 + 10);
}

TEST(SerialStreamTest, ReadsBackCutBlocksMissingItemsAndScrambledText) {
  uint32_t wide = 123456789;
  char ten[] = "0123456789";
  char secret[] = "profile text";
  std::vector<uint8_t> bytes = Written([&](ZMSerialStream& s) {
    s.String(6, ten, 0);
    s.U32(7, wide);
    s.SetScramble(true);
    s.String(24, secret, 0);
  });
  ZMSerialStreamMemory in;
  in.OpenRead(bytes);
  char five[5];
  // Five bytes hold four characters and the terminator. The call reports the cut, but the stream
  // is not failed and tag 7 still reads.
  EXPECT_FALSE(in.String(6, five, sizeof(five)));
  EXPECT_STREQ(five, "0123");
  EXPECT_EQ(in.Status() & kStreamBlockCut, kStreamBlockCut);
  uint32_t back = 0;
  in.U32(7, back);
  EXPECT_EQ(back, wide);
  // The reader is not told about scrambling; the kind byte differs (0x51 against 0x11).
  EXPECT_EQ(in.ReadString(24, 100).value_or(""), "profile text");
  in.End();
  EXPECT_FALSE(in.RawFailed());

  // A tag that is not there reads as zero, and so does everything after it.
  ZMSerialStreamMemory missing;
  missing.OpenRead(bytes);
  uint32_t absent = 99;
  missing.U32(8, absent);
  EXPECT_EQ(absent, 0u);
  // Tag 7 exists in these bytes. Presetting 5 proves that the zero was written by the failed read.
  missing.U32(7, back = 5);
  EXPECT_EQ(back, 0u);
  EXPECT_TRUE(missing.RawFailed());
}

TEST(SerialStreamTest, BoundsDamagedInput) {
  // An endless LEB128 run, a block longer than the stream, and a stream cut inside the header.
  const std::vector<std::vector<uint8_t>> damaged = {
      {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
      {0x00, 0xFE, 0xFD, 0xFB, 0xFF, 0x07, 0x11, 0x01, 0x00, 0x06, 0x11, 0xFF, 0xFF, 0xFF, 0xFF,
       0x0F, 0x61},
      {0x00, 0xFE, 0xFD},
  };
  for (const std::vector<uint8_t>& bytes : damaged) {
    ZMSerialStreamMemory in;
    in.OpenRead(bytes);
    EXPECT_FALSE(in.ReadString(6, 1 << 20).has_value());
    in.End();
    EXPECT_TRUE(in.RawFailed());
  }
}

}  // namespace
}  // namespace zm
