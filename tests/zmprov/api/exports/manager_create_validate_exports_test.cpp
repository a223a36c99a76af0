#include <gtest/gtest.h>

#include <string>

#include "quorvane/zmprov.h"
#include "tests/support/temp_home.h"
#include "tests/zmprov/api/runtime/validate/flip_page.h"
#include "zmprov/api/runtime/engine_manager.h"

namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(ManagerCreateValidateExportsTest, ADamagedPageFailsTheFullCheck) {
  qv_test::TempHome home;
  const std::string path = home.File("c.zdb").string();
  const std::u16string dbf = Wide("DBF=" + path);
  int32_t code = 1;
  char16_t text[ZM_ERROR_TEXT_CHARS] = u"stale";
  ASSERT_TRUE(zm::runtime::EngineInit());

  ASSERT_EQ(ZMNativeDBMgrCreateDatabase(dbf.c_str(), u"checksum_level=2", &code, text), 1) << code;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text[0], u'\0');
  EXPECT_EQ(ZMNativeDBMgrCreateDatabase(dbf.c_str(), u"checksum_level=2", &code, text), 0);
  EXPECT_NE(code, 0);
  EXPECT_EQ(ZMNativeDBMgrValidateDatabase(dbf.c_str(), 1, &code, text), 1) << code;
  EXPECT_EQ(ZMNativeDBMgrValidateDatabase(dbf.c_str(), 0, &code, text), 1) << code;

  ASSERT_TRUE(qv_test::FlipAPageInUse(path));
  EXPECT_EQ(ZMNativeDBMgrValidateDatabase(dbf.c_str(), 1, &code, text), 0);
  EXPECT_EQ(code, ZM_SQLE_STORAGE_FAILURE);
  EXPECT_EQ(std::u16string(text), u"200006");
  zm::runtime::EngineFini();
}

}  // namespace
