/*
 * Moves values between DataValue and the host variables described by SqlVariable, in both
 * directions, and checks length, null and range handling. FetchColumnIntoVar and FetchHostValue
 * write into the host's buffer, StoreHostValue reads from it into an existing value, and
 * MakeHostValue builds a new value whose type follows from the host form. No database is needed:
 * the fixture supplies an SQLCA and enters the engine lock around each conversion, and the tests
 * compare the pending error code with the one expected.
 */
#include "zmprov/api/runtime/statements/host_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

// Conversions run inside the engine lock, which records their failures in the SQLCA.
class HostValuesTest : public ::testing::Test {
 protected:
  void SetUp() override { InitSqlca(sqlca_); }

  // Runs the body inside the lock and returns the error it left pending, or 0. The code is read
  // before the guard is destroyed, because leaving the lock ends the section the error belongs to.
  template <typename Body>
  int32_t Locked(Body body) {
    EngineLockGuard lock(sqlca_);
    body();
    return static_cast<int32_t>(PendingErrorCode());
  }

  SQLCA sqlca_{};
};

TEST_F(HostValuesTest, TextCutToItsRoomLeavesTheFullLengthInTheIndicator) {
  DataValue value(SqlType::kVarchar, 40);
  Locked([&] { value.SetTextN("0123456789", 10); });
  struct Case {
    HostType type;
    uint16_t capacity;
    const char* stored;
    int16_t indicator;
  };
  // Capacity counts the terminator for kText: 5 leaves room for "0123" and the indicator reports
  // the full 10, while 11 holds all ten characters and the indicator stays 0. kFixedText fills all
  // 12 places with blanks and adds no terminator.
  for (const Case& c :
       {Case{HostType::kText, 5, "0123", 10}, Case{HostType::kText, 11, "0123456789", 0},
        Case{HostType::kFixedText, 12, "0123456789  ", 0}}) {
    // Zeroed and larger than any capacity used, so the fixed text still ends in a NUL when it is
    // read as a string.
    char buffer[16] = {};
    int16_t indicator = 0;
    SqlVariable variable;
    variable.type = HostCode(c.type);
    variable.length = c.capacity;
    variable.data = buffer;
    variable.indicator = &indicator;
    EXPECT_EQ(Locked([&] { FetchColumnIntoVar({&value, false}, variable); }), 0);
    EXPECT_EQ(std::string(buffer), c.stored) << c.capacity;
    EXPECT_EQ(indicator, c.indicator) << c.capacity;
  }
}

TEST_F(HostValuesTest, NullNeedsAnIndicator) {
  DataValue value(SqlType::kInteger, 4);
  // A marker value: it must still be 5 at the end, since fetching a null sets the indicator and
  // leaves the data alone.
  int32_t out = 5;
  SqlVariable variable;
  variable.type = HostCode(HostType::kInt32);
  variable.data = &out;
  EXPECT_EQ(Locked([&] {
              FetchColumnIntoVar({&value, true}, variable);
            }),
            static_cast<int32_t>(SqlCode::kNoIndicator));
  int16_t indicator = 0;
  variable.indicator = &indicator;
  EXPECT_EQ(Locked([&] { FetchColumnIntoVar({&value, true}, variable); }), 0);
  EXPECT_EQ(indicator, kIndicatorNull);
  EXPECT_EQ(out, 5);
}

// A number goes through a host form of its own type as its bytes stand, and through any other
// form by conversion, which still refuses what does not fit.
TEST_F(HostValuesTest, NumbersPassOwnAndOtherHostForms) {
  constexpr auto kOutOfRange = static_cast<int32_t>(SqlCode::kValueOutOfRange);
  struct Case {
    SqlType column;
    HostType host;
    int64_t stored;
    int32_t code;
  };
  // 70000 is above the smallint limit of 32767 and -1 lies below an unsigned range, so both are
  // refused. 200 passes because this tinyint is unsigned, up to 255.
  for (const Case& c : {Case{SqlType::kBigint, HostType::kInt64, -5, 0},
                        Case{SqlType::kInteger, HostType::kInt64, -7, 0},
                        Case{SqlType::kInteger, HostType::kInt32, INT32_MIN, 0},
                        Case{SqlType::kSmallint, HostType::kInt64, 70000, kOutOfRange},
                        Case{SqlType::kUnsignedInt, HostType::kInt64, -1, kOutOfRange},
                        Case{SqlType::kTinyint, HostType::kUInt8, 200, 0}}) {
    DataValue value(c.column, 0);
    uint8_t bytes[sizeof(int64_t)] = {};
    const size_t width = c.host == HostType::kInt64   ? sizeof(int64_t)
                         : c.host == HostType::kInt32 ? sizeof(int32_t)
                                                      : sizeof(uint8_t);
    // Takes the first width bytes of the 64-bit number, which are its low-order bytes on a
    // little-endian machine.
    std::memcpy(bytes, &c.stored, width);
    SqlVariable variable;
    variable.type = HostCode(c.host);
    variable.length = static_cast<uint16_t>(width);
    variable.data = bytes;
    EXPECT_EQ(Locked([&] { StoreHostValue(variable, value); }), c.code) << c.stored;
    // After a refused store there is no value to read back.
    if (c.code != 0) continue;
    uint8_t out[sizeof(int64_t)] = {};
    // Only the buffer changes. The host form is the same in both directions, so the bytes must
    // come back identical.
    variable.data = out;
    EXPECT_EQ(Locked([&] { FetchHostValue(value, variable); }), 0);
    EXPECT_EQ(std::memcmp(out, bytes, width), 0) << c.stored;
  }
  DataValue real(SqlType::kFloat, 0);
  const double half = 2.5;
  SqlVariable variable;
  variable.type = HostCode(HostType::kDouble);
  variable.length = sizeof(half);
  variable.data = const_cast<double*>(&half);
  EXPECT_EQ(Locked([&] { StoreHostValue(variable, real); }), 0);
  float single = 0;
  variable.type = HostCode(HostType::kFloat);
  variable.data = &single;
  EXPECT_EQ(Locked([&] { FetchHostValue(real, variable); }), 0);
  // 2.5 has an exact form in both widths, so a plain equality check holds after going from double
  // to float.
  EXPECT_EQ(single, 2.5f);
}

TEST_F(HostValuesTest, HostFormsBecomeValuesOfTheirOwnKind) {
  const std::u16string wide = u"\u00e9t\u00e9";
  SqlVariable variable;
  variable.type = HostCode(HostType::kWideFixedText);
  // The length counts UTF-16 units, 3 here; the stored value has 5 bytes because each accented
  // letter takes two in UTF-8.
  variable.length = static_cast<uint16_t>(wide.size());
  variable.data = const_cast<char16_t*>(wide.data());
  std::optional<DataValue> value;
  EXPECT_EQ(Locked([&] { MakeHostValue(variable, value); }), 0);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->Type(), SqlType::kVarchar);
  EXPECT_EQ(value->StoredLength(), 5);  // UTF-8

  // A two-byte count, low byte first, followed by that many data bytes: 3, 0 announces the three
  // bytes after it.
  const uint8_t prefixed[] = {3, 0, 0xAA, 0xBB, 0xCC};
  variable.type = HostCode(HostType::kBinary);
  variable.length = 1;  // the prefix holds over the entry's length
  variable.data = const_cast<uint8_t*>(prefixed);
  std::optional<DataValue> bytes;
  EXPECT_EQ(Locked([&] { MakeHostValue(variable, bytes); }), 0);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->StoredLength(), 3);
  EXPECT_EQ(bytes->Bytes()[2], 0xCC);

  variable.type = HostCode(HostType::kDefault);
  std::optional<DataValue> none;
  EXPECT_EQ(Locked([&] { MakeHostValue(variable, none); }),
            static_cast<int32_t>(kUnsupportedHostForm));
  // An unsupported form leaves the optional empty, so a caller cannot pick up a half-made value.
  EXPECT_FALSE(none.has_value());
}

TEST_F(HostValuesTest, DescribedHostTypesAndLengths) {
  EXPECT_EQ(HostTypeForSqlType(SqlType::kUniqueidentifier), HostType::kBinary);
  EXPECT_EQ(HostTypeForSqlType(SqlType::kTimestampTz), HostType::kDateTime);
  EXPECT_EQ(HostTypeForSqlType(SqlType::kLongVarchar), HostType::kLongText);
  EXPECT_EQ(HostTypeForSqlType(SqlType::kNone), HostType::kNone);
  // numeric(10,2): ((0x020A >> 1) & 127) + 3.
  EXPECT_EQ(HostLengthForSqlType(SqlType::kNumeric, PrecisionScaleWord(10, 2)), 8);
  EXPECT_EQ(HostLengthForSqlType(SqlType::kGeometry, 0), 75);
  // A varchar's own length passes through unchanged, whereas the geometry length above is 75 even
  // though 0 was given.
  EXPECT_EQ(HostLengthForSqlType(SqlType::kVarchar, 20), 20);
}

}  // namespace
}  // namespace zm::runtime
