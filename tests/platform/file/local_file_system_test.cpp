#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "platform/file/block_file.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

std::span<const std::byte> Text(const std::string& s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

TEST(LocalFileSystemTest, ReadsWritesGrowsAndCuts) {
  qv_test::TempHome home;
  const std::string path = home.File("data.bin").string();
  FileSystem& fs = LocalFileSystem();
  std::unique_ptr<BlockFile> file;
  ASSERT_TRUE(fs.Open(path, OpenMode::kCreateNew, file).ok());
  ASSERT_TRUE(file->WriteAt(4096, Text("abcd")).ok());
  ASSERT_TRUE(file->Flush().ok());
  uint64_t size = 0;
  ASSERT_TRUE(file->Size(size).ok());
  EXPECT_EQ(size, 4100u);
  std::array<std::byte, 4> out{};
  ASSERT_TRUE(file->ReadAt(4096, out).ok());
  EXPECT_EQ(out[3], std::byte{'d'});
  EXPECT_EQ(file->ReadAt(4098, out).error, SystemError::kHandleEof);
  ASSERT_TRUE(file->SetSize(65536).ok());
  ASSERT_TRUE(file->Size(size).ok());
  EXPECT_EQ(size, 65536u);
  ASSERT_TRUE(file->SetSize(100).ok());
  ASSERT_TRUE(file->Size(size).ok());
  EXPECT_EQ(size, 100u);
  ASSERT_TRUE(fs.FlushFolderOf(path).ok());
}

TEST(LocalFileSystemTest, OneHolderAtATimeEvenInOneProcess) {
  qv_test::TempHome home;
  const std::string path = home.File("db.zdb").string();
  FileSystem& fs = LocalFileSystem();
  std::unique_ptr<BlockFile> first, second;
  ASSERT_TRUE(fs.Open(path, OpenMode::kCreateNew, first).ok());
  ASSERT_TRUE(first->WriteAt(0, Text("keep")).ok());
  EXPECT_EQ(fs.Open(path, OpenMode::kOpenExisting, second).error, SystemError::kSharingViolation);
  EXPECT_EQ(fs.Open(path, OpenMode::kCreateNew, second).error, SystemError::kFileExists);
  // Creating over a file in use must not empty it.
  EXPECT_EQ(fs.Open(path, OpenMode::kCreateAlways, second).error, SystemError::kSharingViolation);
  EXPECT_EQ(fs.Delete(path).error, SystemError::kSharingViolation);
  uint64_t size = 0;
  ASSERT_TRUE(first->Size(size).ok());
  EXPECT_EQ(size, 4u);
  first.reset();
  ASSERT_TRUE(fs.Open(path, OpenMode::kOpenExisting, second).ok());
  second.reset();
  ASSERT_TRUE(fs.Delete(path).ok());
  EXPECT_FALSE(fs.Exists(path));
  EXPECT_EQ(fs.Open(path, OpenMode::kOpenExisting, second).error, SystemError::kFileNotFound);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(LocalFileSystemTest, SharedReadersAndMoves) {
  qv_test::TempHome home;
  const std::string path = home.File("script.sql").string();
  FileSystem& fs = LocalFileSystem();
  std::unique_ptr<BlockFile> writer, reader1, reader2;
  ASSERT_TRUE(fs.Open(path, OpenMode::kOpenAlways, writer).ok());
  ASSERT_TRUE(writer->WriteAt(0, Text("select 1;")).ok());
  writer.reset();
  ASSERT_TRUE(fs.Open(path, OpenMode::kReadShared, reader1).ok());
  ASSERT_TRUE(fs.Open(path, OpenMode::kReadShared, reader2).ok());
  reader1.reset();
  reader2.reset();
  const std::string moved = home.File("moved.sql").string();
  ASSERT_TRUE(fs.Move(path, moved).ok());
  EXPECT_FALSE(fs.Exists(path));
  EXPECT_TRUE(fs.IsDirectory(home.Path().string()));
  EXPECT_FALSE(fs.IsDirectory(moved));
}

}  // namespace
}  // namespace platform
