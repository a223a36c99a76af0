/*
 * Checks the zone table's names, the packing of a row's rules into a 32-bit word and back, and the
 * search for a row by its rules. The tests take real rows as input and alter local copies, so a
 * change to the table can break the packing and search tests too. Where packing or searching
 * fails, they also check what the output arguments hold afterwards.
 */
#include <gtest/gtest.h>

#include "common/text/wide_string.h"
#include "common/time/time_zone.h"

namespace {

TEST(ZoneTableTest, NamesRowsAndNothingOutsideTheTable) {
  EXPECT_EQ(GetZoneName(0), u"(GMT-12:00) Eniwetok, Kwajalein");
  EXPECT_EQ(GetZoneName(31), u"(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna");
  EXPECT_EQ(GetZoneName(88), u"(GMT+10:00) Canberra, Melbourne, Sydney");
  EXPECT_TRUE(GetZoneName(89).IsEmpty());
  EXPECT_TRUE(GetZoneName(-1).IsEmpty());
}

TEST(ZoneTableTest, PacksEveryRowThatFitsAndUnpacksItUnchanged) {
  const auto table = ZoneTable();
  for (int row = 0; row < kZoneCount; ++row) {
    SCOPED_TRACE(row);
    uint32_t word = 0;
    // These five rows hold records that the word cannot carry, so packing must refuse them instead
    // of losing a field.
    const bool fits = row != 0 && row != 1 && row != 2 && row != 27 && row != 34;
    ASSERT_EQ(PackZoneRules(table[static_cast<size_t>(row)].rules, &word),
              fits ? kZoneOk : kZoneFail);
    if (!fits) continue;
    ZoneRules back;
    ASSERT_EQ(UnpackZoneRules(word, &back), kZoneOk);
    EXPECT_EQ(back, table[static_cast<size_t>(row)].rules);
  }
}

TEST(ZoneTableTest, PackedWordLaysOutTheFields) {
  // Row 31: bias -60 (-4 steps of 15), standard time from the last Sunday of October at 03:00,
  // daylight time from the last Sunday of March at 02:00.
  uint32_t word = 0;
  // The top seven bits hold the bias steps as a signed number: 0xF942B15A shifted right by 25 is
  // 124, which is 124 - 128 = -4.
  ASSERT_EQ(PackZoneRules(ZoneTable()[31].rules, &word), kZoneOk);
  EXPECT_EQ(word, 0xF942B15Au);

  ZoneRules rules;
  ASSERT_EQ(UnpackZoneRules(0xF942B15Au, &rules), kZoneOk);
  EXPECT_EQ(rules.bias, -60);
  EXPECT_EQ(rules.daylight_date.month, 3);  // fourth bit: the opposite of October's
  ASSERT_EQ(UnpackZoneRules(kPackedEmptyRule, &rules), kZoneOk);
  EXPECT_EQ(rules, ZoneRules());
  // A word with no standard month leaves the daylight month 0 whatever its bits say.
  ASSERT_EQ(UnpackZoneRules(0x00007000u, &rules), kZoneOk);
  EXPECT_EQ(rules.daylight_date.month, 0);
  // The word has no field for the daylight bias, so the reader supplies -60; this is why packing
  // refuses a record with -30.
  EXPECT_EQ(rules.daylight_bias, -60);
}

// Each case spoils a fresh copy of row 31, which packs as it stands, so the refusal comes from
// that change. Month 11 fails because the daylight month is stored in three bits and its fourth is
// taken as the opposite of the standard month's, yet 10 and 11 both have it set.
TEST(ZoneTableTest, PackRefusesRecordsThatDoNotFit) {
  const ZoneRules base = ZoneTable()[31].rules;
  const struct {
    const char* what;
    void (*change)(ZoneRules&);
  } cases[] = {
      {"bias not a multiple of 15", [](ZoneRules& r) { r.bias = -50; }},
      {"bias of 64 steps", [](ZoneRules& r) { r.bias = 960; }},
      {"standard bias", [](ZoneRules& r) { r.standard_bias = -60; }},
      {"daylight bias", [](ZoneRules& r) { r.daylight_bias = -30; }},
      {"minutes", [](ZoneRules& r) { r.standard_date.minute = 30; }},
      {"year", [](ZoneRules& r) { r.daylight_date.year = 2024; }},
      {"one month only", [](ZoneRules& r) { r.daylight_date.month = 0; }},
      {"same fourth bit", [](ZoneRules& r) { r.daylight_date.month = 11; }},
      {"hour 8", [](ZoneRules& r) { r.standard_date.hour = 8; }},
      {"week 0", [](ZoneRules& r) { r.standard_date.week = 0; }},
      {"weekday 7", [](ZoneRules& r) { r.daylight_date.day_of_week = 7; }},
      {"month 13", [](ZoneRules& r) { r.standard_date.month = 13; }},
      {"fields without months",
       [](ZoneRules& r) {
         r.standard_date = ZoneRuleDate();
         r.daylight_date = ZoneRuleDate();
         r.daylight_date.week = 1;
       }},
  };
  for (const auto& c : cases) {
    ZoneRules rules = base;
    c.change(rules);
    // A recognizable start value shows that a refused record leaves the output untouched.
    uint32_t word = 0x12345678;
    EXPECT_EQ(PackZoneRules(rules, &word), kZoneFail) << c.what;
    EXPECT_EQ(word, 0x12345678u) << c.what;
  }
  // The most negative bias that fits.
  ZoneRules far_east = base;
  // -945 is -63 steps of 15.
  far_east.bias = -945;
  uint32_t word = 0;
  ASSERT_EQ(PackZoneRules(far_east, &word), kZoneOk);
  ZoneRules back;
  UnpackZoneRules(word, &back);
  EXPECT_EQ(back.bias, -945);
}

// The search stops at the first match, so the fallback is then the last earlier row with the same
// bias, or -1. Without a match it runs to the end, and the fallback is the last row of that bias.
TEST(ZoneTableTest, FindsTheFirstMatchingRowAndTheLastOtherRowOfItsBias) {
  int index = 0;
  int fallback = 0;
  EXPECT_EQ(FindZoneIndex(ZoneTable()[7].rules, &index, &fallback), kZoneOk);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(fallback, -1);  // no row of bias 360 comes before row 7

  EXPECT_EQ(FindZoneIndex(ZoneTable()[31].rules, &index, &fallback), kZoneOk);
  EXPECT_EQ(index, 28);  // rows 28 to 31 carry the same rules

  // Jerusalem's rule shape with other week numbers still finds row 38.
  ZoneRules jerusalem = ZoneTable()[38].rules;
  jerusalem.standard_date.week = 3;
  jerusalem.daylight_date.week = 4;
  EXPECT_EQ(FindZoneIndex(jerusalem, &index, &fallback), kZoneOk);
  EXPECT_EQ(index, 38);
  EXPECT_EQ(fallback, 37);

  ZoneRules odd = ZoneTable()[81].rules;
  // Outside Jerusalem's shape the week numbers count, so this one change loses the match and row
  // 81 itself becomes the fallback.
  odd.daylight_date.week = 4;
  EXPECT_EQ(FindZoneIndex(odd, &index, &fallback), kZoneFail);
  // The index still held 38 from the call before, so -1 proves that a failed search writes it.
  EXPECT_EQ(index, -1);
  EXPECT_EQ(fallback, 81);

  ZoneRules nowhere;
  nowhere.bias = 17;
  EXPECT_EQ(FindZoneIndex(nowhere, &index, &fallback), kZoneFail);
  EXPECT_EQ(fallback, -1);
}

}  // namespace
