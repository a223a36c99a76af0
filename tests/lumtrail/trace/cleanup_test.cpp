#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lumtrail/trace/cleanup/log_cleanup.h"
#include "platform/file/append_file.h"
#include "tests/lumtrail/trace/trace_fixture.h"

namespace lumtrail {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

void MakeFolder(const fs::path& path) {
  fs::create_directories(path);
  Touch(path / "a.bin");
}

std::string Stamp(int day) {
  std::string stamp = "202401" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T000000";
  return stamp;
}

TEST(TraceCleanupTest, KeepsTheNewestFilesOfEachGroupWithTheirFolders) {
  qv_test::TempHome home;
  const fs::path folder = home.File("M");
  fs::create_directories(folder);
  const std::string shared = "H_E_M_";
  const std::string own = "H_E_M_1001_d_";
  for (int day = 1; day <= 8; ++day) {
    Touch(folder / (shared + Stamp(day) + ".txt"));
    MakeFolder(folder / (shared + Stamp(day)));
  }
  // Older than every kept file, without its log file.
  MakeFolder(folder / (shared + "20231231T000000"));
  // Another group: user "1001" sorts below the stamps, but its files are its own.
  Touch(folder / (own + Stamp(1) + ".txt"));
  MakeFolder(folder / (own + Stamp(1)));
  // A file a writer holds stays, with its attachments.
  platform::AppendFile held;
  ASSERT_TRUE(held.Open(folder / (shared + Stamp(1) + ".txt")));
  // Other modules' files are not this prefix's.
  Touch(folder / ("H_E_N_" + Stamp(1) + ".txt"));

  CleanModuleFolder(folder, u"h_e_m_", 5);

  for (int day = 1; day <= 8; ++day) {
    const bool kept = day >= 4 || day == 1;
    EXPECT_EQ(fs::exists(folder / (shared + Stamp(day) + ".txt")), kept) << day;
  }
  EXPECT_TRUE(fs::exists(folder / (shared + Stamp(1))));
  EXPECT_FALSE(fs::exists(folder / (shared + Stamp(2))));
  EXPECT_FALSE(fs::exists(folder / (shared + Stamp(3))));
  EXPECT_TRUE(fs::exists(folder / (shared + Stamp(4))));
  EXPECT_FALSE(fs::exists(folder / (shared + "20231231T000000")));
  EXPECT_TRUE(fs::exists(folder / (own + Stamp(1) + ".txt")));
  EXPECT_TRUE(fs::exists(folder / (own + Stamp(1)) / "a.bin"));
  EXPECT_TRUE(fs::exists(folder / ("H_E_N_" + Stamp(1) + ".txt")));
}

TEST(TraceCleanupTest, FolderTreesAreDeletedWithoutFollowingLinks) {
  qv_test::TempHome home;
  const fs::path outside = home.File("outside");
  MakeFolder(outside);
  const fs::path tree = home.File("tree");
  MakeFolder(tree / "sub" / "deeper");
  fs::create_directory_symlink(outside, tree / "sub" / "link");
  DeleteFolderTree(tree);
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_TRUE(fs::exists(outside / "a.bin"));
  DeleteFolderTree(home.File(".."));  // a name ending in ".." is never deleted
  EXPECT_TRUE(fs::exists(home.Path()));
}

TEST(TraceCleanupTest, FileStamps) {
  EXPECT_TRUE(IsFileStamp(u"20240101T235959"));
  EXPECT_FALSE(IsFileStamp(u"20240101X235959"));
  EXPECT_FALSE(IsFileStamp(u"2024010T235959"));
  EXPECT_FALSE(IsFileStamp(u"1001_d_20240101"));
}

// Through the manager: only configured modules are cleaned, each with its own Count.
TEST(TraceCleanupThreadTest, APassCleansConfiguredModulesOnly) {
  lt_trace_test::TraceEnvironment env;
  env.SetProperty(u"Kept", u"Count", u"2");
  CTraceManager& manager = env.Start();
  const std::string host = platform::Utf16ToUtf8(manager.ComputerName());
  const std::string exe = platform::Utf16ToUtf8(manager.ExecutableBaseName());
  for (const std::string module : {"Kept", "Unknown"}) {
    fs::create_directories(env.Logs() / module);
    std::string prefix = host;
    prefix += "_" + exe;
    prefix += "_" + module;
    prefix += "_";
    for (int day = 1; day <= 4; ++day) Touch(env.Logs() / module / (prefix + Stamp(day) + ".txt"));
  }
  manager.CleanUpLogs();
  EXPECT_EQ(lt_trace_test::FilesIn(env.Logs() / "Kept").size(), 2u);
  EXPECT_EQ(lt_trace_test::FilesIn(env.Logs() / "Unknown").size(), 4u);
}

}  // namespace
}  // namespace lumtrail
