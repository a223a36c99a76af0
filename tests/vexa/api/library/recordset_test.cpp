#include "tests/vexa/api/library/library_fixture.h"

namespace vexa_library_test {
namespace {

class RecordsetTest : public LibraryTest {
 protected:
  void SetUp() override {
    StartAs(u"App");
    ASSERT_EQ(DLL_createRecordset(&rs_), 0);
    ASSERT_NE(rs_, 0u);
  }
  void TearDown() override { EXPECT_EQ(DLL_deleteRecordset(rs_), 0); }

  VXHandle rs_ = 0;
};

TEST_F(RecordsetTest, OnlyTheOfferedFieldTypesAreDefined) {
  EXPECT_EQ(DLL_createRecordsetField(rs_, u"x", 7, 0), VXERR_FieldType);
  for (int32_t type : {VXFIELD_Text, VXFIELD_Bytes, VXFIELD_Int32, VXFIELD_Boolean}) {
    const std::u16string name = u"f" + std::u16string(1, static_cast<char16_t>(u'0' + type));
    EXPECT_EQ(DLL_createRecordsetField(rs_, name.c_str(), type, 0), 0) << type;
  }
  int32_t count = 0;
  EXPECT_EQ(DLL_getRecordsetFieldCount(rs_, &count), 0);
  EXPECT_EQ(count, 4);
  // Counting cannot fail: an earlier call's error does not come back with it.
  EXPECT_EQ(DLL_initInstance(u""), VXERR_ClientInit);
  EXPECT_EQ(DLL_getRecordsetRecordCount(rs_, &count), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(RecordsetTest, RecordsAreWrittenAndReadInOrder) {
  ASSERT_EQ(DLL_createRecordsetField(rs_, u"Name", VXFIELD_Text, 0), 0);
  ASSERT_EQ(DLL_createRecordsetField(rs_, u"Count", VXFIELD_Int32, 0), 0);
  ASSERT_EQ(DLL_createRecordsetField(rs_, u"Flag", VXFIELD_Boolean, 0), 0);
  ASSERT_EQ(DLL_createRecordsetTable(rs_), 0);

  char16_t* name = nullptr;
  int32_t type = 0, size = 0;
  // No record yet: the field is described, and the recordset says it is empty.
  EXPECT_EQ(DLL_getRecordsetFieldInfo(rs_, &name, &type, &size, 0), VXERR_NoCurrentRecord);
  EXPECT_EQ(Take(name), u"Name");
  EXPECT_EQ(type, VXFIELD_Text);
  EXPECT_EQ(DLL_getRecordsetFieldInfo(rs_, &name, &type, &size, 3), VXERR_FieldIndex);

  for (int32_t i = 0; i < 3; ++i) {
    const std::u16string text = u"row" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    ASSERT_EQ(DLL_setRecordsetString(rs_, u"Name", text.c_str(), 1), 0);
    ASSERT_EQ(DLL_setRecordsetInt(rs_, u"Count", i * 10, 0), 0);
    ASSERT_EQ(DLL_setRecordsetBoolean(rs_, u"Flag", i % 2, 0), 0);
  }
  ASSERT_EQ(DLL_commitLastRecordsetRecord(rs_), 0);
  int32_t records = 0;
  EXPECT_EQ(DLL_getRecordsetRecordCount(rs_, &records), 0);
  EXPECT_EQ(records, 3);

  ASSERT_EQ(DLL_getRecordsetFieldInfo(rs_, &name, &type, &size, 0), 0);
  Take(name);
  for (int32_t i = 0; i < 3; ++i) {
    char16_t* text = nullptr;
    int32_t count = -1, flag = -1;
    ASSERT_EQ(DLL_getRecordsetString(rs_, u"Name", &text, i > 0 ? 1 : 0), 0);
    EXPECT_EQ(Take(text), u"row" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
    EXPECT_EQ(DLL_getRecordsetInt(rs_, u"Count", &count, 0), 0);
    EXPECT_EQ(count, i * 10);
    EXPECT_EQ(DLL_getRecordsetBoolean(rs_, u"Flag", &flag, 0), 0);
    EXPECT_EQ(flag, i % 2);
  }
  char16_t* untouched = nullptr;
  EXPECT_EQ(DLL_getRecordsetString(rs_, u"Name", &untouched, 1), VXERR_NoCurrentRecord);
  EXPECT_EQ(untouched, nullptr);
}

}  // namespace
}  // namespace vexa_library_test
