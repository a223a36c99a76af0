/*
 * Checks how a row becomes stored bytes and index keys and how it is read back. A test builds a
 * layout, fills a RowBuffer through its columns, packs it, and compares the bytes with known ones
 * or unpacks them into a second buffer. A packed row starts with flag bits, when the layout needs
 * them, followed by column values and, with long columns, their references and a count byte. The
 * key tests check that comparing key bytes up to the exact prefix agrees with CompareKeys on the
 * rows. The random tests use fixed seeds, so a failing round can be repeated.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/zmprov/engine/value/engine_operation.h"
#include "zmprov/engine/number/decimal_text.h"
#include "zmprov/engine/spatial/point.h"
#include "zmprov/engine/value/index_key.h"
#include "zmprov/engine/value/pack.h"
#include "zmprov/engine/value/row_buffer.h"

namespace zm {
namespace {

using Bytes = std::vector<uint8_t>;

class RowPackTest : public test::EngineOperation {
 protected:
  // Calls Pack twice: with no buffer it returns the size the row needs, then it must fill a buffer
  // of just that size.
  Bytes Pack(const RowBuffer& row) {
    Bytes out(row.Pack(nullptr, 0));
    EXPECT_EQ(row.Pack(out.data(), out.size()), out.size());
    return out;
  }
  static StoredTimestamp Date(int y, int m, int d) {
    DateTimeParts p;
    p.year = static_cast<uint16_t>(y);
    // DateTimeParts counts months from 0, so January goes in as 0.
    p.month = static_cast<uint8_t>(m - 1);
    p.day = static_cast<uint8_t>(d);
    StoredTimestamp t;
    TimestampEncode(p, t);
    return t;
  }
  // BuildIndexKey returns the length of the key, and the resize cuts the buffer to it. It also
  // leaves in index whether that key was exact, so a caller must ask ExactKey before building the
  // next one.
  Bytes Key(RowBuffer& row, IndexLayout& index) {
    Bytes key(index.key_capacity);
    key.resize(BuildIndexKey(row, index, index.key_columns.size(), key));
    return key;
  }
};

TEST_F(RowPackTest, RowWithSignBitNullsAndVarcharPacksToKnownBytes) {
  const RowLayout layout = MakeRowLayout("t", 1,
                                         {{"i", SqlType::kInteger, 0, false},
                                          {"v", SqlType::kVarchar, 10, true},
                                          {"b", SqlType::kBit, 0, false},
                                          {"d", SqlType::kDate, 0, true}});
  EXPECT_EQ(layout.flag_bytes, 1);
  RowBuffer row(layout);
  // Stale memory in the date column must not leak into the packed row.
  std::fill_n(row.ColumnAddress(3), 12, uint8_t{0xEE});
  row.Column(0).SetInt(-300);
  row.Column(1).SetText("ab");
  row.Column(2).SetBit(1);
  ASSERT_TRUE(row.SetColumnNull(3, true));
  const Bytes packed = Pack(row);
  // The flag byte 0x0D is binary 1101, read from the low bit: i is negative, v is not null, b is
  // 1, d is null. Then come the magnitude 300 as a varint (0x2C + 2 * 128), the text length 2 and
  // "ab". The bit column lives in its flag alone, and the null date adds no bytes.
  EXPECT_EQ(packed, (Bytes{0x0D, 0xAC, 0x02, 0x02, 0x61, 0x62}));
  EXPECT_TRUE(StoredRowMatches(row, packed));

  RowBuffer back(layout);
  ASSERT_TRUE(back.UnpackStored(packed, 4));
  EXPECT_EQ(back.Column(0).GetInt(), -300);
  EXPECT_EQ(back.Column(1).NewText(), "ab");
  EXPECT_EQ(back.Column(2).GetBit(), 1);
  EXPECT_TRUE(back.IsColumnNull(3));
  // Column i is not nullable: the call fails and names the column and the table in the error.
  EXPECT_FALSE(back.SetColumnNull(0, true));
  EXPECT_EQ(Code(), -195);
  EXPECT_EQ(Param(1), "i");
  EXPECT_EQ(Param(2), "t");
}

TEST_F(RowPackTest, PerTypeEncodings) {
  const RowLayout layout = MakeRowLayout("t", 1,
                                         {{"d", SqlType::kDate, 0, false},
                                          {"f", SqlType::kDouble, 0, false},
                                          {"s", SqlType::kSmallint, 0, false},
                                          {"v", SqlType::kVarchar, 300, false}});
  RowBuffer row(layout);
  StoredTimestamp t = Date(2015, 1, 1);
  t.microseconds = 1234;
  row.Column(0).SetStoredTimestamp(t);
  row.Column(1).SetDouble(1.0);
  row.Column(2).SetSmallInt(300);
  row.Column(3).SetText(std::string(200, 'x').c_str());
  const Bytes packed = Pack(row);
  // After the flag byte, the date is the varint of 1059703200, its count of minutes. The double
  // follows with its high byte first, 0xAC 0x02 is 300, and 0xC8 0x01 is the text length 200 (72 +
  // 128), which needs two bytes.
  const Bytes head{0x00, 0xA0, 0x93, 0xA7, 0xF9, 0x03, 0x3F, 0xF0, 0,
                   0,    0,    0,    0,    0,    0xAC, 0x02, 0xC8, 0x01};
  ASSERT_EQ(packed.size(), head.size() + 200);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), packed.begin()));
  RowBuffer back(layout);
  ASSERT_TRUE(back.UnpackStored(packed, 4));
  // A date is packed without its microseconds, so the 1234 set above comes back as 0.
  EXPECT_EQ(back.Column(0).GetStoredTimestamp().microseconds, 0u);
  EXPECT_EQ(back.Column(2).GetSmallInt(), 300);
}

TEST_F(RowPackTest, DamagedRowsAreRefused) {
  const RowLayout layout = MakeRowLayout(
      "t", 1, {{"v", SqlType::kVarchar, 4, false}, {"n", SqlType::kNumeric, 0x0205, false}});
  RowBuffer row(layout);
  size_t consumed = 0;
  size_t longs = 0;
  // Length above the declared size; past the end; a digit above 99; too many digits.
  // No nullable column and no sign bit: the row has no flag bytes.
  ASSERT_EQ(layout.flag_bytes, 0);
  // In the third case 0x64 is 100, one more than a pair of decimal digits can hold. The fifth is a
  // length whose bytes all have the continuation bit set, so it never ends; the last is an empty
  // text followed by a numeric that stops after its count.
  for (const Bytes& bad : {Bytes{0x05, 1, 2, 3, 4, 5, 0x00, 0x81}, Bytes{0x03, 1, 2},
                           Bytes{0x01, 0x41, 0x01, 0xC0, 0x64}, Bytes{0x00, 0x04, 0xC0, 1, 2, 3, 4},
                           Bytes{0x82, 0x80, 0x80, 0x80, 0x80, 0x80}, Bytes{0x00, 0x01}}) {
    EXPECT_FALSE(row.Unpack(bad, 2, false, consumed, longs));
  }
  // UnpackStored also raises an error for a damaged row, where the cases above look only at the
  // result of Unpack.
  EXPECT_FALSE(row.UnpackStored(Bytes{0x00, 0x09}, 2));
  EXPECT_EQ(Code(), -305);
  EXPECT_EQ(Param(1), "200013");

  // A zone is written in 16 bits: one beyond them is damage, not a zone to wrap.
  const RowLayout zoned = MakeRowLayout("z", 2, {{"t", SqlType::kTimestampTz, 0, false}});
  RowBuffer stamp(zoned);
  ASSERT_EQ(zoned.flag_bytes, 1);
  // The flag bit gives the sign of the zone and the varint its magnitude: 0xFF 0xFF 0x01 is 127 +
  // 127 * 128 + 16384 = 32767, the largest positive zone. The next line has the sign set and 2 *
  // 16384 = 32768, the lowest negative one.
  EXPECT_TRUE(stamp.Unpack(Bytes{0x00, 0xFF, 0xFF, 0x01, 0x00, 0x00}, 1, false, consumed, longs));
  EXPECT_TRUE(stamp.Unpack(Bytes{0x01, 0x80, 0x80, 0x02, 0x00, 0x00}, 1, false, consumed, longs));
  // The same 32768 without the sign is one too many, and so is 32769 with it on the next line.
  EXPECT_FALSE(stamp.Unpack(Bytes{0x00, 0x80, 0x80, 0x02, 0x00, 0x00}, 1, false, consumed, longs));
  EXPECT_FALSE(stamp.Unpack(Bytes{0x01, 0x81, 0x80, 0x02, 0x00, 0x00}, 1, false, consumed, longs));

  // Likewise an SRID beyond 32 bits.
  const RowLayout spatial = MakeRowLayout("g", 3, {{"p", SqlType::kGeometry, kAnySrid, false}});
  RowBuffer point(spatial);
  // The varint is 1 + 8 * 2^28 = 2147483649; with the sign flag set this is one below the smallest
  // 32-bit integer.
  EXPECT_FALSE(point.Unpack(Bytes{0x01, 0x81, 0x80, 0x80, 0x80, 0x08, 0x00, 0x00}, 1, false,
                            consumed, longs));
}

// From year 7911 a count holds the day only. Shifted by its zone such a day landed on the day
// before, one day lost at every write and read of the row.
TEST_F(RowPackTest, DayOnlyTimestampsWithAZoneKeepTheirDay) {
  const RowLayout layout = MakeRowLayout("z", 2, {{"t", SqlType::kTimestampTz, 0, false}});
  RowBuffer row(layout);
  StoredTimestamp t;
  t.minutes = kDayOnlyFlag | 2900000;
  t.zone = 60;
  row.Column(0).SetStoredTimestamp(t);
  // A trip packs what the trip before unpacked into the same buffer, so a day lost once would be
  // lost again and the count would drift further from t.minutes.
  for (int trip = 0; trip < 3; ++trip) {
    uint8_t packed[32];
    const size_t n = row.Pack(packed, sizeof(packed));
    ASSERT_GT(n, 0u);
    ASSERT_TRUE(row.UnpackStored(std::span<const uint8_t>(packed, n), 1));
    EXPECT_EQ(row.Column(0).GetStoredTimestamp().minutes, t.minutes) << trip;
    EXPECT_EQ(row.Column(0).GetStoredTimestamp().zone, 60) << trip;
  }
}

TEST_F(RowPackTest, LongReferencesAtTheEnd) {
  const RowLayout layout = MakeRowLayout(
      "t", 1, {{"a", SqlType::kLongVarchar, 0, true}, {"b", SqlType::kLongBinary, 0, true}});
  RowBuffer row(layout);
  row.SetNullBit(0, true);
  row.SetNullBit(1, true);
  // Two null bits make 0x03. The count of references is written even when it is 0, because a
  // reader finds the list from the last byte of the record.
  EXPECT_EQ(Pack(row), (Bytes{0x03, 0x00}));
  row.SetNullBit(1, false);
  std::fill_n(row.ColumnAddress(1), 8, uint8_t{0x42});
  const Bytes packed = Pack(row);
  // Only a is null now, so the flags are 0x01; then come the eight bytes of b's reference and the
  // count 1.
  EXPECT_EQ(packed, (Bytes{0x01, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x01}));
  RowBuffer back(layout);
  size_t consumed = 0;
  size_t longs = 0;
  ASSERT_TRUE(back.Unpack(packed, 2, true, consumed, longs));
  // The references and their count are not part of consumed: of the ten bytes only the flag byte
  // belongs to the row proper.
  EXPECT_EQ(consumed, 1u);
  EXPECT_EQ(longs, 1u);
  EXPECT_EQ(back.ColumnAddress(1)[7], 0x42);
  EXPECT_EQ(RowSizeWithoutLongRefs(layout, packed), 1u);
  // A count byte naming more references than fit.
  EXPECT_FALSE(back.Unpack(Bytes{0x01, 0x42, 0x05}, 2, true, consumed, longs));
  // A list that fits the record but reaches into its flag byte.
  EXPECT_FALSE(back.Unpack(Bytes{0x00, 0, 0, 0, 0, 0, 0, 0, 0x01}, 2, true, consumed, longs));
}

TEST_F(RowPackTest, NumericAndDescendingKeys) {
  const RowLayout layout = MakeRowLayout("t", 1,
                                         {{"n", SqlType::kNumeric, 0x0A1E, false},
                                          {"s", SqlType::kSmallint, 0, false},
                                          {"d", SqlType::kDate, 0, false}});
  RowBuffer row(layout);
  IndexLayout by_numeric{20, {0}, 0};
  row.Column(0).SetText("1.5");
  Bytes key = Key(row, by_numeric);
  // 1.5 is held as the digit pairs 01 and 50, which appear with the high bit set as 0x81 and 0xB2.
  // A zero byte follows them.
  EXPECT_EQ(Bytes(key.begin(), key.begin() + 4), (Bytes{0xC1, 0x81, 0xB2, 0x00}));
  row.Column(0).SetText("-1.5");
  key = Key(row, by_numeric);
  // The bytes of a negative number are those of the positive one inverted: 0xC1 becomes 0x3E, 0x81
  // becomes 0x7E, 0xB2 becomes 0x4D. A plain byte comparison then puts -1.5 before 1.5.
  EXPECT_EQ(Bytes(key.begin(), key.begin() + 4), (Bytes{0x3E, 0x7E, 0x4D, 0xFF}));
  IndexLayout descending{2, {1 | kKeyDescendingBit}, 0};
  row.Column(1).SetSmallInt(5);
  // Ascending, 5 would be 0x80 0x05, the sign bit flipped so that negative numbers sort first. The
  // descending bit inverts both bytes.
  EXPECT_EQ(Key(row, descending), (Bytes{0x7F, 0xFA}));
  EXPECT_TRUE(descending.ExactKey());
  IndexLayout by_date{4, {2}, 0};
  row.Column(2).SetStoredTimestamp(Date(2015, 1, 1));
  // The same 1059703200 minutes that PerTypeEncodings packs as a varint, here in four bytes with
  // the high byte first, so that byte order is date order.
  EXPECT_EQ(Key(row, by_date), (Bytes{0x3F, 0x29, 0xC9, 0xA0}));
  IndexLayout short_key{3, {1, 2}, 0};
  // Called for its effect on short_key: a smallint and a date need 2 + 4 bytes and only 3 are
  // there, so the key is cut and no longer exact.
  Key(row, short_key);
  EXPECT_FALSE(short_key.ExactKey());
}

TEST_F(RowPackTest, CyrillicTextKeysAreInexactAndNeverOrderWrongly) {
  const RowLayout layout = MakeRowLayout(
      "t", 1, {{"v", SqlType::kVarchar, 4, false}, {"i", SqlType::kInteger, 0, false}});
  RowBuffer a(layout);
  RowBuffer b(layout);
  IndexLayout index{8, {0, 1}, 0};
  a.Column(0).SetText("\xD0\xB0\xD0\xB1");  // U+0430 U+0431
  b.Column(0).SetText("\xD0\xB0\xD0\xB2");  // U+0430 U+0432
  // The integers run against the texts: a comes first by text, b by number. A comparison that went
  // past the inexact text into the integers would put b first.
  a.Column(1).SetInt(2);
  b.Column(1).SetInt(1);
  size_t prefix_a = 0;
  size_t prefix_b = 0;
  Bytes ka(8);
  Bytes kb(8);
  ka.resize(BuildIndexKey(a, index, 2, ka, &prefix_a));
  EXPECT_FALSE(index.ExactKey());
  kb.resize(BuildIndexKey(b, index, 2, kb, &prefix_b));
  EXPECT_FALSE(index.ExactKey());
  // 0xFE announces a character written in two bytes, here 0x04 0x30 for U+0430. The text's part of
  // the key ends at the second 0xFE, before the byte in which the two rows differ.
  EXPECT_EQ(Bytes(ka.begin(), ka.begin() + 4), (Bytes{0xFE, 0x04, 0x30, 0xFE}));
  EXPECT_EQ(prefix_a, 4u);
  // Up to the prefix the keys tie, and the rows decide.
  EXPECT_EQ(std::memcmp(ka.data(), kb.data(), prefix_a), 0);
  // U+0431 is below U+0432, so the text decides and the integers 2 and 1 are not reached.
  EXPECT_LT(CompareKeys(a, b, index, 2), 0);
}

// Keys of random rows, compared as the index compares entries (key bytes up to the exact
// prefix when the key is inexact, then the rows), order the rows as CompareKeys does.
TEST_F(RowPackTest, RandomRowsOrderByKeysAsByRows) {
  const RowLayout layout = MakeRowLayout("t", 1,
                                         {{"v", SqlType::kVarchar, 3, true},
                                          {"n", SqlType::kNumeric, 0x0208, false},
                                          {"i", SqlType::kInteger, 0, true}});
  std::mt19937 rng(11);
  const char* texts[] = {"", "a", "B", "ab", "\xD0\xB0", "\xD0\xB0z", "zz", "\xE2\x82\xAC"};
  const char* numbers[] = {"-1.5", "-1", "0", ".01", "1.5", "1.5001", "12", "-12.5"};
  std::vector<std::unique_ptr<RowBuffer>> rows;
  for (int i = 0; i < 300; ++i) {
    auto row = std::make_unique<RowBuffer>(layout);
    if (rng() % 5 == 0) {
      row->SetNullBit(0, true);
    } else {
      row->Column(0).SetText(texts[rng() % 8]);
    }
    row->Column(1).SetText(numbers[rng() % 8]);
    if (rng() % 4 == 0) {
      row->SetNullBit(2, true);
    } else {
      row->Column(2).SetInt(static_cast<int32_t>(rng() % 5) - 2);
    }
    rows.push_back(std::move(row));
  }
  // Six bytes are too few for many of these rows, so cut and inexact keys turn up among exact
  // ones. The descending numeric in the middle puts an inverted part between two ascending ones.
  IndexLayout index{6, {0, 1 | kKeyDescendingBit, 2}, 0};
  struct Entry {
    Bytes key;
    bool exact;
    size_t prefix;
  };
  std::vector<Entry> entries;
  for (auto& row : rows) {
    Entry e{Bytes(6), false, 0};
    e.key.resize(BuildIndexKey(*row, index, 3, e.key, &e.prefix));
    // Taken now because index holds the answer for the latest key only; the next turn of the loop
    // overwrites it.
    e.exact = index.ExactKey();
    entries.push_back(e);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    // Every seventh row is enough as a partner: 43 of them against 300 rows still give 12900
    // pairs.
    for (size_t j = 0; j < rows.size(); j += 7) {
      const int by_rows = CompareKeys(*rows[i], *rows[j], index, 3);
      const Entry& a = entries[i];
      const Entry& b = entries[j];
      // Bytes beyond either prefix prove nothing about the order, and bytes beyond either key do
      // not exist, so the comparison stops at the smallest of the four.
      const size_t limit = std::min({a.prefix, b.prefix, a.key.size(), b.key.size()});
      const int by_bytes = std::memcmp(a.key.data(), b.key.data(), limit);
      if (by_bytes != 0) {
        // Differing bytes settle the order without a look at the rows, so they have to agree with
        // CompareKeys in direction.
        ASSERT_EQ(by_bytes < 0, by_rows < 0) << i << " " << j;
      } else if (a.exact && b.exact && a.key.size() == limit && b.key.size() == limit) {
        // Equal bytes mean equal rows only when both keys are exact and were compared to their
        // ends. In the other ties the index would go to the rows, so nothing is checked.
        ASSERT_EQ(by_rows, 0) << i << " " << j;
      }
    }
  }
}

TEST_F(RowPackTest, A256thLongReferenceIsRefused) {
  std::vector<ColumnSpec> columns;
  columns.reserve(256);
  for (int i = 0; i < 256; ++i) {
    columns.push_back({"c" + std::to_string(i), SqlType::kLongBinary, 0, false});
  }
  const RowLayout layout = MakeRowLayout("wide", 1, columns);
  RowBuffer row(layout);
  // The count of references is a single byte and cannot hold 256. Pack refuses with 0 even when it
  // is asked only for the size.
  EXPECT_EQ(row.Pack(nullptr, 0), 0u);
  EXPECT_EQ(Code(), -1117);
  ClearError();
  columns.pop_back();
  const RowLayout fits = MakeRowLayout("wide", 1, columns);
  RowBuffer ok(fits);
  // No column is nullable or has a sign, so there are no flag bytes: 255 references of 8 bytes and
  // the count byte make 2041.
  EXPECT_EQ(ok.Pack(nullptr, 0), 255u * 8 + 1);
}

TEST(BitString, CountsFromTheEnd) {
  uint8_t bits[2] = {0x00, 0xFF};
  // Bits are numbered from 1, starting at the low bit of the last byte. Numbers 1 to 8 are taken
  // by the 0xFF, so 9 is the first clear one; taking it also sets it, which turns the first byte
  // into 0x01.
  EXPECT_EQ(BitStringTakeFirstClear(bits, 2), 9u);
  EXPECT_EQ(bits[0], 0x01);
  EXPECT_TRUE(BitStringTest(bits, 2, 1));
  BitStringClear(bits, 2, 1);
  EXPECT_EQ(BitStringLowestSet(bits, 2), 2u);
  // Seven bits are left in the last byte after number 1 was cleared, and number 9 makes eight.
  EXPECT_EQ(BitStringCountSet(bits, 2), 8u);
}

// Random rows of every storable type pack, unpack and pack again to the same bytes, and the
// unpacked values equal the originals.
TEST_F(RowPackTest, RandomRowsOfEveryTypeRoundTrip) {
  const RowLayout layout = MakeRowLayout("all", 2,
                                         {{"a", SqlType::kSmallint, 0, true},
                                          {"b", SqlType::kInteger, 0, false},
                                          {"c", SqlType::kBigint, 0, true},
                                          {"d", SqlType::kTinyint, 0, false},
                                          {"e", SqlType::kUnsignedSmallint, 0, true},
                                          {"f", SqlType::kUnsignedInt, 0, false},
                                          {"g", SqlType::kUnsignedBigint, 0, true},
                                          {"h", SqlType::kBit, 0, true},
                                          {"i", SqlType::kFloat, 0, false},
                                          {"j", SqlType::kDouble, 0, true},
                                          {"k", SqlType::kNumeric, 0x041E, true},
                                          {"l", SqlType::kTimestamp, 0, true},
                                          {"m", SqlType::kTimestampTz, 0, false},
                                          {"n", SqlType::kVarchar, 30, true},
                                          {"o", SqlType::kBinary, 5, false},
                                          {"p", SqlType::kUniqueidentifier, 16, true},
                                          {"q", SqlType::kGeometry, kAnySrid, true},
                                          {"r", SqlType::kTime, 0, false},
                                          {"s", SqlType::kDate, 0, true}});
  std::mt19937_64 rng(5);
  for (int round = 0; round < 500; ++round) {
    RowBuffer row(layout);
    for (size_t c = 0; c < layout.columns.size(); ++c) {
      ValueRef v = row.Column(c);
      const uint64_t r = rng();
      switch (v.Type()) {
        case SqlType::kNumeric:
          // Gives values from -1000 to 999.999 in steps of a thousandth, so both signs occur.
          v.SetDouble(static_cast<double>(static_cast<int64_t>(r % 2000000)) / 1000 - 1000);
          break;
        case SqlType::kTimestamp:
        case SqlType::kTimestampTz:
        case SqlType::kTime:
        case SqlType::kDate: {
          StoredTimestamp t;
          // Counts start at 1059703200, which is 2015-01-01, and reach about 190 years further.
          // That is well before the years whose counts hold the day only.
          t.minutes = static_cast<uint32_t>(1059703200 + r % 100000000);
          t.microseconds = v.Type() == SqlType::kDate ? 0 : static_cast<uint32_t>(r % 60000000);
          // Zones run from -899 to 899 minutes; the other types have none, so theirs stays 0.
          t.zone = v.Type() == SqlType::kTimestampTz ? static_cast<int16_t>(r % 1799) - 899 : 0;
          // A date is cut back to midnight and a time to its minute within the day, the form in
          // which such columns hold their values.
          if (v.Type() == SqlType::kDate) t.minutes -= t.minutes % kMinutesPerDay;
          if (v.Type() == SqlType::kTime) t.minutes %= kMinutesPerDay;
          v.SetStoredTimestamp(t);
          break;
        }
        case SqlType::kVarchar:
          v.SetText(std::string(r % 31, static_cast<char>('a' + r % 26)).c_str());
          break;
        case SqlType::kBinary:
        case SqlType::kUniqueidentifier: {
          uint8_t bytes[16];
          for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
          // A binary gets 0 to 5 bytes, so the empty value and the full column both occur; a
          // uniqueidentifier takes all 16.
          v.SetStoredBytes(bytes, v.Type() == SqlType::kBinary ? r % 6 : 16);
          break;
        }
        case SqlType::kGeometry:
          WkbWritePoint(v.Data(), static_cast<double>(r % 360) - 180, 45.5,
                        static_cast<int32_t>(r % 5000) - 1);
          break;
        case SqlType::kFloat:
          // Dividing an integer gives a finite number. Random bits could be a NaN, which does not
          // compare equal to itself, and the check below compares values.
          v.SetFloat(static_cast<float>(static_cast<int64_t>(r)) / 7.0f);
          break;
        case SqlType::kDouble:
          v.SetDouble(static_cast<double>(static_cast<int64_t>(r)) / 3.0);
          break;
        case SqlType::kBit:
          v.SetBit(r & 1);
          break;
        default:
          std::memcpy(v.Data(), &r, v.StorageSize());
      }
      // The null bit goes on after the value is set, so the buffer of a null column still holds
      // data, which must not change the packed bytes.
      if (layout.columns[c].Nullable() && rng() % 4 == 0) row.SetNullBit(c, true);
    }
    ASSERT_FALSE(ErrorPending()) << Code();
    const Bytes packed = Pack(row);
    RowBuffer back(layout);
    ASSERT_TRUE(back.UnpackStored(packed, layout.columns.size())) << round;
    // Comparing the bytes as well finds a difference that a comparison of values could pass over,
    // such as another spelling of the same number.
    EXPECT_EQ(Pack(back), packed);
    for (size_t c = 0; c < layout.columns.size(); ++c) {
      ASSERT_EQ(back.IsColumnNull(c), row.IsColumnNull(c));
      if (row.IsColumnNull(c)) continue;
      EXPECT_EQ(back.Column(c).CompareSameType(row.Column(c)), 0) << round << " " << c;
    }
  }
}

// Rows of integers, floats, bits and short text and binary, read in place: values of every
// width and sign and NULLs come back as written, and a row cut anywhere, or with a text longer
// than its column, is refused as damaged.
TEST_F(RowPackTest, SimpleRowsComeBackWholeAndCutOnesAreRefused) {
  const RowLayout layout = MakeRowLayout("simple", 3,
                                         {{"a", SqlType::kSmallint, 0, true},
                                          {"b", SqlType::kInteger, 0, false},
                                          {"c", SqlType::kBigint, 0, true},
                                          {"d", SqlType::kTinyint, 0, false},
                                          {"e", SqlType::kUnsignedSmallint, 0, true},
                                          {"f", SqlType::kUnsignedInt, 0, false},
                                          {"g", SqlType::kUnsignedBigint, 0, true},
                                          {"h", SqlType::kBit, 0, true},
                                          {"i", SqlType::kFloat, 0, false},
                                          {"j", SqlType::kDouble, 0, true},
                                          {"k", SqlType::kVarchar, 30, true},
                                          {"l", SqlType::kBinary, 5, false}});
  std::mt19937_64 rng(11);
  size_t consumed = 0;
  size_t longs = 0;
  for (int round = 0; round < 300; ++round) {
    RowBuffer row(layout);
    for (size_t c = 0; c < layout.columns.size(); ++c) {
      ValueRef v = row.Column(c);
      // Small and large magnitudes, so that varints of every length occur.
      const uint64_t r = rng() >> (rng() % 64);
      switch (v.Type()) {
        case SqlType::kVarchar:
          v.SetText(std::string(r % 31, static_cast<char>('a' + r % 26)).c_str());
          break;
        case SqlType::kBinary: {
          const uint8_t bytes[5] = {1, 2, 3, 4, 5};
          v.SetStoredBytes(bytes, r % 6);
          break;
        }
        case SqlType::kBit:
          v.SetBit(r & 1);
          break;
        default:
          // Random bits go straight into the integer, float and double columns, so odd bit
          // patterns are covered too.
          std::memcpy(v.Data(), &r, v.StorageSize());
          if (rng() % 2 == 0) {
            // Negative values of the signed types.
            for (uint32_t k = 0; k < v.StorageSize(); ++k) v.Data()[k] ^= 0xFF;
          }
      }
      if (layout.columns[c].Nullable() && rng() % 4 == 0) row.SetNullBit(c, true);
    }
    const Bytes packed = Pack(row);
    RowBuffer back(layout);
    ASSERT_TRUE(back.Unpack(packed, layout.columns.size(), false, consumed, longs)) << round;
    // With no long columns there is no list of references at the end, and the row takes up the
    // whole record.
    EXPECT_EQ(consumed, packed.size());
    for (size_t c = 0; c < layout.columns.size(); ++c) {
      ASSERT_EQ(back.IsColumnNull(c), row.IsColumnNull(c)) << round << " " << c;
      if (row.IsColumnNull(c)) continue;
      // Bit for bit: some of the floats are NaNs.
      const ValueRef v = row.Column(c);
      // Text and binary are compared over their length prefix and the bytes in use; what lies
      // behind them in the buffer is not part of the value.
      const size_t n = v.Type() == SqlType::kVarchar || v.Type() == SqlType::kBinary
                           ? kLengthPrefixSize + v.StoredLength()
                           : v.StorageSize();
      EXPECT_EQ(std::memcmp(back.Column(c).Data(), v.Data(), n), 0) << round << " " << c;
    }
    // Cuts run from no bytes at all to one byte short of the whole. They unpack into the same
    // buffer, so the value checks have to come first.
    for (size_t cut = 0; cut < packed.size(); ++cut) {
      const Bytes part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_FALSE(back.Unpack(part, layout.columns.size(), false, consumed, longs))
          << round << " cut at " << cut;
    }
  }
  // A text length above the column's size.
  const RowLayout short_text = MakeRowLayout("t", 4, {{"k", SqlType::kVarchar, 2, false}});
  RowBuffer text(short_text);
  // Two characters fill the column exactly and are accepted; the three on the next line are all
  // present in the bytes, so only the declared size can refuse them.
  EXPECT_TRUE(text.Unpack(Bytes{0x02, 'a', 'b'}, 1, false, consumed, longs));
  EXPECT_FALSE(text.Unpack(Bytes{0x03, 'a', 'b', 'c'}, 1, false, consumed, longs));
}

}  // namespace
}  // namespace zm
