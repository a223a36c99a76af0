#include "tests/peers/sync/sync_frames.h"
#include "tests/peers/sync/upload_rows.h"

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

// t(id integer primary key, v varchar(10) null): an insert of (1,'a'), its update to 'b', and
// the delete, as three uploads carry them.
TEST(SyncFramesTest, UploadRowsAreReadWithTheirSchema) {
  const std::string schema(
      "\x01\x00t\x01\x00\x01\x02\x00"
      "\x02\x00id\x02\x40\x04\x00"
      "\x01\x00v\x09\x80\x0a\x00",
      23);
  const std::optional<std::vector<SchemaTable>> tables = DecodeSchema(schema);
  ASSERT_TRUE(tables.has_value());
  ASSERT_EQ(tables->size(), 1u);
  ASSERT_EQ((*tables)[0].columns.size(), 2u);
  struct Case {
    std::string payload;
    std::vector<std::pair<uint8_t, std::string>> rows;  // operation, "id,v"
  };
  const Case cases[] = {
      {std::string("\x01\x00\x01\x01\x61\x00", 6), {{1, "1,a"}}},
      {std::string("\x03\x00\x01\x01\x61\x01\x00\x01\x01\x62\x00", 11), {{3, "1,a"}, {1, "1,b"}}},
      {std::string("\x02\x00\x01\x01\x62\x00", 6), {{2, "1,b"}}},
      {std::string("\x01\x02\x07\x00", 4), {{1, "7,<null>"}}},
  };
  for (const Case& c : cases) {
    const std::optional<std::vector<UploadedRow>> rows = DecodeUpload(*tables, c.payload);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), c.rows.size());
    for (size_t i = 0; i < rows->size(); ++i) {
      const UploadedRow& row = (*rows)[i];
      EXPECT_EQ(row.operation, c.rows[i].first);
      EXPECT_EQ(*row.values[0] + "," + row.values[1].value_or("<null>"), c.rows[i].second);
    }
  }
  // Cut short, or with bytes after the last table.
  EXPECT_FALSE(DecodeUpload(*tables, std::string("\x01\x00\x01\x05\x61", 5)).has_value());
  EXPECT_FALSE(DecodeUpload(*tables, std::string("\x00\x00", 2)).has_value());
}

}  // namespace
}  // namespace qv_peers
