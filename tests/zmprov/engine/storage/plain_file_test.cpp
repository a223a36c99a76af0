#include "zmprov/engine/os/plain_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/support/temp_home.h"

namespace zm {
namespace {

std::span<const std::byte> Text(const std::string& s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

TEST(PlainFileTest, WritesAppendsAndReadsInPieces) {
  qv_test::TempHome home;
  const std::string path = home.File("upload.dat").string();
  {
    auto file = PlainFile::Open(path, true, false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write(Text("hello ")), 6);
  }
  {
    auto file = PlainFile::Open(path, true, true);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write(Text("world")), 5);
  }
  EXPECT_EQ(FileSizeByName(path), 11u);
  auto file = PlainFile::Open(path, false, false);
  ASSERT_NE(file, nullptr);
  std::array<std::byte, 4> piece{};
  std::string read;
  for (int64_t n; (n = file->Read(piece)) > 0;) {
    read.append(reinterpret_cast<const char*>(piece.data()), static_cast<size_t>(n));
  }
  EXPECT_EQ(read, "hello world");
  file->Seek(6);
  EXPECT_EQ(file->Read(piece), 4);
  EXPECT_EQ(static_cast<char>(piece[0]), 'w');
  file.reset();
  const std::string moved = home.File("done.dat").string();
  EXPECT_TRUE(FileMove(path, moved));
  EXPECT_EQ(FileSizeByName(path), 0u);
  EXPECT_TRUE(FileDelete(moved));
  EXPECT_FALSE(FileDelete(moved));
  platform::SystemError error{};
  EXPECT_EQ(PlainFile::Open(moved, false, false, &error), nullptr);
  EXPECT_EQ(error, platform::SystemError::kFileNotFound);
}

}  // namespace
}  // namespace zm
