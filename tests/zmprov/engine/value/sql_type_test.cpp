/*
 * Checks the rules that combine, name and size SQL types. The first test walks a table of expected
 * results through CommonType, so a changed promotion rule shows up as the exact pair it alters.
 * The second looks at single types: their names, storage sizes with alignment, and whether one
 * type can hold another. The last runs in the SqlTypeOptions fixture and checks precision, scale
 * and width, which come back packed in one word or through an output argument.
 */
#include "zmprov/engine/value/sql_type.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/zmprov/engine/value/engine_operation.h"

namespace zm {
namespace {

// The common type of every pair of assigned codes, row code first.
constexpr std::array<int, 21> kCodes = {1,  2,  3,  4,  5,  6,  9,  10, 11, 12, 13,
                                        14, 16, 19, 20, 21, 22, 23, 24, 26, 29};
// Column 0 is the row's own code, so the result for kCodes[j] stands in column j + 1. The result
// need not be one of the two inputs: row 1 with code 4 (j = 3) reads column 4 and gives 5. A new
// code needs an entry in kCodes, a row, and a column in each row.
constexpr int kCommon[21][22] = {
    {1, 1, 2, 3, 5, 5, 13, 3, 3, 3, 3, 13, 14, 16, 1, 20, 20, 2, 3, 1, 26, 29},
    {2, 2, 2, 3, 5, 5, 13, 3, 3, 3, 3, 13, 14, 16, 2, 20, 20, 2, 3, 2, 26, 29},
    {3, 3, 3, 3, 5, 5, 13, 3, 3, 3, 3, 13, 14, 16, 3, 3, 3, 3, 3, 3, 26, 29},
    {4, 5, 5, 5, 4, 5, 13, 3, 3, 3, 3, 13, 14, 16, 5, 5, 5, 5, 5, 5, 26, 29},
    {5, 5, 5, 5, 5, 5, 13, 3, 3, 3, 3, 13, 14, 16, 5, 5, 5, 5, 5, 5, 26, 29},
    {6, 13, 13, 13, 13, 13, 6, 13, 13, 13, 13, 13, 14, 13, 13, 13, 13, 13, 13, 13, 13, 13},
    {9, 3, 3, 3, 3, 3, 13, 9, 3, 3, 3, 13, 14, 16, 3, 3, 3, 3, 3, 3, 26, 29},
    {10, 3, 3, 3, 3, 3, 13, 3, 10, 3, 12, 13, 14, 16, 3, 3, 3, 3, 3, 3, 26, 29},
    {11, 3, 3, 3, 3, 3, 13, 3, 3, 11, 3, 13, 14, 16, 3, 3, 3, 3, 3, 3, 26, 29},
    {12, 3, 3, 3, 3, 3, 13, 3, 12, 3, 12, 13, 14, 16, 3, 3, 3, 3, 3, 3, 26, 29},
    {13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 13, 13, 13, 13, 13, 13, 13, 13, 13},
    {14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14},
    {16, 16, 16, 16, 16, 16, 13, 16, 16, 16, 16, 13, 14, 16, 16, 16, 16, 16, 16, 16, 26, 16},
    {19, 1, 2, 3, 5, 5, 13, 3, 3, 3, 3, 13, 14, 16, 19, 20, 21, 22, 23, 19, 26, 29},
    {20, 20, 20, 3, 5, 5, 13, 3, 3, 3, 3, 13, 14, 16, 20, 20, 20, 20, 3, 20, 26, 29},
    {21, 20, 20, 3, 5, 5, 13, 3, 3, 3, 3, 13, 14, 16, 21, 20, 21, 21, 23, 21, 26, 29},
    {22, 2, 2, 3, 5, 5, 13, 3, 3, 3, 3, 13, 14, 16, 22, 20, 21, 22, 23, 22, 26, 29},
    {23, 3, 3, 3, 5, 5, 13, 3, 3, 3, 3, 13, 14, 16, 23, 3, 23, 23, 23, 23, 26, 29},
    {24, 1, 2, 3, 5, 5, 13, 3, 3, 3, 3, 13, 14, 16, 19, 20, 21, 22, 23, 24, 26, 29},
    {26, 26, 26, 26, 26, 26, 13, 26, 26, 26, 26, 13, 14, 26, 26, 26, 26, 26, 26, 26, 26, 26},
    {29, 29, 29, 29, 29, 29, 13, 29, 29, 29, 29, 13, 14, 16, 29, 29, 29, 29, 29, 29, 26, 29}};

TEST(SqlTypes, CommonTypeOfEveryPair) {
  for (const auto& row : kCommon) {
    for (size_t j = 0; j < kCodes.size(); ++j) {
      const auto a = static_cast<SqlType>(row[0]);
      const auto b = static_cast<SqlType>(kCodes[j]);
      EXPECT_EQ(TypeCode(CommonType(a, b)), row[j + 1]) << row[0] << " with " << kCodes[j];
    }
  }
  // kNone has no row in the table; paired with a date it gives way to the other type.
  EXPECT_EQ(CommonType(SqlType::kNone, SqlType::kDate), SqlType::kDate);
}

TEST(SqlTypes, NamesSizesAndHolders) {
  EXPECT_STREQ(SqlTypeName(SqlType::kTimestamp), "date\\time\\timestamp");
  EXPECT_STREQ(SqlTypeName(static_cast<SqlType>(7)), "?");
  uint32_t alignment = 0;
  EXPECT_EQ(TypeStorageSize(SqlType::kNumeric, PrecisionScaleWord(30, 6), &alignment), 18u);
  EXPECT_EQ(alignment, 1u);
  // The size exceeds the declared width by two bytes, 10 + 2 = 12, and the alignment rises to 2.
  EXPECT_EQ(TypeStorageSize(SqlType::kVarchar, 10, &alignment), 12u);
  EXPECT_EQ(alignment, 2u);
  EXPECT_EQ(TypeStorageSize(SqlType::kGeometry, 0, &alignment), 28u);
  EXPECT_TRUE(TypeCanHold(SqlType::kNone, SqlType::kBit));
  EXPECT_FALSE(TypeCanHold(SqlType::kSmallint, SqlType::kTinyint));
  EXPECT_TRUE(TypeCanHold(SqlType::kTimestamp, SqlType::kDate));
  // Code 7 is a gap in kCodes, so even kNone, which accepts a bit above, refuses it.
  EXPECT_FALSE(TypeCanHold(SqlType::kNone, static_cast<SqlType>(7)));
  EXPECT_TRUE(TypeHasWidth(SqlType::kGeometry));
  EXPECT_FALSE(TypeHasWidth(SqlType::kInteger));
}

class SqlTypeOptions : public test::EngineOperation {};

TEST_F(SqlTypeOptions, PrecisionRulesAndWidthsFollowTheDatabase) {
  // Precision is cut to 30 and the excess comes off the scale, but not below 6: (40,10) would
  // leave scale 0 and gets 6, (32,10) gets 10 - 2 = 8, and (32,4) keeps its 4 because it is
  // already under 6.
  EXPECT_EQ(ClampPrecisionScale(PrecisionScaleWord(40, 10)), PrecisionScaleWord(30, 6));
  EXPECT_EQ(ClampPrecisionScale(PrecisionScaleWord(32, 10)), PrecisionScaleWord(30, 8));
  EXPECT_EQ(ClampPrecisionScale(PrecisionScaleWord(32, 4)), PrecisionScaleWord(30, 4));
  // The result has room for the larger integer part and the larger scale: max(5 - 2, 10 - 0) +
  // max(2, 0) = 12 digits, 2 of them decimals.
  EXPECT_EQ(CombinePrecisionScale(PrecisionScaleWord(5, 2), PrecisionScaleWord(10, 0)),
            PrecisionScaleWord(12, 2));
  EXPECT_EQ(TypeTextWidth(SqlType::kTimestamp, 0, 0), 28u);
  EXPECT_EQ(TypeNumericPrecision(SqlType::kDouble, 0, 0), PrecisionScaleWord(30, 6));
  EXPECT_THROW(TypeNumericPrecision(SqlType::kLongVarchar, 0, 7), StatementUnwind);
  EXPECT_THROW(TypeTextWidth(SqlType::kLongBinary, 0, 7), StatementUnwind);
  EXPECT_THROW(TypeNumericPrecision(SqlType::kTime, 0, 7), StatementUnwind);
  uint16_t width = 0;
  EXPECT_EQ(CommonTypeWithWidth(SqlType::kVarchar, SqlType::kVarchar, 5, 9, &width, 0),
            SqlType::kVarchar);
  EXPECT_EQ(width, 9);
  // A geometry's width is a spatial reference id, so the larger one is no answer: 4326 and 0 meet
  // in kAnySrid, which must overwrite the 9 left from the call before.
  EXPECT_EQ(CommonTypeWithWidth(SqlType::kGeometry, SqlType::kGeometry, 4326, 0, &width, 0),
            SqlType::kGeometry);
  EXPECT_EQ(width, kAnySrid);
  EXPECT_EQ(TextSizeForType(SqlType::kNumeric, 0), 128u);
  EXPECT_EQ(DefaultTypeWidth(SqlType::kNumeric), PrecisionScaleWord(30, 6));
}

}  // namespace
}  // namespace zm
