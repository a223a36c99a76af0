#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/text/byte_array.h"
#include "common/text/result_code.h"

namespace {

// Random edits applied to a CByteArray and to a std::vector must leave the same bytes, with
// the reported capacity never below the size and no data block exactly when it is 0.
TEST(ByteArrayModelTest, RandomEditsMatchAVector) {
  std::mt19937 random(20240611);
  CByteArray array;
  std::vector<uint8_t> model;
  constexpr int kSteps = 20000;
  constexpr int kMaxChunk = 40;
  auto pick = [&random](int limit) { return std::uniform_int_distribution<int>(0, limit)(random); };
  for (int step = 0; step < kSteps; ++step) {
    const int size = static_cast<int>(model.size());
    const int offset = pick(size);
    const int n = pick(kMaxChunk);
    std::vector<uint8_t> chunk(static_cast<size_t>(n));
    for (uint8_t& byte : chunk) byte = static_cast<uint8_t>(pick(255));
    switch (pick(5)) {
      case 0:
        ASSERT_EQ(array.Insert(offset, chunk.data(), n), kCommonOk);
        model.insert(model.begin() + offset, chunk.begin(), chunk.end());
        break;
      case 1:
        ASSERT_EQ(array.Remove(offset, n), kCommonOk);
        if (offset < size) {
          model.erase(model.begin() + offset, model.begin() + std::min(size, offset + n));
        }
        break;
      case 2:
        ASSERT_EQ(array.Write(offset, chunk.data(), n), kCommonOk);
        if (offset + n > size) model.resize(static_cast<size_t>(offset) + chunk.size());
        std::copy(chunk.begin(), chunk.end(), model.begin() + offset);
        break;
      case 3: {
        const int new_size = std::max(0, size + n - kMaxChunk / 2);
        ASSERT_EQ(array.SetSize(new_size, pick(1) == 1), kCommonOk);
        model.resize(static_cast<size_t>(new_size));
        break;
      }
      case 4: {
        const int index = offset + n / 4;
        uint8_t* byte = array.ElementAt(index);
        ASSERT_NE(byte, nullptr);
        const auto at = static_cast<size_t>(index);
        if (at >= model.size()) model.resize(at + 1);
        *byte = chunk.empty() ? 7 : chunk[0];
        model[at] = *byte;
        break;
      }
      default: {
        const uint8_t fill = chunk.empty() ? 1 : chunk[0];
        ASSERT_EQ(array.InsertFill(offset, &fill, n), kCommonOk);
        model.insert(model.begin() + offset, static_cast<size_t>(n), fill);
        break;
      }
    }
    ASSERT_EQ(array.GetSize(), static_cast<int32_t>(model.size())) << "step " << step;
    ASSERT_GE(array.GetCapacity(), array.GetSize());
    ASSERT_EQ(array.GetData() == nullptr, array.GetCapacity() == 0);
    ASSERT_TRUE(model.empty() || std::equal(model.begin(), model.end(), array.GetData()));
  }
}

}  // namespace
