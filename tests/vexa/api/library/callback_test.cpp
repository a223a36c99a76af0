#include <string>
#include <tuple>
#include <vector>

#include "tests/vexa/api/library/library_fixture.h"

namespace vexa_library_test {
namespace {

std::vector<std::tuple<int32_t, int32_t, std::u16string>> heard;

// Leaves a trace line that names the property, when the log's level lets it through.
void OnProperty(int32_t id, int32_t kind, const char16_t* value) {
  heard.emplace_back(id, kind, value);
  const std::string digits = "heard property " + std::to_string(id);
  DLL_vexaLog(std::u16string(digits.begin(), digits.end()).c_str(), 4);
}

std::string Log() {
  char16_t* path = nullptr;
  EXPECT_EQ(DLL_getVexaLogPath(&path), 0);
  return ReadFile(Take(path));
}

constexpr int32_t kPastDays = 302;
constexpr int32_t kTraceLevel = 1302;

TEST_F(LibraryTest, ThePropertyCallbackComesAndGoesWithItsArgument) {
  StartAs(u"App");
  ASSERT_EQ(DLL_setVxlCallbacks(nullptr, &OnProperty, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(DLL_setProperty(kPastDays, u"9"), 0);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], std::make_tuple(kPastDays, int32_t{VXTYPE_Integer}, std::u16string(u"9")));

  // The log's level follows at once, before the application hears of it.
  ASSERT_EQ(DLL_setProperty(kTraceLevel, u"2"), 0);
  EXPECT_NE(Log().find("heard property 302"), std::string::npos);
  EXPECT_EQ(Log().find("heard property 1302"), std::string::npos);

  ASSERT_EQ(DLL_setCallbacks(nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(DLL_setProperty(kPastDays, u"10"), 0);
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_EQ(Property(kPastDays), u"10");

  ASSERT_EQ(DLL_setCallbacks(nullptr, &OnProperty, nullptr, nullptr), 0);
  ASSERT_EQ(DLL_setProperty(kPastDays, u"11"), 0);
  EXPECT_EQ(heard.size(), 3u);
}

}  // namespace
}  // namespace vexa_library_test
