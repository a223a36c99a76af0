#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/home.h"
#include "tests/support/temp_home.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/log/client_log.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/text/native_path.h"

namespace vo {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

struct ClientLogTest : testing::Test {
  qv_test::TempHome home;
  std::filesystem::path file;

  void SetUp() override {
    ASSERT_TRUE(StartClientLog(1, 4, u"My App"));
    file = NativePath(GetDataFolder()) + "/My_App_vexaLog.txt";
  }
  void TearDown() override { CvexaLog::Stop(); }
};

TEST_F(ClientLogTest, LinesCarryTimeThreadAndTextAndLevelsFilter) {
  const std::string start = ReadAll(file);
  EXPECT_NE(start.find(", T1, Starting Log. Platform Linux. Current time: "), std::string::npos);
  EXPECT_NE(start.find("maps to short thread id T1\r\n"), std::string::npos);
  EXPECT_NE(start.find(", T1, VexaLog Logging Level: 4\r\n"), std::string::npos);
  EXPECT_NE(start.find(", T1, AppId: My App\r\n"), std::string::npos);
  EXPECT_NE(start.find(", T1, Kvo Version Number: 3,0,13,8778\r\n"), std::string::npos);

  CvexaLog* log = CvexaLog::Get();
  EXPECT_TRUE(log->Write(u"dropped", 5));
  EXPECT_FALSE(log->Write(u"", 1));
  EXPECT_TRUE(log->Write(u"kept", 4));
  EXPECT_TRUE(log->WriteError(3919, -3, u"", 1));
  EXPECT_TRUE(log->WriteError(1600, 0, u"out of memory", 1));
  const std::string text = ReadAll(file).substr(start.size());
  EXPECT_TRUE(std::regex_match(text, std::regex("\\d\\dT\\d{6}, T1, kept\r\n"
                                                "\\d\\dT\\d{6}, T1, 3919, -3\r\n"
                                                "\\d\\dT\\d{6}, T1, 1600, 0 out of memory\r\n")))
      << text;
  // A second start only changes level and size.
  EXPECT_TRUE(StartClientLog(1, 5, u"other"));
  EXPECT_EQ(log->level(), 5);
}

TEST_F(ClientLogTest, OversizedFileMovesToBackupBeforeTheNextLine) {
  CvexaLog* log = CvexaLog::Get();
  std::filesystem::path backup = file;
  backup += ".bak";
  for (int round = 0; round < 2; ++round) {
    while (std::filesystem::file_size(file) <= 1024) log->Write(std::u16string(40, u'x'), 1);
    const std::string before = ReadAll(file);
    ASSERT_TRUE(log->Write(u"first of the new file", 1));
    EXPECT_EQ(ReadAll(backup), before);
    const std::string now = ReadAll(file);
    EXPECT_NE(now.find("first of the new file"), std::string::npos);
    EXPECT_LT(now.size(), 60u);
  }
}

TEST_F(ClientLogTest, ThreadsGetShortIdsAnnouncedOnce) {
  CvexaLog* log = CvexaLog::Get();
  // The second thread stays alive until the third has written, so no id is reused.
  std::latch second_wrote(1);
  std::latch third_done(1);
  std::thread second([&] {
    log->Write(u"from the second thread", 1);
    second_wrote.count_down();
    third_done.wait();
  });
  second_wrote.wait();
  std::thread third([&] {
    log->Write(u"third a", 1);
    log->Write(u"third b", 1);
  });
  third.join();
  third_done.count_down();
  second.join();
  log->Write(u"from the first thread", 1);
  const std::string text = ReadAll(file);
  EXPECT_NE(text.find(", T2, from the second thread"), std::string::npos);
  EXPECT_NE(text.find(", T1, from the first thread"), std::string::npos);
  EXPECT_NE(text.find(", T3, third b"), std::string::npos);
  for (const char* id : {"T1\r\n", "T2\r\n", "T3\r\n"}) {
    const std::string mapping = std::string("maps to short thread id ") + id;
    const size_t first = text.find(mapping);
    ASSERT_NE(first, std::string::npos) << id;
    EXPECT_EQ(text.find(mapping, first + 1), std::string::npos) << id;
  }
}

TEST_F(ClientLogTest, ConcurrentWritersLoseNoLine) {
  CvexaLog* log = CvexaLog::Get();
  log->SetSizeLimitKB(10000);
  std::vector<std::thread> writers;
  writers.reserve(4);
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([log, t] {
      for (int i = 0; i < 50; ++i) log->Write(u"writer line", 1);
      if (t == 0) log->SetLevel(4);
    });
  }
  for (std::thread& w : writers) w.join();
  const std::string text = ReadAll(file);
  size_t lines = 0;
  for (size_t at = text.find("writer line\r\n"); at != std::string::npos;
       at = text.find("writer line\r\n", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 200u);
}

TEST_F(ClientLogTest, StoreLinesCarryTheirCategory) {
  EXPECT_TRUE(VexaDbLog(16, u"open failed: %s\n", u"vo_messaging.db"));
  EXPECT_TRUE(VexaDbLog(32768, u"trace %ld", int32_t{7}));
  const std::string text = ReadAll(file);
  EXPECT_NE(text.find(", T1,         10| open failed: vo_messaging.db\r\n"), std::string::npos);
  EXPECT_NE(text.find(", T1,       8000| trace 7\r\n"), std::string::npos);
  CvexaLog::Get()->SetLevel(1);
  const size_t size = ReadAll(file).size();
  EXPECT_TRUE(VexaDbLog(32768, u"dropped"));
  EXPECT_EQ(ReadAll(file).size(), size);
}

// Another program removes, replaces, cuts or moves the log between two lines: the next line
// goes into the file of the log's name, and no line is lost.
TEST(ClientLogFile, TheNextLineGoesToTheFileOfTheLogsName) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const fs::path& file, const fs::path& aside)> act;
    const char* expected;  // the file of the log's name afterwards
  };
  const char* const kLine = "\\d\\dT\\d{6}, T1, line after\r\n";
  const Case cases[] = {
      {"removed", [](const fs::path& file, const fs::path&) { fs::remove(file); }, kLine},
      {"replaced",
       [](const fs::path& file, const fs::path& aside) {
         std::ofstream(aside, std::ios::binary) << "other\r\n";
         fs::rename(aside, file);
       },
       "other\r\n\\d\\dT\\d{6}, T1, line after\r\n"},
      {"cut", [](const fs::path& file, const fs::path&) { fs::resize_file(file, 0); }, kLine},
      {"moved", [](const fs::path& file, const fs::path& aside) { fs::rename(file, aside); },
       kLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv_test::TempHome home;
    ASSERT_TRUE(StartClientLog(1000, 4, u"App"));
    const fs::path file = NativePath(GetDataFolder()) + "/App_vexaLog.txt";
    const fs::path aside = home.File("aside.txt");
    CvexaLog* log = CvexaLog::Get();
    ASSERT_TRUE(log->Write(u"line before", 1));
    const std::string before = ReadAll(file);
    c.act(file, aside);
    ASSERT_TRUE(log->Write(u"line after", 1));
    CvexaLog::Stop();
    const std::string text = ReadAll(file);
    EXPECT_TRUE(std::regex_match(text, std::regex(c.expected))) << text;
    if (std::string(c.name) == "moved") {
      EXPECT_EQ(ReadAll(aside), before);
    }
  }
}

TEST(ClientLogStart, UnwritableFolderReports5632) {
  qv_test::TempHome home;
  // Below a file, so that no one, root included, can make the folder.
  SetCoreFolders(u"/dev/null/folder", u"/dev/null/temp");
  ClearLastError();
  EXPECT_FALSE(StartClientLog(500, 5, u""));
  EXPECT_EQ(LastErrorCode(), kErrLogOpen);
  EXPECT_FALSE(CvexaLog::Get()->Write(u"lost", 1));
  EXPECT_EQ(CvexaLog::Get()->path(), u"/dev/null/folder\\vexaLog.txt");
  CvexaLog::Stop();
  ResetCoreFolders();
}

}  // namespace
}  // namespace vo
