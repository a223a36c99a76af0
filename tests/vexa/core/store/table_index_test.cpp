#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/vexa/core/store/table_test_support.h"

namespace vo::test {
namespace {

constexpr int32_t kReadWrite = 0x44;

KrValue UInt32(uint32_t v) {
  KrValue value;
  value.SetInteger(kKrUInt32, v);
  return value;
}

int64_t Current(KrDatabase& db) {
  int64_t number = 0;
  db.GetRecordNumber(&number);
  return number;
}

struct IndexFixture : TableFixture {
  IndexFixture() {
    EXPECT_EQ(db->CreateTable(name, {{u"K", kKrUInt32, 0}, {u"Name", kKrText, 8}},
                              {{u"ByK", u"K"}, {u"ByName", u"Name;K"}}),
              0);
    EXPECT_EQ(db->OpenTable(name, kReadWrite), 0);
  }
  int64_t Add(uint32_t key, const std::u16string& text = u"x") {
    db->NewRecord();
    db->SetFieldValue(u"K", UInt32(key));
    db->SetFieldValue(u"Name", Text(text));
    EXPECT_EQ(db->PostRecord(), 0);
    return Current(*db);
  }
};

TEST(TableIndex, FirstOpenBuildsTreesAndNumbersComeBack) {
  IndexFixture t;
  const std::vector<uint8_t> index = ReadFileBytes(t.File(".i"));
  // Count, then "ByK": name (8 bytes + length), expression (4 + length), key length, fields.
  const size_t words = 2 + 4 + 8 + 4 + 4 + 2 + 2;
  EXPECT_EQ(LoadLe32(index, words), 1u);      // head
  EXPECT_EQ(LoadLe32(index, words + 4), 0u);  // nil
  EXPECT_EQ(LoadLe32(index, words + 8), 2u);  // free list
  EXPECT_EQ(ReadFileBytes(t.base)[15], 0);    // open for writing with indexes
  EXPECT_EQ(t.Add(5), 2);
  ASSERT_EQ(t.db->DeleteRecord(), 0);
  EXPECT_EQ(t.Add(6), 2);
  EXPECT_EQ(t.Add(7), 3);
  ASSERT_EQ(t.db->CloseTable(), 0);
  EXPECT_EQ(ReadFileBytes(t.base)[15], 1);
}

TEST(TableIndex, EqualKeysWalkInRecordOrderAndSeekFindsTheFirst) {
  IndexFixture t;
  t.Add(20);
  t.Add(10);
  t.Add(20);
  t.Add(30);
  ASSERT_EQ(t.db->SelectIndex(u"BYK"), 0);
  std::vector<int64_t> order;
  for (int32_t r = t.db->First(true); r == 0; r = t.db->Next(true)) order.push_back(Current(*t.db));
  EXPECT_EQ(order, (std::vector<int64_t>{3, 2, 4, 5}));
  ASSERT_EQ(t.db->Seek({UInt32(20)}, 0), 0);
  EXPECT_EQ(Current(*t.db), 2);
  ASSERT_EQ(t.db->SeekNext(), 0);
  EXPECT_EQ(Current(*t.db), 4);
  EXPECT_EQ(t.db->SeekNext(), kKrNoRecord);
  EXPECT_EQ(t.db->Seek({UInt32(15)}, 0), kKrNoRecord);
  ASSERT_EQ(t.db->Seek({UInt32(15)}, kSeekNearest), 0);
  EXPECT_EQ(Current(*t.db), 2);
  EXPECT_EQ(t.db->Seek({UInt32(31)}, kSeekNearest), kKrNoRecord);
  // A key of the wrong type or with values missing is refused; the next seek works.
  ASSERT_EQ(t.db->SelectIndex(u"ByName"), 0);
  EXPECT_EQ(t.db->Seek({Text(u"x")}, 0), kKrBadArgument);
  EXPECT_EQ(t.db->Seek({UInt32(1), UInt32(1)}, 0), kKrBadArgument);
  ASSERT_EQ(t.db->Seek({Text(u"x"), UInt32(30)}, 0), 0);
  EXPECT_EQ(Current(*t.db), 5);
  EXPECT_EQ(t.db->SelectIndex(u"none"), kKrBadArgument);
  EXPECT_EQ(t.db->TakeLastNativeError(), kNativeIndexName);
  ASSERT_EQ(t.db->SelectIndex(u""), 0);
  EXPECT_EQ(t.db->Seek({UInt32(20)}, 0), kKrWrongState);
  EXPECT_EQ(t.db->TakeLastNativeError(), kNativeNoIndexSelected);
  ASSERT_EQ(t.db->CloseTable(), 0);
}

// The index against a std::map of (key, record) under random inserts, key changes and deletes,
// across clean reopens and reopens of files copied while the table was open (a power cut).
TEST(TableIndex, MatchesOrderedMapAcrossReopenAndKill) {
  IndexFixture t;
  std::map<std::pair<uint32_t, int64_t>, bool> model;
  std::map<int64_t, uint32_t> key_of;
  std::minstd_rand random(20240229);
  auto draw = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  auto check = [&](KrDatabase& db) {
    ASSERT_EQ(db.SelectIndex(u"ByK"), 0);
    auto expected = model.begin();
    for (int32_t r = db.First(true); r == 0; r = db.Next(true), ++expected) {
      ASSERT_NE(expected, model.end());
      KrValue k;
      ASSERT_EQ(db.GetFieldValue(u"K", &k), 0);
      EXPECT_EQ(k.Integer(), expected->first.first);
      EXPECT_EQ(Current(db), expected->first.second);
    }
    EXPECT_EQ(expected, model.end());
    // Backwards from the last entry too.
    auto back = model.rbegin();
    for (int32_t r = db.Last(true); r == 0; r = db.Previous(true), ++back) {
      ASSERT_NE(back, model.rend());
      EXPECT_EQ(Current(db), back->first.second);
    }
    EXPECT_EQ(back, model.rend());
    for (int probe = 0; probe < 20; ++probe) {
      const uint32_t key = draw(200);
      auto found = model.lower_bound({key, 0});
      const int32_t r = db.Seek({UInt32(key)}, 0);
      if (found == model.end() || found->first.first != key) {
        EXPECT_EQ(r, kKrNoRecord);
      } else {
        ASSERT_EQ(r, 0);
        EXPECT_EQ(Current(db), found->first.second);
      }
    }
  };
  for (int round = 0; round < 6; ++round) {
    for (int step = 0; step < 150; ++step) {
      const uint32_t op = draw(10);
      if (op < 5 || key_of.empty()) {
        const uint32_t key = draw(200);
        const int64_t record = t.Add(key);
        model[{key, record}] = true;
        key_of[record] = key;
      } else {
        auto victim = std::next(key_of.begin(), draw(static_cast<uint32_t>(key_of.size())));
        ASSERT_EQ(t.db->GoToRecord(static_cast<uint32_t>(victim->first), true), 0);
        model.erase({victim->second, victim->first});
        if (op < 8) {
          const uint32_t key = draw(200);
          ASSERT_EQ(t.db->EditRecord(), 0);
          t.db->SetFieldValue(u"K", UInt32(key));
          ASSERT_EQ(t.db->PostRecord(), 0);
          model[{key, victim->first}] = true;
          victim->second = key;
        } else {
          ASSERT_EQ(t.db->DeleteRecord(), 0);
          key_of.erase(victim);
        }
      }
    }
    check(*t.db);
    if (round % 2 == 0) {
      // A copy taken while the table is open is what a power cut leaves.
      TableFixture killed;
      for (const char* suffix : {"", ".i", ".v"}) {
        if (std::filesystem::exists(t.File(suffix))) {
          std::filesystem::copy_file(t.File(suffix), killed.File(suffix));
        }
      }
      ASSERT_EQ(ReadFileBytes(killed.base)[15], 0);
      ASSERT_EQ(killed.db->OpenTable(killed.name, kReadWrite), 0);
      check(*killed.db);
      ASSERT_EQ(killed.db->CloseTable(), 0);
    }
    ASSERT_EQ(t.db->CloseTable(), 0);
    ASSERT_EQ(t.db->OpenTable(t.name, kReadWrite), 0);
    check(*t.db);
  }
  ASSERT_EQ(t.db->CloseTable(), 0);
}

TEST(TableIndex, CorruptIndexEndsTheProcess) {
  IndexFixture t;
  t.Add(1);
  t.Add(2);
  ASSERT_EQ(t.db->CloseTable(), 0);
  // Hang a free node beyond the table as the root of "ByK": rows of 13 + 31 bytes follow the
  // 96 bytes of count and descriptors; the head is row 1 and its left word is the root.
  std::vector<uint8_t> index = ReadFileBytes(t.File(".i"));
  const size_t area = 96;
  const size_t row = 13 + 31;
  ASSERT_EQ(index.size(), area + 40 * row);
  StoreLe32(index, area + 1 * row, 30);
  StoreLe32(index, area + 30 * row, 0);
  StoreLe32(index, area + 30 * row + 4, 0);
  WriteFileBytes(t.File(".i"), index);
  EXPECT_EXIT(
      {
        auto db = CreateKrDatabase();
        db->OpenTable(t.name, kReadWrite);
        db->SelectIndex(u"ByK");
        db->First(true);
      },
      testing::ExitedWithCode(1), "Index Corruption");
}

}  // namespace
}  // namespace vo::test
