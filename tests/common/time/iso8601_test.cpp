#include <gtest/gtest.h>

#include "common/text/wide_string.h"
#include "common/time/date_time.h"
#include "common/time/zone_settings.h"
#include "tests/common/time/scoped_tz.h"

namespace {

using qv_time_test::ScopedTz;

// The machine is in Central Europe (row 28) and the server's zone settings are not consulted.
class Iso8601Test : public testing::Test {
 protected:
  Iso8601Test() : tz_(qv_time_test::kCentralEurope) { UseServerZoneSettings(false); }
  ~Iso8601Test() override { UseServerZoneSettings(true); }

  static std::u16string Format(const DateTime& value, bool utc) {
    CWideString text;
    EXPECT_EQ(value.FormatISO8601(text, utc), 0);
    return std::u16string(text.View());
  }

 private:
  ScopedTz tz_;
};

TEST_F(Iso8601Test, ParsesTheThreeShapes) {
  const struct {
    const char16_t* text;
    int result;
    uint8_t flags;
    const char16_t* local_form;  // the value written back in local time
  } cases[] = {
      {u"20240131T235959", 0, DateTime::kDateAndTime, u"20240131T235959"},
      {u"20240131T235959x", 0, DateTime::kDateAndTime, u"20240131T235959"},
      // UTC becomes local time: one hour later in Central European winter.
      {u"20240131T235959Z", 0, DateTime::kDateAndTime, u"20240201T005959"},
      {u"20240731T120000z", 0, DateTime::kDateAndTime, u"20240731T140000"},
      {u"20240131", 0, DateTime::kDateSet, u"20240131"},
      {u"20240131X", 0, DateTime::kDateSet, u"20240131"},
      {u"20240131Z", 0, DateTime::kDateSet, u"20240131"},
      {u"T120000", 0, DateTime::kTimeSet, u"T120000"},
      // A UTC time of day keeps its flag; written in local time it moves by the standard bias.
      {u"T120000Z", 0, DateTime::kTimeSet | DateTime::kUtc, u"T130000"},
      {u"", 0, 0, u""},
      {u"2024013", -4, 0, u""},
      {u"2024T0131", -4, 0, u""},
      {u"20240131T23595", -4, 0, u""},
      {u"20240131T235959ZZ", -4, 0, u""},
      {u"T1200", -4, 0, u""},
      {u"20240230", -4, 0, u""},
      {u"20240131T240000", -4, 0, u""},
      {u"00990101", -4, 0, u""},
      // A character that is not a digit inside a field.
      {u"2024013xT120000", -4, 0, u""},
      {u"2024-1-1", -4, 0, u""},
      {u"T12:000", -4, 0, u""},
      {u"T 12000", -4, 0, u""},
      {u"+2024011", -4, 0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    DateTime value(1.5);
    EXPECT_EQ(value.ParseISO8601(c.text), c.result);
    EXPECT_EQ(value.GetFlags(), c.flags);
    EXPECT_EQ(Format(value, false), c.local_form);
  }
}

TEST_F(Iso8601Test, FormatsLocalOrUtc) {
  DateTime winter;
  winter.SetDateTime(2024, 1, 31, 0, 30, 5);
  EXPECT_EQ(Format(winter, false), u"20240131T003005");
  EXPECT_EQ(Format(winter, true), u"20240130T233005Z");
  DateTime summer;
  summer.SetDateTime(2024, 7, 1, 12, 0, 0);
  EXPECT_EQ(Format(summer, true), u"20240701T100000Z");

  DateTime date;
  date.SetDate(2024, 1, 31);
  EXPECT_EQ(Format(date, false), u"20240131");
  EXPECT_EQ(Format(date, true), u"20240131Z");
  EXPECT_EQ(Format(date.ToUTC(), true), u"20240131Z");
  DateTime time;
  time.SetTime(7, 8, 9);
  EXPECT_EQ(Format(time, false), u"T070809");
  EXPECT_EQ(Format(time, true), u"T060809Z");
  EXPECT_EQ(Format(DateTime(), true), u"");

  // A UTC value written in UTC reads back as the same instant.
  DateTime read;
  ASSERT_EQ(read.ParseISO8601(Format(summer, true)), 0);
  EXPECT_EQ(read, summer);
}

TEST_F(Iso8601Test, DurationTextsAreKeptAsTheyAre) {
  // The days show as a calendar date counted from 1899-12-30; stored texts have this form.
  CWideString text;
  ASSERT_EQ(TimeSpan(1.5).FormatISO8601Duration(text, false), 0);
  EXPECT_EQ(text, u"P18991231T120000");
  ASSERT_EQ(TimeSpan(0, 1, 30, 15).FormatISO8601Duration(text, false), 0);
  EXPECT_EQ(text, u"P18991230T013015");

  const struct {
    const char16_t* text;
    int result;
    int32_t seconds;
  } cases[] = {
      {u"PT1H30M15S", 0, 5415},
      {u"P2DT1H", 0, 3600},  // the days are not read
      {u"PT45S", 0, 45},
      {u"PT5M", 0, 300},
      {u"PT1H5S", 0, 3605},
      {u"PT", 0, 0},
      {u"P18991231T120000", 0, 0},  // its own output reads as nothing
      {u"PT-2H", 0, -7200},
      {u"PT99999999999H", 0, INT32_MAX},  // held to the 32-bit range, then to the result's
      {u"P1D", 0, 77},                    // no "T": unchanged
      {u"P", 0, 77},
      {u"T1H", -4, 77},
      {u"", -4, 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    TimeSpan span(77.0 / 86400.0);
    EXPECT_EQ(span.ParseISO8601Duration(c.text), c.result);
    EXPECT_EQ(span.GetTotalSeconds(), c.seconds);
  }
}

}  // namespace
