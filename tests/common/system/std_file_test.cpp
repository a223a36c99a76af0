#include "common/system/std_file.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/text/utf.h"
#include "tests/support/temp_home.h"

namespace {

std::u16string WindowsPath(const std::filesystem::path& path) {
  std::u16string text = platform::Utf8ToUtf16(path.string());
  text[text.rfind(u'/')] = u'\\';
  return text;
}

TEST(StdFileTest, WritesReadsSeeksAndMeasures) {
  qv_test::TempHome home;
  const std::u16string path = WindowsPath(home.File("trace.txt"));
  CStdFile file;
  ASSERT_EQ(file.Open(path.c_str(), u"wb"), CStdFile::kOk);
  EXPECT_EQ(file.Path(), path);
  file.SetAutoFlush(true);
  EXPECT_EQ(file.Write("hello world", 11), 11u);
  EXPECT_EQ(file.GetLength(), 11);
  // Reopening closes the first stream.
  ASSERT_EQ(file.Open(path.c_str(), u"r+b"), CStdFile::kOk);
  ASSERT_EQ(file.Seek(6), CStdFile::kOk);
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);
  EXPECT_STREQ(buffer, "world");
  ASSERT_EQ(file.Seek(CStdFile::kSeekToEnd), CStdFile::kOk);
  EXPECT_EQ(file.Write("!", 1), 1u);
  ASSERT_EQ(file.Seek(0), CStdFile::kOk);
  EXPECT_EQ(file.GetLength(), 12);
  EXPECT_EQ(file.Read(buffer, 5), 5u) << "the length left the position where it was";
  EXPECT_EQ(file.Close(), CStdFile::kOk);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(file.Path().empty());

  struct stat status {};
  ASSERT_EQ(::stat(home.File("trace.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(status.st_size, 12);
}

TEST(StdFileTest, FailuresAreReportedAndClosedFilesDoNothing) {
  qv_test::TempHome home;
  CStdFile file;
  const std::u16string missing = WindowsPath(home.File("missing.txt"));
  EXPECT_EQ(file.Open(missing.c_str(), u"rb"), CStdFile::kFailed);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(file.Path().empty());
  const std::u16string path = WindowsPath(home.File("x.txt"));
  EXPECT_EQ(file.Open(path.c_str(), u"q"), CStdFile::kFailed);
  EXPECT_EQ(file.Open(path.c_str(), u"wz"), CStdFile::kFailed);
  EXPECT_EQ(file.Open(nullptr, u"w"), CStdFile::kFailed);
  char byte = 0;
  EXPECT_EQ(file.Read(&byte, 1), 0u);
  EXPECT_EQ(file.Write(&byte, 1), 0u);
  EXPECT_EQ(file.GetLength(), -1);
  EXPECT_EQ(file.Seek(0), CStdFile::kFailed);
  EXPECT_EQ(file.Close(), CStdFile::kOk);

  ASSERT_EQ(file.Open(path.c_str(), u"a, ccs=UTF-8"), CStdFile::kOk);
  EXPECT_EQ(file.Write("ab", 2), 2u);
  ASSERT_EQ(file.Open(path.c_str(), u"at"), CStdFile::kOk);
  EXPECT_EQ(file.Write("c", 1), 1u);
  EXPECT_EQ(file.GetLength(), 3);
  EXPECT_EQ(file.Seek(-5), CStdFile::kFailed);
}

}  // namespace
