#include "zmprov/api/exports/export_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zmprov/api/exports/timestamp_convert.h"
#include "zmprov/engine/error/error_state.h"

namespace zm::api {
namespace {

ErrorRecord WithParams(std::initializer_list<std::string_view> params) {
  ErrorRecord record;
  record.sqlcode = -100;
  for (const std::string_view p : params) {
    std::memcpy(record.params.data() + record.param_length, p.data(), p.size());
    record.param_length = static_cast<uint16_t>(record.param_length + p.size() + 1);
  }
  return record;
}

TEST(ExportFrameTest, ErrorTextJoinsParametersThatFit) {
  char16_t text[kErrorTextChars];
  WriteErrorText(WithParams({"a", "bc", "d"}), text);
  EXPECT_EQ(std::u16string(text), u"a,bc,d");
  WriteErrorText(WithParams({}), text);
  EXPECT_EQ(std::u16string(text), u"");

  int32_t code = 0;
  ReportRecord(WithParams({"first", "second"}), &code, text);
  EXPECT_EQ(code, -100);
  EXPECT_EQ(std::u16string(text), u"first,second");
  ReportRecord(WithParams({"x"}), nullptr, nullptr);
}

TEST(ExportFrameTest, ErrorParametersByIndex) {
  const ErrorRecord record = WithParams({"t1", "column"});
  EXPECT_EQ(ErrorParameterCount(record), 2);
  EXPECT_EQ(ErrorParameterCount(ErrorRecord{}), 0);
  char16_t out[8] = u"keep";
  EXPECT_EQ(CopyErrorParameter(record, 1, out, 8), 7);
  EXPECT_EQ(std::u16string(out), u"column");
  EXPECT_EQ(CopyErrorParameter(record, 1, out, 4), 7);
  EXPECT_EQ(std::u16string(out), u"col");
  std::copy_n(u"keep", 5, out);
  for (const int32_t index : {2, -1, 100}) {
    EXPECT_EQ(CopyErrorParameter(record, index, out, 8), 0);
    EXPECT_EQ(std::u16string(out), u"keep");
  }
}

TEST(ExportFrameTest, BoundedCopyCutsAndTerminates) {
  char16_t out[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(CopyTextBounded(out, 0, u"abcdef"), 6u);
  EXPECT_EQ(out[0], u'#');
  EXPECT_EQ(CopyTextBounded(out, 4, u"abcdef"), 6u);
  EXPECT_EQ(std::u16string(out), u"abc");
  EXPECT_EQ(CopyTextBounded(out, 4, u"ab"), 2u);
  EXPECT_EQ(std::u16string(out), u"ab");
}

// A failure survives the clean-up after it; a warning does not; the clean-up's own failure wins
// only when nothing failed before.
TEST(ExportFrameTest, KeepFailureAcrossCleanUp) {
  const struct {
    int32_t before;
    int32_t cleanup;
    int32_t after;
  } cases[] = {
      {-131, 0, -131}, {-131, -180, -180}, {100, 0, 0}, {0, -180, -180}, {0, 0, 0},
  };
  for (const auto& c : cases) {
    SQLCA sqlca;
    InitSqlca(sqlca);
    sqlca.sqlcode = c.before;
    {
      KeepFailure keep(sqlca);
      ResetSqlcaStatus(sqlca);
      sqlca.sqlcode = c.cleanup;
    }
    EXPECT_EQ(sqlca.sqlcode, c.after) << c.before << " " << c.cleanup;
  }
}

TEST(ExportFrameTest, TimestampsConvertWithoutWrapping) {
  const NativeTimestamp leap{2024, 2, 29, 23, 59, 59, 999};
  const std::optional<DateTimeParts> parts = ToEngineParts(leap);
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->month, 1);
  EXPECT_EQ(parts->microsecond, 999000u);
  const NativeTimestamp back = FromEngineParts(*parts);
  EXPECT_EQ(std::memcmp(&back, &leap, sizeof(leap)), 0);

  DateTimeParts stored;
  stored.year = 2000;
  stored.microsecond = 123456;
  EXPECT_EQ(FromEngineParts(stored).millisecond, 123);
  EXPECT_EQ(FromEngineParts(stored).month, 1);

  // Out-of-range fields saturate instead of wrapping to a valid value.
  const NativeTimestamp day_257{2024, 1, 257, 0, 0, 0, 0};
  EXPECT_EQ(ToEngineParts(day_257)->day, 255);
  EXPECT_EQ(ToEngineParts(NativeTimestamp{2024, 0, 1, 0, 0, 0, 0})->month, 255);
  EXPECT_EQ(ToEngineParts(NativeTimestamp{2024, 300, 1, 0, 0, 0, 0})->month, 255);
  EXPECT_EQ(ToEngineParts(NativeTimestamp{2024, 1, 1, 280, 61, 300, 0})->hour, 255);
  EXPECT_FALSE(ToEngineParts(NativeTimestamp{2024, 1, 1, 0, 0, 0, 1000}).has_value());
}

}  // namespace
}  // namespace zm::api
