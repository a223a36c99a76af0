/*
 * Drives a DownloadBuffer over a single record held in memory. The fixture holds the engine lock
 * for the whole test; Start builds the record, opens the record stream on it, moves to the record
 * and binds the buffer to that stream. Start must run before the buffer is used, and a test may
 * call it again to go on with a new record.
 */
#include "zmprov/sync/stream/download_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/zmprov/sync/stream/memory_stream.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::sync {
namespace {

// A download record of the given payload, then the buffer reading it under the engine lock.
class DownloadBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSqlca(sqlca_);
    EnterEngineLock(sqlca_);
  }
  void TearDown() override { LeaveEngineLock(); }

  void Start(const std::string& payload) {
    error_.Clear();
    memory_.read_at = 0;
    memory_.max_read = 1 << 20;
    // The length counts the five header bytes that follow it (id 2, flags 1, type 2), so a payload
    // of 3 bytes gives 8.
    const size_t length = payload.size() + 5;
    memory_.input = {
        static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), 1, 0, 3, 2, 0};
    memory_.input.insert(memory_.input.end(), payload.begin(), payload.end());
    ASSERT_TRUE(records_.Open(&memory_, callbacks_, error_, kRecordBufferSize));
    ASSERT_TRUE(records_.NextRecord());
    buffer_.Init(
        &records_, &received_, [](void* c) { ++*static_cast<int*>(c); }, &keep_alives_);
  }

  SQLCA sqlca_;
  AllocatorCallbacks callbacks_;
  StreamErrorInfo error_;
  testing::MemoryStream memory_{error_, callbacks_};
  RecordStream records_;
  DownloadBuffer buffer_;
  uint32_t received_ = 0;
  int keep_alives_ = 0;
};

TEST_F(DownloadBufferTest, BigEndianReadsAndGrowth) {
  // The explicit count keeps the null bytes, at which a constructor taking only the literal would
  // stop.
  Start(std::string("\x00\x00\x01\x02\x01\x02", 6));
  buffer_.Want(4096);
  ASSERT_TRUE(buffer_.Grow());
  EXPECT_EQ(buffer_.Capacity(), 4096u);
  // A smaller wish does not shrink the buffer: the capacity stays at 4096.
  buffer_.Want(10);
  ASSERT_TRUE(buffer_.Grow());
  EXPECT_EQ(buffer_.Capacity(), 4096u);
  uint32_t u32 = 0;
  uint16_t u16 = 0;
  ASSERT_TRUE(buffer_.ReadU32(u32));
  ASSERT_TRUE(buffer_.ReadU16(u16));
  EXPECT_EQ(u32, 258u);
  EXPECT_EQ(u16, 258u);
  EXPECT_TRUE(buffer_.Finish(false));
}

TEST_F(DownloadBufferTest, PeekGrowsToWhatIsAskedAndZeroesPastTheEnd) {
  Start("abc");
  const uint8_t* data = nullptr;
  size_t count = 0;
  ASSERT_TRUE(buffer_.Peek(data, 100, count));
  EXPECT_EQ(buffer_.Capacity(), 100u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 3), "abc");
  EXPECT_EQ(data[3], 0);
  // Peek consumes nothing, so the three bytes must be skipped before Finish finds the record used
  // up.
  EXPECT_TRUE(buffer_.Skip(3));
  EXPECT_TRUE(buffer_.Finish(false));
}

TEST_F(DownloadBufferTest, LeftoverAndShortDataAreStreamFailures) {
  Start("abcd");
  uint16_t u16 = 0;
  ASSERT_TRUE(buffer_.ReadU16(u16));
  EXPECT_FALSE(buffer_.Finish(false));
  EXPECT_EQ(PendingErrorCode(), SqlCode::kCommunicationsError);
  // The pending error must go before the second half, or its check could pass on the old one.
  DiscardPendingError();

  Start("a");
  EXPECT_FALSE(buffer_.ReadU16(u16));
  EXPECT_EQ(PendingErrorCode(), SqlCode::kCommunicationsError);
  DiscardPendingError();
}

TEST_F(DownloadBufferTest, KeepAliveHookRunsOncePerBlockCrossed) {
  Start(std::string(3000, 'x'));
  std::array<uint8_t, 3000> sink;
  EXPECT_EQ(buffer_.Fill(sink.data(), sink.size()), 3000u);
  EXPECT_EQ(keep_alives_, 1);
}

}  // namespace
}  // namespace zm::sync
