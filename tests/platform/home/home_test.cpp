#include "platform/home.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace platform {
namespace {

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 0777;
}

// Restores one environment variable when the test ends.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name); old != nullptr) {
      old_ = old;
      had_old_ = true;
    }
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  ~ScopedVariable() {
    if (had_old_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_old_ = false;
};

TEST(HomeFolderTest, QuorvaneHomeHoldsEveryFolder) {
  qv_test::TempHome home;
  EXPECT_EQ(HomeFolderPath(HomeFolder::kConfig), home.Path() / "config");
  EXPECT_EQ(HomeFolderPath(HomeFolder::kData), home.Path() / "data");
  EXPECT_EQ(HomeFolderPath(HomeFolder::kState), home.Path() / "state");
  EXPECT_EQ(HomeFolderPath(HomeFolder::kTemp), home.Path() / "temp");
}

TEST(HomeFolderTest, WithoutQuorvaneHomeUsesXdgFoldersAndTheirFallbacks) {
  qv_test::TempHome home;
  ScopedVariable no_home("QUORVANE_HOME", "");
  ScopedVariable user_home("HOME", home.Path().c_str());
  const std::string data = (home.Path() / "xdg-data").string();
  ScopedVariable xdg_data("XDG_DATA_HOME", data.c_str());
  ScopedVariable xdg_config("XDG_CONFIG_HOME", "relative/ignored");
  ScopedVariable xdg_state("XDG_STATE_HOME", nullptr);
  ScopedVariable xdg_cache("XDG_CACHE_HOME", nullptr);

  EXPECT_EQ(HomeFolderPath(HomeFolder::kData), home.Path() / "xdg-data/quorvane");
  EXPECT_EQ(HomeFolderPath(HomeFolder::kConfig), home.Path() / ".config/quorvane");
  EXPECT_EQ(HomeFolderPath(HomeFolder::kState), home.Path() / ".local/state/quorvane");
  EXPECT_EQ(HomeFolderPath(HomeFolder::kTemp), home.Path() / ".cache/quorvane/temp");
}

TEST(HomeFolderTest, EnsureCreatesPrivateFoldersAndKeepsExistingOnes) {
  qv_test::TempHome home;
  std::filesystem::path path;
  ASSERT_EQ(EnsureHomeFolder(HomeFolder::kConfig, &path), SystemError::kSuccess);
  EXPECT_EQ(path, home.Path() / "config");
  EXPECT_EQ(ModeOf(path), 0700u);

  const std::filesystem::path deep = home.Path() / "a/b/c/";
  ASSERT_EQ(CreatePrivateFolders(deep), SystemError::kSuccess);
  EXPECT_EQ(ModeOf(home.Path() / "a"), 0700u);
  EXPECT_EQ(ModeOf(home.Path() / "a/b/c"), 0700u);

  std::filesystem::permissions(home.Path() / "a", std::filesystem::perms::owner_all |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::group_exec);
  ASSERT_EQ(CreatePrivateFolders(home.Path() / "a/b/d"), SystemError::kSuccess);
  EXPECT_EQ(ModeOf(home.Path() / "a"), 0750u);
}

TEST(HomeFolderTest, AFileInTheWayIsReported) {
  qv_test::TempHome home;
  {
    std::FILE* file = std::fopen(home.File("plain").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  EXPECT_EQ(CreatePrivateFolders(home.Path() / "plain/below"), SystemError::kPathNotFound);
  EXPECT_EQ(CreatePrivateFolders(home.Path() / "plain"), SystemError::kAlreadyExists);
  EXPECT_EQ(CreatePrivateFolders(""), SystemError::kPathNotFound);
}

}  // namespace
}  // namespace platform
