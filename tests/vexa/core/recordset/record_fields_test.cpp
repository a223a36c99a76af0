#include "vexa/core/recordset/record_fields.h"

#include <gtest/gtest.h>

#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"

namespace vo {
namespace {

TEST(RecordFieldsTest, ARedefinedNameKeepsItsPosition) {
  CvoFields fields(nullptr);
  CvoFieldDef* first_a = fields.AddField(u"A");
  first_a->size = 1;
  fields.AddField(u"B");
  CvoFieldDef* second_a = fields.AddField(u"A");
  EXPECT_EQ(fields.GetCount(), 2);
  EXPECT_EQ(fields.GetAt(0), second_a);
  EXPECT_EQ(second_a->size, 0);
  EXPECT_EQ(fields.GetAt(1)->name, u"B");

  fields.RemoveAll();
  EXPECT_EQ(fields.GetCount(), 0);
  ClearLastError();
  EXPECT_EQ(fields.Find(u"A"), nullptr);
  EXPECT_EQ(LastErrorCode(), kErrDbFieldNotFound);
}

TEST(RecordFieldsTest, FindIsExactAndFallsBackToADigitPosition) {
  CvoFields fields(nullptr);
  fields.AddField(u"B");
  CvoFieldDef* second = fields.AddField(u"C");

  struct Case {
    const char16_t* name;
    CvoFieldDef* expected;
    int32_t error;
  };
  const Case cases[] = {
      {u"b", nullptr, kErrDbFieldNotFound},         // names are exact
      {u"1", second, 0},                            // no field is named 1: a position
      {u"1x", second, 0},                           // the leading number counts
      {u"7", nullptr, kErrDbInvalidFieldPosition},  // a position beyond the fields
      {u"99999999999", nullptr, kErrDbInvalidFieldPosition},
      {u"", nullptr, kErrDbFieldNotFound},
  };
  for (const Case& c : cases) {
    ClearLastError();
    EXPECT_EQ(fields.Find(c.name), c.expected);
    EXPECT_EQ(LastErrorCode(), c.error);
  }

  CvoFieldDef* named_digit = fields.AddField(u"1");
  ClearLastError();
  EXPECT_EQ(fields.Find(u"1"), named_digit);
  EXPECT_EQ(LastErrorCode(), 0);
}

TEST(RecordFieldsTest, PositionsOutsideTheListAreRefused) {
  CvoFields fields(nullptr);
  fields.AddField(u"A");
  for (const int32_t position : {-1, 1}) {
    ClearLastError();
    EXPECT_EQ(fields.GetAt(position), nullptr);
    EXPECT_EQ(LastErrorCode(), kErrDbInvalidFieldPosition);
  }

  CvoIndexList indexes;
  auto* pair = indexes.Add();
  pair->first = u"ByName";
  EXPECT_EQ(indexes.GetAt(0)->first, u"ByName");
  for (const int32_t position : {-1, 1}) {
    ClearLastError();
    EXPECT_EQ(indexes.GetAt(position), nullptr);
    EXPECT_EQ(LastErrorCode(), kErrDbInvalidIndexPosition);
  }
  indexes.RemoveAll();
  EXPECT_EQ(indexes.GetCount(), 0);
}

}  // namespace
}  // namespace vo
