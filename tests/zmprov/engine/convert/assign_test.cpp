/*
 * Tests how a DataValue takes values of other types, what it stores and which error it reports.
 * Assignments set the operation's SQL code, read through Code(), with the offending text in
 * Param(1); the code remains until ClearError(), so tests clear it between cases. Text too long
 * for its column is cut at a character boundary without an error, but a number that does not fit
 * is refused. Further tests cover comparison within one type, reading text in pieces, long values
 * behind an access object, and the fallback when memory runs out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tests/zmprov/engine/value/engine_operation.h"
#include "zmprov/engine/collation/char_cell.h"
#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/convert/convert.h"
#include "zmprov/engine/memory/engine_alloc.h"
#include "zmprov/engine/value/index_key.h"
#include "zmprov/engine/value/value_ref.h"

namespace zm {
namespace {

class AssignTest : public test::EngineOperation {
 protected:
  std::string Text(const ValueRef& v) {
    // The stored text is taken by its length, not up to a terminator.
    return std::string(reinterpret_cast<const char*>(v.Bytes()), v.StoredLength());
  }
  // Gives a varchar that lives as long as the fixture. temps_ holds pointers, so references
  // returned earlier stay valid when the vector grows.
  const DataValue& Varchar(const char* text, uint16_t size = 100) {
    temps_.push_back(std::make_unique<DataValue>(SqlType::kVarchar, size));
    temps_.back()->SetText(text);
    return *temps_.back();
  }
  std::vector<std::unique_ptr<DataValue>> temps_;
};

TEST_F(AssignTest, NumbersAreNeverCutToFitAVarchar) {
  DataValue v(SqlType::kVarchar, 3);
  v.SetInt(12345);
  // Cutting to "123" would give a different number, so the assignment fails instead.
  EXPECT_EQ(Code(), -157);
  EXPECT_EQ(Param(1), "12345");
  EXPECT_EQ(Param(2), "varchar");
  ClearError();
  DataValue s(SqlType::kSmallint, 0);
  s.SetInt(70000);
  EXPECT_EQ(Code(), -158);
  EXPECT_EQ(Param(1), "70000");
}

TEST_F(AssignTest, IntegerTextRules) {
  // Blanks between digits are skipped and a sign may trail, but two signs are refused. Text that
  // is no valid number for the type gives -157; one that parses but lies outside the type gives
  // -158. So 4294967296 gives -158 for an unsigned int, while twenty nines, too large for 64 bits,
  // give -157.
  struct Case {
    const char* text;
    SqlType type;
    int32_t code;
    int64_t value;
  } cases[] = {
      {"2 5", SqlType::kInteger, 0, 25},
      {"5-", SqlType::kInteger, 0, -5},
      {"", SqlType::kInteger, 0, 0},
      {"+-1", SqlType::kInteger, -157, 0},
      {"-1", SqlType::kUnsignedInt, -157, 0},
      {"4294967296", SqlType::kUnsignedInt, -158, 0},
      {"abc", SqlType::kInteger, -157, 0},
      {"99999999999999999999", SqlType::kBigint, -157, 0},
      {"-9223372036854775808", SqlType::kBigint, 0, INT64_MIN},
      {"256", SqlType::kTinyint, -158, 0},
      {"2", SqlType::kBit, -158, 0},
  };
  for (const Case& c : cases) {
    DataValue target(c.type, 0);
    target.Assign(Varchar(c.text));
    EXPECT_EQ(Code(), c.code) << c.text;
    // After an error the target's value is not part of the contract tested here.
    if (c.code == 0) {
      EXPECT_EQ(target.GetBigInt(), c.value) << c.text;
    }
    ClearError();
  }
  // Unlike integers, a double accepts bad text without an error: it takes the leading number, 25
  // from "  +2.5e1x", or zero if there is none.
  DataValue d(SqlType::kDouble, 0);
  d.Assign(Varchar("abc"));
  EXPECT_EQ(Code(), 0);
  EXPECT_EQ(d.GetDouble(), 0.0);
  d.Assign(Varchar("  +2.5e1x"));
  EXPECT_EQ(d.GetDouble(), 25.0);
  d.Assign(Varchar("inf"));
  EXPECT_EQ(d.GetDouble(), 0.0);
}

TEST_F(AssignTest, DoublesOutsideIntegerRangesAndNaN) {
  // The range applies to the value with its fraction dropped: -0.5 becomes 0 and 2147483647.9
  // still fits, but -1.0 does not. 2^63 is the first double too large for a bigint, while -2^63 is
  // its smallest value. NaN is reported as out of range.
  struct Case {
    double value;
    SqlType type;
    int32_t code;
  } cases[] = {
      {9223372036854775808.0, SqlType::kBigint, -158},
      {-9223372036854775808.0, SqlType::kBigint, 0},
      {18446744073709551616.0, SqlType::kUnsignedBigint, -158},
      {std::nan(""), SqlType::kInteger, -158},
      {std::nan(""), SqlType::kUnsignedBigint, -158},
      {65535.9, SqlType::kUnsignedInt, 0},
      {-0.5, SqlType::kUnsignedInt, 0},
      {-1.0, SqlType::kUnsignedInt, -158},
      {2147483647.9, SqlType::kInteger, 0},
      {1e300, SqlType::kSmallint, -158},
  };
  for (const Case& c : cases) {
    DataValue target(c.type, 0);
    target.SetDouble(c.value);
    EXPECT_EQ(Code(), c.code) << c.value;
    ClearError();
  }
  DataValue f(SqlType::kFloat, 0);
  // 1e-40 lies below the smallest normal float, about 1.2e-38. It is reported as out of range and
  // the target is set to zero.
  f.SetDouble(1e-40);
  EXPECT_EQ(Code(), -158);
  EXPECT_EQ(f.GetFloat(), 0.0f);
}

TEST_F(AssignTest, NumericFromOtherTypes) {
  // Precision 5 and scale 2 leave three digits before the point. -12.345 is rounded away from zero
  // to -12.35, and 1234.5 has one digit too many.
  DataValue n(SqlType::kNumeric, PrecisionScaleWord(5, 2));
  n.SetText("-12.345");
  EXPECT_EQ(n.NewText(), "-12.35");
  n.SetText("1234.5");
  EXPECT_EQ(Code(), -157);
  ClearError();
  n.SetDouble(0.1);
  EXPECT_EQ(n.NewText(), ".10");
  n.SetInt(2147483647);
  EXPECT_EQ(Code(), -158);
  ClearError();
  DataValue wide(SqlType::kNumeric, PrecisionScaleWord(20, 0));
  wide.SetInt(2147483647);
  const std::vector<uint8_t> stored(wide.Data(), wide.Data() + 7);
  // The last five bytes are the number in base 100, lowest pair first: 47, 36, 48, 47, 21 for
  // 2147483647.
  EXPECT_EQ(stored, (std::vector<uint8_t>{0x05, 0xC0, 0x2F, 0x24, 0x30, 0x2F, 0x15}));
  DataValue i(SqlType::kInteger, 0);
  DataValue big(SqlType::kNumeric, PrecisionScaleWord(12, 1));
  // The fraction is dropped, not rounded; rounding up would leave the integer range.
  big.SetText("2147483647.5");
  i.Assign(big);
  EXPECT_EQ(Code(), 0);
  EXPECT_EQ(i.GetInt(), 2147483647);
  big.SetText("2147483648");
  i.Assign(big);
  EXPECT_EQ(Code(), -158);
  EXPECT_EQ(Param(1), "2147483648");
}

TEST_F(AssignTest, DatesFromNumbersTextAndTimestamps) {
  DataValue date(SqlType::kDate, 0);
  date.SetInt(20150307);
  EXPECT_EQ(date.NewText(), "2015-03-07");
  // This is 20150307 + 2^32. Cut to 32 bits it would pass as a valid date, so the check has to see
  // the full width.
  date.SetBigInt(4315117603);
  EXPECT_EQ(Code(), -157);
  ClearError();
  DataValue ts(SqlType::kTimestamp, 0);
  ts.SetText("2015-03-07 10:20:30.5");
  // A date keeps nothing of the time of day, so its microseconds are zero.
  date.Assign(ts);
  EXPECT_EQ(date.GetStoredTimestamp().microseconds, 0u);
  EXPECT_EQ(date.NewText(), "2015-03-07");
  DataValue i(SqlType::kInteger, 0);
  i.Assign(date);
  EXPECT_EQ(i.GetInt(), 20150307);
  // The conversion to an integer gives year, month and day as digits whatever the display format
  // is.
  settings_.date_format = "Mmm dd yyyy";
  i.Assign(date);
  EXPECT_EQ(i.GetInt(), 20150307);
  DataValue time(SqlType::kTime, 0);
  time.Assign(ts);
  EXPECT_EQ(time.NewText(), "10:20:30.500");
  ts.SetText("not a date");
  EXPECT_EQ(Code(), -157);
}

TEST_F(AssignTest, BinaryAndVarcharCuts) {
  DataValue b1(SqlType::kBinary, 1);
  // 258 is 0x0102. One byte of room keeps the low-order end, 0x02; with eight, the integer's four
  // bytes are stored highest first and not padded.
  b1.SetInt(258);
  EXPECT_EQ(b1.StoredLength(), 1);
  EXPECT_EQ(b1.Bytes()[0], 0x02);
  DataValue b8(SqlType::kBinary, 8);
  b8.SetInt(258);
  EXPECT_EQ(std::vector<uint8_t>(b8.Bytes(), b8.Bytes() + b8.StoredLength()),
            (std::vector<uint8_t>{0, 0, 1, 2}));
  // Cut at a character boundary: "aé€" is 1 + 2 + 3 bytes.
  DataValue v4(SqlType::kVarchar, 4);
  v4.Assign(Varchar("a\xC3\xA9\xE2\x82\xAC"));
  EXPECT_EQ(Text(v4), "a\xC3\xA9");
  v4.SetText("a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(Text(v4), "a\xC3\xA9");
}

TEST_F(AssignTest, UuidTextAndGeometry) {
  DataValue u(SqlType::kUniqueidentifier, 16);
  u.SetText("{00112233-4455-6677-8899-aabbccddeeff}");
  ASSERT_EQ(Code(), 0);
  EXPECT_EQ(u.NewText(), "00112233-4455-6677-8899-aabbccddeeff");
  uint8_t host[16];
  // The host form reverses the bytes of the first groups: 00112233 starts with 0x33 and 4455 with
  // 0x55.
  u.GetUuid(host);
  EXPECT_EQ(host[0], 0x33);
  EXPECT_EQ(host[4], 0x55);
  // The prefixed form keeps the stored order, from any type that converts.
  uint8_t prefixed[18];
  // Sixteen bytes follow a two-byte length. A text that does not convert leaves the length at 0,
  // as checked below.
  Varchar("00112233-4455-6677-8899-aabbccddeeff").GetUuidPrefixed(prefixed);
  EXPECT_EQ(prefixed[0], 16);
  EXPECT_EQ(prefixed[2], 0x00);
  EXPECT_EQ(prefixed[17], 0xFF);
  DataValue copy(SqlType::kUniqueidentifier, 16);
  copy.SetUuidPrefixed(prefixed);
  EXPECT_EQ(copy.CompareSameType(u), 0);
  Varchar("not a uuid").GetUuidPrefixed(prefixed);
  EXPECT_EQ(Code(), -157);
  EXPECT_EQ(prefixed[0], 0);
  ClearError();
  u.SetText("00112233-4455-6677-8899-aabbccddeefg");
  EXPECT_EQ(Code(), -157);
  ClearError();
  DataValue g(SqlType::kGeometry, 4326);
  g.SetText("SRID=4326;POINT(1 2)");
  ASSERT_EQ(Code(), 0);
  EXPECT_EQ(g.NewText(), "Point( 1 2 )");
  // The column's SRID is not assumed for a text that names none; this is an error.
  g.SetText("POINT(1 2)");
  EXPECT_EQ(Code(), -1444);
}

TEST_F(AssignTest, ComparisonsOfOneType) {
  DataValue a(SqlType::kBinary, 4);
  DataValue b(SqlType::kBinary, 4);
  const uint8_t x[] = {1, 2};
  const uint8_t y[] = {1, 2, 0};
  const uint8_t z[] = {1, 2, 1};
  a.SetBytes(x, 2);
  b.SetBytes(y, 3);
  // The shorter value counts as if filled with zero bytes, so {1, 2} equals {1, 2, 0} but is less
  // than {1, 2, 1}.
  EXPECT_EQ(a.CompareSameType(b), 0);
  b.SetBytes(z, 3);
  EXPECT_EQ(a.CompareSameType(b), -1);
  DataValue n1(SqlType::kDouble, 0);
  DataValue n2(SqlType::kDouble, 0);
  n1.SetDouble(std::nan(""));
  n2.SetDouble(1.0);
  // With NaN on either side the answer is 1, so swapping the operands does not flip the sign.
  EXPECT_EQ(n1.CompareSameType(n2), 1);
  EXPECT_EQ(n2.CompareSameType(n1), 1);
  EXPECT_EQ(Varchar("abc").CompareSameType(Varchar("abc   ")), 0);
  EXPECT_EQ(Varchar("").CompareSameType(Varchar("   ")), 0);
  EXPECT_EQ(CompareNulls(true, false), -1);
  EXPECT_EQ(CompareNulls(true, true), 0);
}

TEST_F(AssignTest, LargeValuesUseTheHeapAndPiecesWalkText) {
  DataValue big(SqlType::kVarchar, 1000);
  big.SetText(std::string(900, 'q').c_str());
  EXPECT_EQ(big.StoredLength(), 900);
  EXPECT_NE(big.Data(), nullptr);
  DataValue text(SqlType::kVarchar, 20);
  text.SetText("h\xC3\xA9llo world");
  // The position carries the walk from one call to the next, so the same object must be passed
  // until more is false.
  PiecePosition pos;
  char piece[5];
  bool more = false;
  std::string all;
  do {
    const size_t n = text.GetTextPiece(piece, sizeof(piece), true, more, pos);
    all.append(piece, n);
  } while (more);
  EXPECT_EQ(all, "h\xC3\xA9llo world");
  EXPECT_EQ(text.GetTextLength(true), 11u);
  // Character 2 starts at byte 3, after one byte for 'h' and two for the accented letter.
  text.SeekPiece(2, true, pos);
  EXPECT_EQ(pos.byte_offset, 3u);
}

// A long value held in memory that notes the largest piece asked of it.
class MemoryLongValue : public LongValueAccess {
 public:
  explicit MemoryLongValue(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t Length(const ValueRef&) override { return bytes_.size(); }
  bool Write(ValueRef&, std::span<const uint8_t>, bool) override { return false; }
  size_t Read(const ValueRef&, uint64_t offset, std::span<uint8_t> out) override {
    largest_read = std::max(largest_read, out.size());
    // The offset must not lie past the end, because the subtraction is unsigned.
    const size_t n = std::min<size_t>(out.size(), bytes_.size() - static_cast<size_t>(offset));
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
  }
  bool Truncate(ValueRef&, uint64_t) override { return false; }
  bool Finish(ValueRef&) override { return true; }
  size_t largest_read = 0;

 private:
  std::string bytes_;
};

TEST_F(AssignTest, ALongTextIsMeasuredAPieceAtATime) {
  // One ASCII byte puts every two-byte character across the pieces' edges.
  std::string text = "a";
  // 65536 is even and the characters start at odd offsets, so an edge there falls between the two
  // bytes of one.
  for (int i = 0; i < 300000; ++i) text += "\xC3\xA9";
  MemoryLongValue access(text);
  // The access object is a local, so the previous one is put back before it goes out of scope.
  LongValueAccess* installed = CurrentLongValueAccess();
  SetLongValueAccess(&access);
  uint8_t reference[kLongRefSize] = {1};
  ValueRef value(0, kNoValueId, reference, static_cast<uint8_t>(SqlType::kLongVarchar), 0);
  EXPECT_EQ(value.GetTextLength(true), 300001u);
  EXPECT_EQ(value.GetTextLength(false), text.size());
  // Measuring 600001 bytes must not ask for more than 64 KiB at once.
  EXPECT_LE(access.largest_read, 65536u);
  SetLongValueAccess(installed);
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

// The context pointer must be the address of an int, which counts the calls.
int32_t CountingCallback(SQLCA*, void* context, void*) {
  ++*static_cast<int*>(context);
  return 0;
}

TEST_F(AssignTest, KeyValueErrorShowsTheKeyAndReachesTheCallbackOnce) {
  const RowLayout layout = MakeRowLayout(
      "t", 1, {{"a", SqlType::kInteger, 0, false}, {"b", SqlType::kVarchar, 8, true}});
  RowBuffer row(layout);
  row.Column(0).SetInt(7);
  row.SetNullBit(1, true);
  IndexLayout index{8, {0, 1}, 0};
  int calls = 0;
  char buffer[100];
  SetErrorCallback(sqlca_, CountingCallback, &calls, buffer, sizeof(buffer));
  SetErrorKeyValues("fk_t", row, index);
  // The callback is removed before the checks, since it points at the local counter and buffer.
  SetErrorCallback(sqlca_, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(Code(), -839);
  EXPECT_EQ(Param(1), "fk_t");
  // The key's columns are listed in index order with a comma between them, and a null shows as
  // NULL.
  EXPECT_EQ(Param(2), "7,NULL");
  EXPECT_EQ(calls, 1);
}

TEST_F(AssignTest, AValueWhoseBlockCannotBeHadStaysInline) {
  SetAllocFailureHook([](size_t) { return true; });
  IgnoreNextError();
  DataValue text(SqlType::kVarchar, 1000);
  DataValue number(SqlType::kNumeric, PrecisionScaleWord(127, 2));
  // The hook refuses all allocations, so it is removed as soon as both values are built.
  SetAllocFailureHook(nullptr);
  EXPECT_EQ(Code(), -78);
  ClearError();
  // The length word and 62 bytes fill the 64-byte buffer exactly.
  EXPECT_EQ(text.Size(), 62);
  text.SetText(std::string(100, 'x').c_str());
  EXPECT_EQ(text.StoredLength(), 62);
  // The numeric also shrinks to a declaration that fits inline, from 127 digits with scale 2 to 10
  // with scale 0.
  EXPECT_EQ(number.Size(), PrecisionScaleWord(10, 0));
}

TEST_F(AssignTest, WidePiecesAndLikeMetacharacters) {
  DataValue text(SqlType::kVarchar, 20);
  text.SetText("a\xC3\xA9\xF0\x9F\x98\x80z");
  PiecePosition pos;
  char16_t piece[3];
  bool more = false;
  std::u16string all;
  do {
    // The call fills the buffer before append() copies from it, since arguments are evaluated
    // first.
    all.append(piece, text.GetTextPieceWide(piece, 3, true, more, pos));
  } while (more);
  EXPECT_EQ(all, u"a\u00e9\U0001F600z");
  std::string pattern = "ab%c";
  CharCursor cursor(CurrentCollation(), reinterpret_cast<uint8_t*>(pattern.data()), pattern.size());
  // The '%' is the third character, and the cursor is left standing on it, at byte offset 2.
  EXPECT_EQ(LikeFindMeta(cursor, 0), 3u);
  EXPECT_EQ(cursor.Offset(), 2u);
  // The count 0xFFFFFFFF exceeds the text, so the length written is the text's own, 2, low byte
  // first. The expected string needs its explicit size of 4 because it contains a NUL.
  EXPECT_EQ(MakeCountedString("ab", 0xFFFFFFFF), std::string("\x02\x00"
                                                             "ab",
                                                             4));
}

}  // namespace
}  // namespace zm
