/*
 * Pins down the byte format of RecordStream in both directions, with a MemoryStream as the layer
 * below. Writing tests begin a record, add values, flush and compare the bytes that arrived;
 * reading tests feed handmade segments and then ask for records. The fixture's stream, error and
 * reader are shared within a test, so an error set once stays in force. The last test covers the
 * error holder on its own.
 */
#include "zmprov/sync/stream/record_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/zmprov/sync/stream/memory_stream.h"

namespace zm::sync {
namespace {

using Bytes = std::vector<uint8_t>;

class RecordStreamTest : public ::testing::Test {
 protected:
  // The members are built in the order of their declaration, so error and callbacks exist before
  // memory, and memory before Open runs. EXPECT is used because ASSERT returns from the function,
  // which a constructor does not allow.
  RecordStreamTest() : memory(error, callbacks) {
    EXPECT_TRUE(records.Open(&memory, callbacks, error, kRecordBufferSize));
  }

  Bytes Written() const { return memory.written; }
  // Appends, so several calls queue up segments that are read in that order.
  void Feed(const Bytes& bytes) {
    memory.input.insert(memory.input.end(), bytes.begin(), bytes.end());
  }

  AllocatorCallbacks callbacks;
  StreamErrorInfo error;
  testing::MemoryStream memory;
  RecordStream records;
};

uint32_t Little16(const Bytes& bytes, size_t at) { return bytes[at] | (bytes[at + 1] << 8); }

TEST_F(RecordStreamTest, SmallRecordIsOneSegmentWithFlagsThree) {
  ASSERT_TRUE(records.BeginRecord(0x3b));
  ASSERT_TRUE(records.WriteU8(1));
  ASSERT_TRUE(records.WriteU16(0x0302));
  ASSERT_TRUE(records.FlushMessage(false));
  // Length 8 is five header bytes plus three of payload; then come id 0x2710 = 10000, flags 3
  // (first 1 plus last 2) and type 0x3b, each number with its low byte first.
  EXPECT_EQ(Written(), (Bytes{0x08, 0x00, 0x10, 0x27, 0x03, 0x3b, 0x00, 0x01, 0x02, 0x03}));
  EXPECT_EQ(memory.flushes, 1);
}

TEST_F(RecordStreamTest, FieldEncodingsAreLittleEndianWithWrappedLengths) {
  ASSERT_TRUE(records.BeginRecord(1, 7));
  records.WriteU32(0x04030201);
  records.WriteU64(0x0807060504030201ull);
  records.WriteString8("ab");
  records.WriteString32("c");
  records.WriteBytes16(Bytes{9});
  const uint8_t bits[2] = {0xff, 0x01};
  records.WriteBits(bits, 9);
  // Zero bits still take one byte after the count, so a reader has to expect it. Nine bits take
  // two bytes.
  records.WriteBits(bits, 0);
  records.WriteBits64(0x0102, 16);
  ASSERT_TRUE(records.FlushMessage(false));
  const Bytes expected{0x27, 0x00, 0x07, 0x00, 0x03, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04,  // u32
                       0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,                    // u64
                       0x02, 'a',  'b',                                                   // string8
                       0x01, 0x00, 0x00, 0x00, 'c',  // string32
                       0x01, 0x00, 0x09,             // bytes16
                       0x09, 0x00, 0xff, 0x01,       // 9 bits
                       0x00, 0x00, 0xff,             // 0 bits: one byte
                       0x10, 0x00, 0x02, 0x01};      // 16 of 64 bits
  EXPECT_EQ(Written(), expected);
}

TEST_F(RecordStreamTest, StringSixteenWrapsItsLength) {
  ASSERT_TRUE(records.BeginRecord(2));
  ASSERT_TRUE(records.WriteString16(std::string(70000, 'x')));
  ASSERT_TRUE(records.FlushMessage(false));
  // Payload: the length 70000 % 65536 = 4464, then 4464 bytes.
  EXPECT_EQ(records.TotalWritten(), 2u + 4464u);
  // The payload starts at byte 7, after two length bytes and five header bytes. TotalWritten
  // leaves those seven out.
  EXPECT_EQ(Little16(Written(), 7), 4464u);
}

TEST_F(RecordStreamTest, LargeRecordGoesOutInSegments) {
  ASSERT_TRUE(records.BeginRecord(19));
  ASSERT_TRUE(records.WriteRaw(Bytes(10000, 0x5a).data(), 10000));
  ASSERT_TRUE(records.FlushMessage(false));
  const Bytes out = Written();
  // A full segment is 4096 bytes. The first has 7 bytes of header and 4089 of payload; a
  // continuation has 9, since a four-byte segment number replaces the two-byte type, leaving 4087.
  // The last one carries 10000 - 4089 - 4087 = 1824 bytes, 1833 with its header.
  ASSERT_EQ(out.size(), 4096u + 4096u + 1833u);
  EXPECT_EQ(Little16(out, 0), 4094u);
  // Flag 1 marks the first segment and 2 the last, so a middle one has 0.
  EXPECT_EQ(out[4], 1);
  EXPECT_EQ(Little16(out, 4096), 4094u);
  EXPECT_EQ(out[4096 + 4], 0);
  EXPECT_EQ(Bytes(out.begin() + 4096 + 5, out.begin() + 4096 + 9), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(Little16(out, 8192), 1831u);
  EXPECT_EQ(out[8192 + 4], 2);
  EXPECT_EQ(Bytes(out.begin() + 8192 + 5, out.begin() + 8192 + 9), (Bytes{2, 0, 0, 0}));
}

TEST_F(RecordStreamTest, RecordIdsCountFromTenThousandAndWrap) {
  ASSERT_TRUE(records.BeginRecord(1));
  EXPECT_EQ(records.LastBegunId(), 10000);
  // An id given by the caller does not use up a number: the next automatic one is 10001.
  ASSERT_TRUE(records.BeginRecord(1, 42));
  EXPECT_EQ(records.LastBegunId(), 42);
  ASSERT_TRUE(records.BeginRecord(1));
  EXPECT_EQ(records.LastBegunId(), 10001);
  for (int i = 10002; i <= 65535; ++i) ASSERT_TRUE(records.BeginRecord(1));
  EXPECT_EQ(records.LastBegunId(), 65535);
  // After 65535 the count returns to 10000 and not to 0, which keeps it clear of 9999, the id of
  // keep-alive records.
  ASSERT_TRUE(records.BeginRecord(1));
  EXPECT_EQ(records.LastBegunId(), 10000);
}

TEST_F(RecordStreamTest, KeepAliveIsAnEmptyRecordAndLeavesTheLastBegunId) {
  ASSERT_TRUE(records.BeginRecord(5));
  ASSERT_TRUE(records.FlushMessage(false));
  memory.written.clear();
  // A last send 1000 seconds ago makes the keep-alive due.
  memory.last_send = NowSeconds() - 1000;
  ASSERT_TRUE(records.KeepAlive());
  EXPECT_EQ(Written(), (Bytes{0x05, 0x00, 0x0f, 0x27, 0x03, 0x31, 0x75}));
  EXPECT_EQ(records.LastBegunId(), 10000);
  // Not due again right away.
  memory.written.clear();
  // MemoryStream does not move last_send when written to, so this quiet call depends on what the
  // record stream itself remembers.
  ASSERT_TRUE(records.KeepAlive());
  EXPECT_TRUE(Written().empty());
}

TEST_F(RecordStreamTest, KeepAliveOverHttpEndsTheExchangeStep) {
  memory.last_send = NowSeconds() - 1000;
  // When the lower layer needs request ends, the keep-alive closes the exchange step below instead
  // of writing a record.
  memory.needs_request_ends = 1;
  ASSERT_TRUE(records.KeepAlive());
  EXPECT_EQ(memory.end_steps, 1);
  EXPECT_TRUE(Written().empty());
}

TEST_F(RecordStreamTest, ScrambledStringBlocks) {
  ASSERT_TRUE(records.BeginRecord(34, 1));
  ASSERT_TRUE(records.WriteScrambledString("ab", 2));
  // Null and empty differ on the wire: null is just a zero length, while the empty string gets a
  // block of 8.
  ASSERT_TRUE(records.WriteScrambledString(nullptr, 0));
  ASSERT_TRUE(records.WriteScrambledString("", 0));
  ASSERT_TRUE(records.WriteScrambledString("1234567", 7));
  ASSERT_TRUE(records.FlushMessage(false));
  const Bytes out = Written();
  // "ab": block 8: 02 00 61 62 00 00 00 00 under the key 6d3a92c5, then da75258a.
  EXPECT_EQ(Bytes(out.begin() + 7, out.begin() + 17),
            (Bytes{0x08, 0x00, 0xc7, 0x92, 0x5b, 0x0f, 0x8a, 0x25, 0x75, 0xda}));
  EXPECT_EQ(Bytes(out.begin() + 17, out.begin() + 19), (Bytes{0, 0}));
  EXPECT_EQ(Little16(out, 19), 8u);
  // The block holds a two-byte length and the text, rounded up to a multiple of 8: 2 + 7 = 9
  // becomes 16.
  EXPECT_EQ(Little16(out, 29), 16u);
  EXPECT_EQ(out.size(), 29u + 2 + 16);
}

TEST_F(RecordStreamTest, DigestModeWritesNothingAndIsStable) {
  ASSERT_TRUE(records.BeginRecord(1));
  uint8_t first[16];
  uint8_t second[16];
  // The second round must give the same digest, so BeginDigest has to start afresh each time.
  for (uint8_t* digest : {first, second}) {
    records.BeginDigest();
    ASSERT_TRUE(records.WriteU8('a'));
    records.EndDigest(digest);
  }
  ASSERT_TRUE(records.FlushMessage(false));
  // MD5("a") = 0cc175b9c0f1b6a831c399e269772661.
  const Bytes expected{0x0c, 0xc1, 0x75, 0xb9, 0xc0, 0xf1, 0xb6, 0xa8,
                       0x31, 0xc3, 0x99, 0xe2, 0x69, 0x77, 0x26, 0x61};
  EXPECT_EQ(Bytes(first, first + 16), expected);
  EXPECT_EQ(Bytes(second, second + 16), expected);
  // Only the seven header bytes went out; the values written in digest mode never reached the
  // record.
  EXPECT_EQ(Written().size(), 7u);
}

TEST_F(RecordStreamTest, ReaderSkipsKeepAlivesBetweenSegments) {
  Feed({0x08, 0x00, 0x11, 0x27, 0x01, 0x13, 0x00, 'a', 'b', 'c'});    // first segment
  Feed({0x06, 0x00, 0x0f, 0x27, 0x03, 0x31, 0x75, 0xee});             // keep-alive, 1 byte
  Feed({0x08, 0x00, 0x11, 0x27, 0x02, 0x01, 0x00, 0x00, 0x00, 'd'});  // last continuation
  Feed({0x05, 0x00, 0x12, 0x27, 0x03, 0x02, 0x00});                   // next record
  ASSERT_TRUE(records.NextRecord());
  EXPECT_EQ(records.RecordType(), 0x13);
  EXPECT_EQ(records.RecordId(), 10001);
  uint8_t text[8] = {};
  // Eight bytes are asked for but the record holds four, over two segments: reading stops at the
  // record's end and does not run into the next one.
  EXPECT_EQ(records.ReadRaw(text, 8), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 4), "abcd");
  ASSERT_TRUE(records.NextRecord());
  EXPECT_EQ(records.RecordType(), 2);
  uint16_t value = 0;
  EXPECT_FALSE(records.ReadU16(value));
  // Running out of payload is reported by the return value alone and leaves the stream usable. The
  // keep-alive's extra byte is not counted in TotalRead.
  EXPECT_FALSE(error.HasError());
  EXPECT_EQ(records.TotalRead(), 4u);
}

TEST_F(RecordStreamTest, ShortValueAtTheEndOfARecordFails) {
  Feed({0x06, 0x00, 0x11, 0x27, 0x03, 0x13, 0x00, 0x01});
  ASSERT_TRUE(records.NextRecord());
  uint16_t value = 0;
  EXPECT_FALSE(records.ReadU16(value));
}

TEST_F(RecordStreamTest, BadSegmentHeadersAreFramingErrors) {
  const std::vector<Bytes> cases = {
      {0x04, 0x00, 0x11, 0x27, 0x03, 0x13, 0x00},  // length below 5
      // A continuation whose length cannot hold its own header.
      {0x06, 0x00, 0x11, 0x27, 0x01, 0x13, 0x00, 0x01, 0x05, 0x00, 0x11, 0x27, 0x02, 0x01, 0x00,
       0x00, 0x00},
      {0x06, 0x00, 0x11, 0x27, 0x01, 0x13, 0x00, 0x01, 0x06, 0x00, 0x11, 0x27, 0x02, 0x01, 0x00,
       0x00, 0x00},
      // A new record where the continuation was due.
      {0x06, 0x00, 0x11, 0x27, 0x01, 0x13, 0x00, 0x01, 0x06, 0x00, 0x12, 0x27, 0x03, 0x13, 0x00,
       0x02},
  };
  for (const Bytes& input : cases) {
    // Each case needs its own error and reader, since the first error would otherwise block the
    // later cases.
    StreamErrorInfo case_error;
    testing::MemoryStream stream(case_error, callbacks);
    stream.input = input;
    RecordStream reader;
    ASSERT_TRUE(reader.Open(&stream, callbacks, case_error, kRecordBufferSize));
    uint8_t sink[4];
    // In the cases with two segments the first holds one byte, so asking for two forces the second
    // header to be read.
    const bool ok = reader.NextRecord() && reader.ReadRaw(sink, 2) == 2;
    EXPECT_FALSE(ok);
    EXPECT_EQ(case_error.Code(), static_cast<uint16_t>(StreamCode::kFraming));
    // Every later operation fails while the error is held.
    EXPECT_FALSE(reader.BeginRecord(1));
  }
}

TEST_F(RecordStreamTest, RestartPointReachesBackOverEverySegmentOfTheReadAhead) {
  Bytes first{0x0f, 0x00, 0x01, 0x00, 0x01, 0x14, 0x00};
  for (uint8_t i = 0; i < 10; ++i) first.push_back(i);
  Feed(first);
  Feed({0x0b, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 10, 11, 12, 13});
  Feed({0x0d, 0x00, 0x01, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 14, 15, 16, 17, 18, 19});
  ASSERT_TRUE(records.NextRecord());
  uint8_t sink[17];
  // The 17 bytes are 10 from the first segment, 4 from the middle one and 3 from the last.
  ASSERT_EQ(records.ReadRaw(sink, 17), 17);
  uint32_t segment = 99;
  uint32_t offset = 99;
  // Nine bytes read ahead: three of segment 2, four of segment 1, two of the first segment.
  records.GetRestartPoint(9, segment, offset);
  EXPECT_EQ(segment, 0u);
  EXPECT_EQ(offset, 13u);  // five header bytes after the length, then payload byte 8
  // Going back 2 from 17 gives byte 15, the second of segment 2, which starts at 14: seven header
  // bytes plus 1 is 8. Going back 5 gives byte 12, so 7 + 2 = 9 in segment 1.
  records.GetRestartPoint(2, segment, offset);
  EXPECT_EQ(segment, 2u);
  EXPECT_EQ(offset, 8u);
  records.GetRestartPoint(5, segment, offset);
  EXPECT_EQ(segment, 1u);
  EXPECT_EQ(offset, 9u);
}

TEST_F(RecordStreamTest, SkipToLastBegunIdSkipsKeepAlives) {
  ASSERT_TRUE(records.BeginRecord(24));
  ASSERT_TRUE(records.FlushMessage(false));
  memory.last_send = NowSeconds() - 1000;
  ASSERT_TRUE(records.KeepAlive());
  Feed({0x05, 0x00, 0x0f, 0x27, 0x03, 0x31, 0x75});
  Feed({0x06, 0x00, 0x33, 0x33, 0x03, 0x02, 0x00, 0x01});
  Feed({0x05, 0x00, 0x10, 0x27, 0x03, 0x02, 0x00});
  // The id sought is 10000, that of the record begun above and not of the keep-alive sent since.
  // The record with id 0x3333 is passed over with its payload unread.
  ASSERT_TRUE(records.SkipToRecord(kLastBegunId));
  EXPECT_EQ(records.RecordId(), 10000);
}

TEST(StreamErrorInfoTest, FirstErrorWinsAndParametersJoin) {
  StreamErrorInfo error;
  error.SetNumbers4(StreamCode::kPluginVersion, 0, {1, 10, 1, 9});
  // Ignored, because an error is already held; only Clear makes room for another.
  error.SetText(StreamCode::kFraming, 5, "later");
  EXPECT_EQ(error.Code(), 248);
  char buffer[8];
  error.FormatParameters(buffer, sizeof buffer);
  // Eight bytes leave room for seven characters and the terminator, so the final 9 is cut off.
  EXPECT_STREQ(buffer, "1,10,1,");
  error.FormatParameters(buffer, 1);
  EXPECT_STREQ(buffer, "");
  error.Clear();
  EXPECT_FALSE(error.HasError());
  error.SetText(StreamCode::kResolve, 11001, "nowhere");
  EXPECT_EQ(error.Joined(), "nowhere");
  EXPECT_EQ(error.SystemCode(), 11001u);
}

}  // namespace
}  // namespace zm::sync
