#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file/folder.h"
#include "platform/file/free_space.h"
#include "platform/file/path_change.h"
#include "platform/file/path_status.h"
#include "platform/file/whole_file.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBack(const fs::path& path) { return ReadWholeFile(path).value_or("<missing>"); }

TEST(PathStatusTest, TellsFilesFoldersAndLinksApart) {
  qv_test::TempHome home;
  const fs::path file = home.File("a.txt");
  const fs::path folder = home.File("sub");
  const fs::path file_link = home.File("a.lnk");
  const fs::path folder_link = home.File("sub.lnk");
  const fs::path dangling = home.File("gone.lnk");
  WriteFile(file, "12345");
  fs::create_directory(folder);
  fs::create_symlink(file, file_link);
  fs::create_directory_symlink(folder, folder_link);
  fs::create_symlink(home.File("gone"), dangling);
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(30);
  fs::last_write_time(file, stamp);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);

  const PathStatus status = StatusOf(file);
  EXPECT_EQ(status.kind, PathKind::kFile);
  EXPECT_EQ(status.size, 5u);
  EXPECT_EQ(status.permissions, fs::perms::owner_read | fs::perms::group_read);
  const auto age = std::chrono::system_clock::now() - status.modified;
  EXPECT_GT(age, std::chrono::hours(29));
  EXPECT_LT(age, std::chrono::hours(31));

  struct Case {
    fs::path path;
    PathKind followed;
    PathKind itself;
  };
  const Case cases[] = {
      {file, PathKind::kFile, PathKind::kFile},
      {folder, PathKind::kFolder, PathKind::kFolder},
      {file_link, PathKind::kFile, PathKind::kLink},
      {folder_link, PathKind::kFolder, PathKind::kLink},
      {dangling, PathKind::kMissing, PathKind::kLink},
      {home.File("none"), PathKind::kMissing, PathKind::kMissing},
      {file / "below", PathKind::kMissing, PathKind::kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(StatusOf(c.path).kind, c.followed);
    EXPECT_EQ(LinkStatusOf(c.path).kind, c.itself);
    EXPECT_EQ(PathExists(c.path), c.followed != PathKind::kMissing);
    EXPECT_EQ(IsFolder(c.path), c.followed == PathKind::kFolder);
  }
}

TEST(PathStatusTest, SameFileFollowsLinksAndDotsButNotCase) {
  qv_test::TempHome home;
  WriteFile(home.File("db.zdb"), "x");
  WriteFile(home.File("DB.zdb"), "y");
  fs::create_symlink(home.File("db.zdb"), home.File("link.zdb"));
  EXPECT_TRUE(SameFile(home.File("db.zdb"), home.File("link.zdb")));
  EXPECT_TRUE(SameFile(home.File("db.zdb"), home.Path() / "." / "db.zdb"));
  EXPECT_FALSE(SameFile(home.File("db.zdb"), home.File("DB.zdb")));
  EXPECT_FALSE(SameFile(home.File("db.zdb"), home.File("none.zdb")));
  EXPECT_FALSE(SameFile(home.File("none.zdb"), home.File("none.zdb")));
}

// A removal takes exactly the one name it is given: never what a link leads to, never a
// folder's entries.
TEST(PathChangeTest, RemoveTakesOneNameOnly) {
  qv_test::TempHome home;
  const fs::path kept = home.File("kept.txt");
  WriteFile(kept, "field data");
  fs::create_symlink(kept, home.File("link"));
  fs::create_directory(home.File("full"));
  WriteFile(home.File("full") / "inside.txt", "more");
  fs::create_directory(home.File("empty"));
  fs::create_directory_symlink(home.File("full"), home.File("full.lnk"));

  EXPECT_EQ(RemovePath(home.File("link")), SystemError::kSuccess);
  EXPECT_EQ(RemovePath(home.File("full.lnk")), SystemError::kSuccess);
  EXPECT_EQ(RemovePath(home.File("full")), SystemError::kDirNotEmpty);
  EXPECT_EQ(RemovePath(home.File("empty")), SystemError::kSuccess);
  EXPECT_EQ(RemovePath(home.File("none")), SystemError::kFileNotFound);
  EXPECT_EQ(ReadBack(kept), "field data");
  EXPECT_EQ(ReadBack(home.File("full") / "inside.txt"), "more");
  EXPECT_FALSE(fs::exists(fs::symlink_status(home.File("link"))));
  EXPECT_FALSE(fs::exists(home.File("empty")));

  EXPECT_EQ(RemovePath(kept), SystemError::kSuccess);
  EXPECT_FALSE(fs::exists(kept));
}

TEST(PathChangeTest, RenameReplacesTheTargetOrChangesNothing) {
  qv_test::TempHome home;
  WriteFile(home.File("new"), "new");
  WriteFile(home.File("old"), "old");
  ASSERT_EQ(RenamePath(home.File("new"), home.File("old")), SystemError::kSuccess);
  EXPECT_EQ(ReadBack(home.File("old")), "new");
  EXPECT_FALSE(fs::exists(home.File("new")));

  EXPECT_EQ(RenamePath(home.File("none"), home.File("old")), SystemError::kFileNotFound);
  EXPECT_EQ(ReadBack(home.File("old")), "new");
  fs::create_directory(home.File("folder"));
  WriteFile(home.File("folder") / "entry", "e");
  EXPECT_NE(RenamePath(home.File("old"), home.File("folder")), SystemError::kSuccess);
  EXPECT_EQ(ReadBack(home.File("old")), "new");
  EXPECT_EQ(ReadBack(home.File("folder") / "entry"), "e");
}

TEST(PathChangeTest, SetsPermissionBits) {
  qv_test::TempHome home;
  WriteFile(home.File("log.txt"), "");
  fs::permissions(home.File("log.txt"), fs::perms::all);
  const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(SetPathPermissions(home.File("log.txt"), owner), SystemError::kSuccess);
  EXPECT_EQ(fs::status(home.File("log.txt")).permissions(), owner);
  EXPECT_EQ(SetPathPermissions(home.File("none"), owner), SystemError::kFileNotFound);
}

TEST(FolderTest, ListsNamesWithoutDots) {
  qv_test::TempHome home;
  const fs::path folder = home.File("list");
  fs::create_directory(folder);
  WriteFile(folder / "b.txt", "");
  WriteFile(folder / "A.TXT", "");
  fs::create_directory(folder / "sub");
  fs::create_symlink(home.File("gone"), folder / "dangling");
  std::vector<std::string> names;
  ASSERT_EQ(ListFolder(folder, &names), SystemError::kSuccess);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "b.txt", "dangling", "sub"}));

  names.clear();
  EXPECT_EQ(ListFolder(home.File("none"), &names), SystemError::kFileNotFound);
  EXPECT_NE(ListFolder(folder / "b.txt", &names), SystemError::kSuccess);
  EXPECT_TRUE(names.empty());
}

TEST(FolderTest, CreatesOnePrivateFolder) {
  qv_test::TempHome home;
  const fs::path folder = home.File("attachments");
  ASSERT_EQ(CreatePrivateFolder(folder), SystemError::kSuccess);
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  WriteFile(folder / "keep", "k");
  EXPECT_EQ(CreatePrivateFolder(folder), SystemError::kAlreadyExists);
  EXPECT_EQ(ReadBack(folder / "keep"), "k");
  WriteFile(home.File("plain"), "p");
  EXPECT_EQ(CreatePrivateFolder(home.File("plain")), SystemError::kAlreadyExists);
  EXPECT_EQ(ReadBack(home.File("plain")), "p");
  EXPECT_NE(CreatePrivateFolder(home.File("no") / "parent"), SystemError::kSuccess);
  EXPECT_FALSE(fs::exists(home.File("no")));
}

TEST(FreeSpaceTest, ReportsTheVolumeOfAPath) {
  qv_test::TempHome home;
  FreeSpace space;
  ASSERT_EQ(FreeSpaceOf(home.Path(), &space), SystemError::kSuccess);
  const fs::space_info expected = fs::space(home.Path());
  EXPECT_EQ(space.capacity, expected.capacity);
  EXPECT_GE(space.capacity, space.free);
  EXPECT_GE(space.free, space.available);
  EXPECT_EQ(FreeSpaceOf(home.File("none"), &space), SystemError::kFileNotFound);
}

TEST(WholeFileTest, ReadsEveryByteOrNothing) {
  qv_test::TempHome home;
  const std::string bytes("a\0b\r\nc", 6);
  WriteFile(home.File("f"), bytes);
  EXPECT_EQ(ReadWholeFile(home.File("f")), bytes);
  WriteFile(home.File("empty"), "");
  EXPECT_EQ(ReadWholeFile(home.File("empty")), std::string());
  EXPECT_EQ(ReadWholeFile(home.File("none")), std::nullopt);
}

}  // namespace
}  // namespace platform
