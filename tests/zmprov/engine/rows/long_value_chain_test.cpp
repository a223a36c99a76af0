/*
 * Exercises long values from their raw record bytes up to their ownership by rows. A chain is
 * created or opened on an eight-byte reference, written or read, then closed or finished, and the
 * reference carries the first record and the length from one step to the next. Helpers read
 * records and values back independently of the chain under test, and record counts show whether
 * freed values really return their storage. The last test goes through the column access layer
 * instead, where a pending list owns new values until a stored row adopts them.
 */
#include "zmprov/engine/longvalue/long_value_chain.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "tests/zmprov/engine/rows/access_fixture.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/longvalue/long_value_access.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/engine/value/row_buffer.h"
#include "zmprov/engine/value/row_layout.h"

namespace zm {
namespace {

constexpr uint16_t kTableId = 30;
constexpr uint16_t kCursorId = 3;

class LongValueTest : public AccessFixture {
 protected:
  void SetUp() override {
    AccessFixture::SetUp();
    // The settings object is a member of the fixture, so TearDown clears the current pointer
    // before the object goes away.
    SetCurrentDatabaseSettings(&settings_);
  }
  void TearDown() override {
    SetCurrentDatabaseSettings(nullptr);
    AccessFixture::TearDown();
  }
  std::vector<uint8_t> Record(uint32_t record) {
    RecordPin pin;
    EXPECT_NE(db_->GetRecord(record, false, pin), nullptr);
    // The bytes are copied while the record is pinned, so the caller can compare them after the
    // pin has been released.
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(pin.data),
                               reinterpret_cast<uint8_t*>(pin.data) + pin.length);
    db_->ReleaseRecord(pin);
    return bytes;
  }
  std::vector<uint8_t> ReadAll(uint8_t* reference) {
    LongValueChain chain(*db_);
    chain.Open(reference, kTableId);
    // The buffer has ten bytes more than the reference's length, so a chain that returned too much
    // would give a longer vector and fail the comparison.
    std::vector<uint8_t> out(LongRefLength(reference) + 10);
    out.resize(chain.Read(out.data(), out.size()));
    return out;
  }
  uint32_t Records() {
    return db_->GetStorageStatistic(
        static_cast<uint32_t>(PersistentStorage::Statistic::kRecordCount));
  }
  uint32_t PagesInUse() {
    return db_->GetStorageStatistic(
        static_cast<uint32_t>(PersistentStorage::Statistic::kPagesInUse));
  }

  DatabaseSettings settings_;
  uint8_t reference_[8] = {};
};

TEST_F(LongValueTest, TenBytesMakeOneSixteenByteRecordWithATrailer) {
  ASSERT_TRUE(Start(true));
  LongValueChain chain(*db_);
  ASSERT_TRUE(chain.Create(kNoLongValueCursor, reference_, kTableId));
  // An empty write allocates nothing: the reference still has first record 0 and length 0 until
  // real data arrives.
  EXPECT_EQ(chain.Write(nullptr, 0), 0u);
  EXPECT_EQ(LongRefFirst(reference_), 0u);
  EXPECT_EQ(LongRefLength(reference_), 0u);
  const std::string data = "0123456789";
  ASSERT_EQ(chain.Write(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 10u);
  chain.Close();
  // Four link bytes with the top bit set, the reference count 1, ten data bytes and the trailer
  // make 4 + 1 + 10 + 1 = 16.
  const std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x80, 0x01, '0', '1', '2',
                                         '3',  '4',  '5',  '6',  '7',  '8', '9', 0x0B};
  EXPECT_EQ(Record(LongRefFirst(reference_)), expected);
  EXPECT_EQ(LongRefLength(reference_), 10u);
  // Finishing shrinks the record to its data when the storage can; it is then full.
  chain.Open(reference_, kTableId);
  ASSERT_TRUE(chain.OpenAppend());
  ASSERT_TRUE(chain.Finish());
  const std::vector<uint8_t> finished = Record(LongRefFirst(reference_));
  // A shrunk record has 4 + 1 + 10 = 15 bytes, no trailer, and a link with its top bit cleared. If
  // the storage leaves the size alone, the 16 bytes must be unchanged.
  if (finished.size() == 15) {
    EXPECT_EQ(std::vector<uint8_t>(finished.begin(), finished.begin() + 5),
              (std::vector<uint8_t>{0, 0, 0, 0, 1}));
  } else {
    EXPECT_EQ(finished, expected);
  }
  EXPECT_EQ(ReadAll(reference_), std::vector<uint8_t>(data.begin(), data.end()));
}

// A damaged chain whose link leads to a record without data that links to itself: reading
// and truncating end with the damaged-page status.
TEST_F(LongValueTest, ALinkInACircleEndsTheReadWith305) {
  ASSERT_TRUE(Start(true));
  LongValueChain chain(*db_);
  ASSERT_TRUE(chain.Create(kNoLongValueCursor, reference_, kTableId));
  const std::string data = "0123456789";
  ASSERT_EQ(chain.Write(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 10u);
  chain.Close();
  RecordPin pin;
  // The second record has room for a link and nothing else, and that link names the record itself,
  // so following it never yields data or an end.
  const uint32_t loop = db_->AllocateRecord(LongValueObject(kTableId), kChainLinkSize, pin);
  ASSERT_NE(loop, 0u);
  StoreLittle(pin.Bytes(), 0, loop);
  db_->ReleaseRecord(pin);
  ASSERT_NE(db_->GetRecord(LongRefFirst(reference_), true, pin), nullptr);
  // Overwriting the link also clears the top bit that marked the trailer, so the first record now
  // counts as full and gives 16 - 5 = 11 bytes instead of 10.
  StoreLittle(pin.Bytes(), 0, loop);
  db_->ReleaseRecord(pin);
  // The claimed length of 100 makes the reader want more than the first record has, so that it
  // follows the link into the circle.
  SetLongRef(reference_, LongRefFirst(reference_), 100);
  // The first record's bytes after its count, the former trailer byte among them.
  EXPECT_EQ(ReadAll(reference_).size(), 11u);
  EXPECT_EQ(sqlca_.sqlcode, -305);
}

TEST_F(LongValueTest, AnExactRecordEndsFullAndAnAppendAddsNoStrayByte) {
  ASSERT_TRUE(Start(true));
  LongValueChain chain(*db_);
  chain.Create(kNoLongValueCursor, reference_, kTableId);
  // The caller fills the reserved space directly through WritePointer, and Advance then makes
  // those 20 bytes part of the value.
  ASSERT_EQ(chain.Reserve(20, true), 20u);
  std::iota(chain.WritePointer(), chain.WritePointer() + 20, uint8_t{1});
  chain.Advance(20);
  chain.Close();
  std::vector<uint8_t> record = Record(LongRefFirst(reference_));
  // 4 link bytes, 1 count byte and 20 data bytes fill the record exactly. The link is zero and the
  // last byte is data, not a trailer.
  ASSERT_EQ(record.size(), 25u);
  EXPECT_EQ(record[0] | record[1] | record[2] | record[3], 0);
  EXPECT_EQ(record[24], 20);
  std::vector<uint8_t> expected(20);
  std::iota(expected.begin(), expected.end(), uint8_t{1});
  // Appending to a value whose only record is full, and to one that ends in a trailer.
  for (const size_t more : {size_t{7}, size_t{3000}}) {
    // Each append starts from a reopened database, so it has to find the end of the value from the
    // stored records. The value grows from 20 to 27 and then to 3027 bytes.
    ASSERT_TRUE(Start(false));
    LongValueChain append(*db_);
    append.Open(reference_, kTableId);
    ASSERT_TRUE(append.OpenAppend());
    // Opening for append moves past the existing data, so the position equals the old length
    // before anything is written.
    EXPECT_EQ(append.Passed(), expected.size());
    std::vector<uint8_t> bytes(more);
    for (size_t i = 0; i < more; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + more);
    ASSERT_EQ(append.Write(bytes.data(), bytes.size()), more);
    append.Close();
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(ReadAll(reference_), expected);
  }
  // Reading past the end gives what exists; reading with no buffer skips.
  LongValueChain reader(*db_);
  reader.Open(reference_, kTableId);
  // Skipping 25 bytes and reading one leaves the position at 26. The oversized skip then passes
  // just the remaining 3027 - 26 = 3001 bytes.
  EXPECT_EQ(reader.Read(nullptr, 25), 25u);
  uint8_t byte = 0;
  EXPECT_EQ(reader.Read(&byte, 1), 1u);
  EXPECT_EQ(byte, expected[25]);
  EXPECT_EQ(reader.Read(nullptr, 1u << 20), expected.size() - 26);
  EXPECT_FALSE(reader.HasMoreData());
}

TEST_F(LongValueTest, ReadCharGivesBackAByteThatDoesNotFit) {
  ASSERT_TRUE(Start(true));
  LongValueChain chain(*db_);
  chain.Create(kNoLongValueCursor, reference_, kTableId);
  // One single-byte character followed by one of two bytes in UTF-8.
  const uint8_t text[] = {'a', 0xC3, 0xA9};
  ASSERT_EQ(chain.Write(text, sizeof(text)), 3u);
  chain.Close();
  chain.Open(reference_, kTableId);
  uint8_t out[4] = {};
  EXPECT_EQ(chain.ReadChar(out, 1), 1u);
  EXPECT_EQ(out[0], 'a');
  // One byte of room can't take the two-byte character, so nothing is returned and the position
  // stays before it. The next call, with room for two, gets it whole.
  EXPECT_EQ(chain.ReadChar(out, 1), 0u);
  EXPECT_EQ(chain.ReadChar(out, 2), 2u);
  EXPECT_EQ(out[0], 0xC3);
  EXPECT_EQ(out[1], 0xA9);
  EXPECT_EQ(chain.ReadChar(out, 2), 0u);
}

TEST_F(LongValueTest, ReferencesCountToTheLimitAndCopiesAreIndependent) {
  ASSERT_TRUE(Start(true));
  const uint32_t baseline = Records();
  std::vector<uint8_t> data(20000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
  LongValueChain chain(*db_);
  chain.Create(kNoLongValueCursor, reference_, kTableId);
  ASSERT_EQ(chain.Write(data.data(), data.size()), data.size());
  chain.Finish();
  uint8_t copy[8];
  // The copy starts as the same reference. CopyLongValue replaces it in place with one to new
  // records, whose count starts at 1 again.
  std::memcpy(copy, reference_, sizeof(copy));
  ASSERT_TRUE(CopyLongValue(*db_, kTableId, copy));
  EXPECT_NE(LongRefFirst(copy), LongRefFirst(reference_));
  EXPECT_EQ(ReadAll(copy), data);
  EXPECT_EQ(Record(LongRefFirst(copy))[4], 1);
  chain.Open(reference_, kTableId);
  // The count starts at 1, so 253 more references bring it to 254, and the next one is refused
  // with -1107.
  for (int i = 0; i < 253; ++i) ASSERT_TRUE(chain.AddRef()) << i;
  EXPECT_FALSE(chain.AddRef());
  EXPECT_EQ(sqlca_.sqlcode, -1107);
  // The refusal was expected, so its error is cleared before the releases below.
  DiscardPendingError();
  ResetSqlcaStatus(sqlca_);
  // These releases take the count from 254 back to 1, where the value must still be readable. The
  // one after them drops the last reference and frees the records without touching the copy.
  for (int i = 0; i < 253; ++i) ASSERT_TRUE(ReleaseLongValue(*db_, LongRefFirst(reference_)));
  EXPECT_EQ(ReadAll(reference_), data);
  ASSERT_TRUE(ReleaseLongValue(*db_, LongRefFirst(reference_)));
  EXPECT_EQ(ReadAll(copy), data);
  ASSERT_TRUE(ReleaseLongValue(*db_, LongRefFirst(copy)));
  EXPECT_EQ(Records(), baseline);
}

// 100 MB go in and come back in pieces; neither side holds more than a piece.
TEST_F(LongValueTest, AHundredMegabyteValueIsStreamed) {
  ASSERT_TRUE(Start(true));
  constexpr size_t kTotal = size_t{100} << 20;
  constexpr size_t kPiece = 1 << 16;
  std::vector<uint8_t> piece(kPiece);
  const auto fill = [&](size_t offset) {
    // Each byte is computed from its absolute offset, so the reader can check any chunk without
    // keeping the written data. The total is 1600 pieces of 65536 bytes.
    for (size_t i = 0; i < kPiece; ++i) piece[i] = static_cast<uint8_t>((offset + i) * 131 >> 3);
  };
  LongValueChain chain(*db_);
  chain.Create(kNoLongValueCursor, reference_, kTableId);
  for (size_t offset = 0; offset < kTotal; offset += kPiece) {
    fill(offset);
    ASSERT_EQ(chain.Write(piece.data(), kPiece), kPiece);
  }
  chain.Finish();
  ASSERT_EQ(LongRefLength(reference_), kTotal);
  LongValueChain reader(*db_);
  reader.Open(reference_, kTableId);
  size_t offset = 0;
  size_t length = 0;
  // The reader chooses the chunk lengths, which need not match the written pieces. A null chunk
  // ends the value, and the summed lengths must then equal the total.
  while (const uint8_t* chunk = reader.NextChunk(0, length)) {
    for (size_t i = 0; i < length; ++i) {
      if (chunk[i] != static_cast<uint8_t>((offset + i) * 131 >> 3)) {
        FAIL() << "byte " << offset + i;
      }
    }
    offset += length;
  }
  EXPECT_EQ(offset, kTotal);
}

TEST_F(LongValueTest, APendingValueIsFreedUnlessARowAdoptsIt) {
  ASSERT_TRUE(Start(true));
  // The access layer gets this list and enters new values in it; the list frees through the
  // deleter whatever no row has adopted.
  PendingLongValues pending(*db_, MakeLongValueDeleter(*db_));
  ASSERT_TRUE(pending.Init());
  StorageLongValueAccess access(*db_, &pending);
  const uint32_t empty = Records();
  const RowLayout layout =
      MakeRowLayout("docs", kTableId, {{"body", SqlType::kLongVarchar, 0, true}});
  RowBuffer row(layout);
  // The column reference carries the cursor id under which its values are pending, the same id
  // that is passed to FreeForCursor below.
  ValueRef body = row.Column(0, kCursorId);
  const std::string text(5000, 'x');
  ASSERT_TRUE(
      access.Write(body, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, false));
  // The last argument turns the write into an append: 5000 + 2 = 5002 bytes, still in one pending
  // value.
  ASSERT_TRUE(access.Write(body, {reinterpret_cast<const uint8_t*>("yz"), 2}, true));
  ASSERT_TRUE(access.Finish(body));
  EXPECT_EQ(access.Length(body), 5002u);
  uint8_t tail[4] = {};
  // Offset 4999 is the last 'x', so only three of the four requested bytes exist.
  EXPECT_EQ(access.Read(body, 4999, tail), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tail), 3), "xyz");
  EXPECT_EQ(pending.Count(), 1u);
  // Cutting makes a new value, pending as well; the old one stays with its owner.
  const uint32_t before_cut = Records();
  ASSERT_TRUE(access.Truncate(body, 10));
  EXPECT_EQ(access.Length(body), 10u);
  EXPECT_EQ(pending.Count(), 2u);
  // A stored row adopts the cut value; the cursor's end frees the other.
  std::vector<uint8_t> packed(row.Pack(nullptr, 0));
  ASSERT_EQ(row.Pack(packed.data(), packed.size()), packed.size());
  // Adoption takes the value referenced in the packed row off the list, so the pending count goes
  // from 2 to 1 and the cursor's end can't free it.
  ASSERT_TRUE(AdoptRowLongValues(packed, pending));
  EXPECT_EQ(pending.Count(), 1u);
  pending.FreeForCursor(kCursorId);
  EXPECT_EQ(pending.Count(), 0u);
  // The uncut value's records are gone; the cut one has a single record.
  EXPECT_GT(before_cut, empty);
  EXPECT_EQ(Records(), empty + 1);
  EXPECT_FALSE(ErrorPending());
  EXPECT_EQ(ReadAll(body.Data()), std::vector<uint8_t>(10, 'x'));
  const uint32_t records = Records();
  // The packed row now owns the value, so releasing through its image removes the single remaining
  // record.
  ASSERT_TRUE(ReleaseRowLongValues(*db_, packed));
  EXPECT_EQ(Records(), records - 1);
}

}  // namespace
}  // namespace zm
