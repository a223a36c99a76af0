#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/temp_home.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/stream/kr_stream.h"
#include "vexa/core/stream/stream_wrapper.h"
#include "vexa/core/text/native_path.h"

namespace vo {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(Stream, SwappedWritesAreBigEndianAndLeaveTheValue) {
  KrMemoryFile stream;
  CvoStreamWrapper wrapper(&stream);
  uint32_t one = 1;
  ASSERT_EQ(wrapper.WriteSwapped(&one, sizeof(one)), 0);
  EXPECT_EQ(one, 1u);
  uint8_t header[18] = {0, 0, 0, 0x12, 0x34};
  ASSERT_EQ(wrapper.WriteRequestHeader(header), 0);
  EXPECT_EQ(stream.content()[4 + 3], 0x34);
  EXPECT_EQ(stream.content()[4 + 4], 0x12);
  uint32_t back = 0;
  ASSERT_EQ(stream.Seek(0), 0);
  ASSERT_EQ(wrapper.ReadSwapped(&back, sizeof(back)), 0);
  EXPECT_EQ(back, 1u);
}

TEST(Stream, MemoryStreamReadsSeeksAndOpens) {
  KrMemoryFile stream;
  const Bytes ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  stream.Write(ten.data(), 10);
  uint8_t buffer[6];
  EXPECT_EQ(stream.Read(buffer, 6), 6);
  EXPECT_EQ(stream.Read(buffer, 6), 4);
  EXPECT_EQ(buffer[3], 9);
  EXPECT_EQ(stream.Read(buffer, 6), 0);
  EXPECT_EQ(stream.Read(nullptr, 6), 10);
  EXPECT_EQ(stream.Seek(10), -1);
  EXPECT_EQ(stream.Seek(9), 0);
  stream.Open(u"", "w+b");
  EXPECT_EQ(stream.GetSize(), 10);
  stream.Open(u"", "wb");
  EXPECT_EQ(stream.GetSize(), 0);
}

TEST(Stream, WideReadsRespectCapacityAndShortReadsReport) {
  KrMemoryFile stream(Bytes{'a', 0, 'b', 0, 'c', 0, 'd', 0});
  CvoStreamWrapper wrapper(&stream);
  char16_t text[5] = {u'x', u'x', u'x', u'x', u'x'};
  EXPECT_EQ(wrapper.ReadWString(text, 5, 4), kErrMemory);
  ASSERT_EQ(wrapper.ReadWString(text, 4, 4), 0);
  EXPECT_EQ(text[4], u'x');
  stream.Seek(0);
  ASSERT_EQ(wrapper.ReadWString(text, 4, 5), 0);
  EXPECT_EQ(text[4], 0);
  ClearLastError();
  uint8_t byte = 0;
  EXPECT_EQ(wrapper.ReadBytes(&byte, 1), kErrStreamRead);
  EXPECT_EQ(LastErrorCode(), kErrStreamRead);
  // A cancelled transport is passed through without a new error.
  ClearLastError();
  ReportError(kErrConnectionCancelled, u"transport", 1);
  EXPECT_EQ(wrapper.ReadBytes(&byte, 1), kErrConnectionCancelled);
  EXPECT_EQ(GetThreadErrorState().Source(), u"transport 1.");
  // An announced length that the stream does not hold costs no memory up front.
  std::vector<uint8_t> value;
  stream.Seek(0);
  ClearLastError();
  EXPECT_EQ(wrapper.ReadArray(value, 0x7FFFFFFF, 6), kErrStreamRead);
  EXPECT_LT(value.capacity(), 1u << 20);
}

TEST(Stream, ByteAndWideReadsTakeWhatArrivesAndWideWritesHaveNoTerminator) {
  KrMemoryFile stream;
  ASSERT_EQ(stream.WriteWideString(u"h\u00e9"), 4);
  EXPECT_EQ(stream.content(), (Bytes{0x68, 0x00, 0xE9, 0x00}));
  const uint8_t odd = 0x41;
  ASSERT_EQ(stream.Write(&odd, 1), 1);

  ASSERT_EQ(stream.Seek(0), 0);
  std::u16string text = u"old";
  EXPECT_EQ(stream.ReadWideString(1, text), 2);
  EXPECT_EQ(text, u"h");
  // Announcing far more than the stream holds reads what is there: a character and an odd byte.
  EXPECT_EQ(stream.ReadWideString(1 << 30, text), 3);
  EXPECT_EQ(text, std::u16string(u"\u00e9A"));
  EXPECT_EQ(stream.ReadWideString(-7, text), -7);
  EXPECT_TRUE(text.empty());

  ASSERT_EQ(stream.Seek(1), 0);
  Bytes bytes = {9, 9};
  EXPECT_EQ(stream.ReadByteArray(3, bytes), 3);
  EXPECT_EQ(bytes, (Bytes{0x00, 0xE9, 0x00}));
  EXPECT_EQ(stream.ReadByteArray(0x7FFFFFFF, bytes), 1);
  EXPECT_EQ(bytes, Bytes{0x41});
  EXPECT_EQ(stream.ReadByteArray(-1, bytes), -1);
  EXPECT_TRUE(bytes.empty());
}

TEST(Stream, SaveToFileHandsTheContentOver) {
  qv_test::TempHome home;
  const std::u16string folder = WidePath(home.Path().string());
  std::u16string name;
  {
    KrMemoryFile stream;
    stream.Write("abc", 3);
    name = stream.SaveToFile(folder);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.substr(0, folder.size() + 8), folder + u"\\memfile");
    EXPECT_EQ(stream.GetSize(), 0);
    // A second stream never takes the same name.
    KrMemoryFile other;
    other.Write("de", 2);
    EXPECT_NE(other.SaveToFile(folder), name);
  }
  EXPECT_EQ(std::filesystem::file_size(NativePath(name)), 3u);
  KrMemoryFile kept;
  kept.Write("xyz", 3);
  EXPECT_EQ(kept.SaveToFile(u"/dev/null/folder"), u"");
  EXPECT_EQ(kept.GetSize(), 3);
}

std::filesystem::perms PermissionsOf(const std::u16string& name) {
  return std::filesystem::status(NativePath(name)).permissions() & std::filesystem::perms::all;
}

TEST(Stream, FilesOpenByRunTimeModeAndAreMadePrivate) {
  qv_test::TempHome home;
  const std::u16string name = WidePath(home.File("data.bin").string());
  const auto private_mode =
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  KrFile file;
  EXPECT_EQ(file.Open(name, "rb"), KrFile::kOpenFailed);
  EXPECT_EQ(file.last_open_errno(), ENOENT);
  ASSERT_EQ(file.Open(name, "wb"), 0);
  EXPECT_EQ(PermissionsOf(name), private_mode);
  EXPECT_EQ(file.Write("abc", 3), 3);
  ASSERT_EQ(file.Open(name, "a+b"), 0);
  EXPECT_EQ(file.Write("d", 1), 1);
  ASSERT_EQ(file.Close(), 0);
  // "x" never takes over a file that is there, nor touches it.
  for (const char* exclusive : {"wbx", "w+x"}) {
    SCOPED_TRACE(exclusive);
    EXPECT_EQ(file.Open(name, exclusive), KrFile::kOpenFailed);
    EXPECT_EQ(file.last_open_errno(), EEXIST);
  }
  for (const char* refused : {"", "q", "rbx", "w, ccs=UTF-7"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(file.Open(name, refused), KrFile::kOpenFailed);
    EXPECT_EQ(file.last_open_errno(), EINVAL);
  }
  ASSERT_EQ(file.Open(name, "rb"), 0);
  EXPECT_EQ(file.GetSize(), 4);
  const std::u16string fresh = WidePath(home.File("fresh.bin").string());
  ASSERT_EQ(file.Open(fresh, "wbx"), 0);
  EXPECT_EQ(PermissionsOf(fresh), private_mode);
}

}  // namespace
}  // namespace vo
