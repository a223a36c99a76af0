#include <gtest/gtest.h>

#include "lumtrail/trace/config/trace_config_loader.h"
#include "lumtrail/trace/config/trace_paths.h"
#include "platform/home.h"
#include "tests/support/temp_home.h"

namespace lumtrail {
namespace {

using Row = CTraceConfigLoader::Row;

SettingsMap Load(const std::vector<Row>& rows, std::u16string* folder = nullptr) {
  SettingsMap map;
  CTraceConfigLoader loader(map);
  loader.LoadRows(rows, u"\\default");
  if (folder != nullptr) *folder = loader.FolderText();
  return map;
}

TEST(TraceConfigTest, ModulesStartFromDefaultAndApplyTheirRows) {
  std::u16string folder;
  const SettingsMap map = Load(
      {
          {u"Default", u"Level", u"Warn"},
          {u"Default", u"Size", u"7"},
          {u"Default", u"CodeLocation", u"y"},
          {u"Dir", u"Dir", u"\\logs"},
          {u"M", u"Level", u"Debug"},
          {u"N", u"Level", u"Loud"},
          {u"N", u"Size", u"abc"},
          {u"N", u"OutputToFile", u"yes"},
          {u"N", u"UserName", u"Ann"},
          {u"N", u"Flush", u"12s"},
          {u"N", u"Count", u""},
      },
      &folder);
  EXPECT_EQ(folder, u"\\logs");
  ASSERT_EQ(map.size(), 3u);
  const CTraceSettings& m = *map.at(u"m");  // names ignore case
  EXPECT_EQ(m.level, kLevelDebug);
  EXPECT_EQ(m.size, 7u);
  EXPECT_TRUE(m.code_location);
  EXPECT_EQ(m.count, CTraceSettings::kDefaultCount);
  const CTraceSettings& n = *map.at(u"N");
  EXPECT_EQ(n.level, kLevelWarn);  // an unknown name takes Default's level
  EXPECT_EQ(n.size, 0u);
  EXPECT_FALSE(n.output_to_file);
  EXPECT_EQ(n.user_name, u"Ann");
  EXPECT_EQ(n.flush, 12u);
  EXPECT_EQ(n.count, CTraceSettings::kDefaultCount);  // an empty value is ignored
}

TEST(TraceConfigTest, WithoutDefaultEveryModuleStartsFromBuiltIns) {
  const SettingsMap map = Load({{u"M", u"Size", u"9"}});
  const CTraceSettings& fallback = *map.at(u"Default");
  EXPECT_EQ(fallback.level, kLevelError);
  EXPECT_EQ(fallback.size, CTraceSettings::kDefaultSizeMegabytes);
  EXPECT_EQ(fallback.flush, CTraceSettings::kDefaultFlushSeconds);
  EXPECT_TRUE(fallback.output_to_file);
  EXPECT_EQ(map.at(u"M")->size, 9u);
  EXPECT_EQ(map.at(u"M")->level, kLevelError);
  EXPECT_EQ(Load({}).size(), 1u);
}

TEST(TraceConfigTest, LevelsAndFlags) {
  EXPECT_EQ(CTraceConfigLoader::ParseLevel(u"dEbUg", 1), kLevelDebug);
  EXPECT_EQ(CTraceConfigLoader::ParseLevel(u"Disable", 1), kLevelDisable);
  EXPECT_EQ(CTraceConfigLoader::ParseLevel(u"info ", 2), 2);
  EXPECT_TRUE(CTraceConfigLoader::ParseFlag(u"Y"));
  EXPECT_TRUE(CTraceConfigLoader::ParseFlag(u"y"));
  EXPECT_FALSE(CTraceConfigLoader::ParseFlag(u"yes"));
  EXPECT_EQ(CTraceConfigLoader::ParseNumber(u"42MB"), 42u);
  EXPECT_EQ(CTraceConfigLoader::ParseNumber(u"99999999999"), UINT32_MAX);
}

TEST(TraceConfigTest, FolderTextsPlacedUnderTheProgramLocationOrTakenAsTheyStand) {
  qv_test::TempHome home;
  // The resolved folder is made, so the program's location lies in the test's own folder.
  const std::u16string base = home.Path().u16string();
  struct Case {
    std::u16string folder;
    std::u16string resolved;
  };
  const Case cases[] = {
      {u"\\logs", base + u"\\logs"},
      {u"\\\\server\\share", u"\\\\server\\share"},
      {u"C:\\logs", u"C:\\logs"},
      {u"", u"\\default"},
  };
  for (const Case& c : cases) {
    SettingsMap map;
    CTraceConfigLoader loader(map);
    loader.LoadRows({{u"Dir", u"Dir", c.folder}}, u"\\default");
    EXPECT_EQ(loader.ResolveTraceFolder(base, u"\\default"), c.resolved)
        << "case " << c.resolved.size();
  }
}

TEST(TraceConfigTest, NativePathsStayBelowTheirRoot) {
  qv_test::TempHome home;
  const std::filesystem::path state = platform::HomeFolderPath(platform::HomeFolder::kState);
  EXPECT_EQ(NativeTracePath(u"/opt/q\\logs\\..\\x"), std::filesystem::path("/opt/q/x"));
  EXPECT_EQ(NativeTracePath(u"\\..\\VantorServer\\Logs"), state / "VantorServer" / "Logs");
  EXPECT_EQ(NativeTracePath(u"C:\\a\\.\\b"), state / "a" / "b");
  EXPECT_EQ(NativeTracePath(u"/../../etc"), std::filesystem::path("/etc"));
}

}  // namespace
}  // namespace lumtrail
