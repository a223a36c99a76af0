#include "tests/peers/sync/sync_frames.h"

#include <gtest/gtest.h>

namespace qv_peers {
namespace {

uint32_t Length(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
}

TEST(SyncFramesTest, LargeRecordIsSegmentedAndReadBack) {
  const SyncRecord record{10000, 19, std::string(10000, 'x')};
  const std::string bytes = EncodeSyncRecord(record);
  ASSERT_EQ(bytes.size(), 4096u + 4096u + 1833u);
  EXPECT_EQ(Length(bytes, 0), 4094u);
  EXPECT_EQ(Length(bytes, 4096), 4094u);
  EXPECT_EQ(Length(bytes, 8192), 1831u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[8192 + 4]), 2);

  SyncFrameReader reader;
  // A keep-alive between two segments is dropped; bytes come one at a time.
  const std::string keep_alive("\x05\x00\x0f\x27\x03\x31\x75", 7);
  const std::string stream = bytes.substr(0, 4096) + keep_alive + bytes.substr(4096);
  std::optional<SyncRecord> got;
  for (char c : stream) {
    reader.Feed(std::string(1, c));
    if (auto next = reader.Next()) got = next;
  }
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->id, 10000);
  EXPECT_EQ(got->type, 19);
  EXPECT_EQ(got->payload, record.payload);
  EXPECT_EQ(reader.KeepAlives(), 1);
  EXPECT_FALSE(reader.Malformed());
}

TEST(SyncFramesTest, BadSegmentsAreMalformed) {
  SyncFrameReader reader;
  reader.Feed(std::string("\x03\x00\x10\x27\x03\x02\x00", 7));
  EXPECT_FALSE(reader.Next().has_value());
  EXPECT_TRUE(reader.Malformed());
}

TEST(SyncFramesTest, ScrambledPasswordComesBack) {
  // "ab" scrambled by hand under the key 6d3a92c5 then da75258a.
  const std::string block("\xc7\x92\x5b\x0f\x8a\x25\x75\xda", 8);
  EXPECT_EQ(UnscrambleBlock(block).value_or("?"), "ab");
}

}  // namespace
}  // namespace qv_peers
