#include "common/codec/crc.h"

#include <string>

#include <gtest/gtest.h>

namespace {

const std::string kCheckText = "123456789";

const uint8_t* BytesOf(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

TEST(CrcTest, CheckValuesOfBothChecksums) {
  uint32_t crc32 = 0;
  ASSERT_EQ(ComputeCrc32(BytesOf(kCheckText), kCheckText.size(), &crc32), 0);
  EXPECT_EQ(crc32, 0xCBF43926u);
  ASSERT_EQ(ComputeCrc32(nullptr, 0, &crc32), 0);
  EXPECT_EQ(crc32, 0u);

  uint32_t state[kCrc64Words] = {1, 2};
  ASSERT_EQ(ComputeCrc64(BytesOf(kCheckText), kCheckText.size(), state), 0);
  EXPECT_EQ(state[kCrc64Low], 0xF1A4F00Au);
  EXPECT_EQ(state[kCrc64High], 0x62EC59E3u);
  ASSERT_EQ(ComputeCrc64(nullptr, 0, state), 0);
  EXPECT_EQ(state[kCrc64Low], 0u);
  EXPECT_EQ(state[kCrc64High], 0u);
}

TEST(CrcTest, UpdatesChainAcrossPieces) {
  // CRC-32: the bare table step, started from all ones and inverted by the caller.
  uint32_t running = 0xFFFFFFFFu;
  running = UpdateCrc32(BytesOf(kCheckText), 4, running);
  running = UpdateCrc32(BytesOf(kCheckText) + 4, 5, running);
  EXPECT_EQ(~running, 0xCBF43926u);
  EXPECT_EQ(UpdateCrc32(nullptr, 0, 0x12345678u), 0x12345678u);

  uint32_t state[kCrc64Words] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  ASSERT_EQ(UpdateCrc64(BytesOf(kCheckText), 2, state), 0);
  ASSERT_EQ(UpdateCrc64(BytesOf(kCheckText) + 2, 7, state), 0);
  EXPECT_EQ(~state[kCrc64Low], 0xF1A4F00Au);
  EXPECT_EQ(~state[kCrc64High], 0x62EC59E3u);

  // One byte worked by hand from a zero register: 0x01 reaches the top bit after seven shifts
  // and the eighth brings in the polynomial once.
  uint32_t single[kCrc64Words] = {0, 0};
  const uint8_t byte = 0x01;
  ASSERT_EQ(UpdateCrc64(&byte, 1, single), 0);
  EXPECT_EQ(single[kCrc64High], 0x42F0E1EBu);
  EXPECT_EQ(single[kCrc64Low], 0xA9EA3693u);
}

}  // namespace
