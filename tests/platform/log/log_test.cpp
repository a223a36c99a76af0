/*
 * Checks the debug sink, the message box and the event log through their observable effects:
 * captured standard error, file contents and file mode. The debug tests steer the sink through an
 * environment variable that can change while the process runs. The event log tests have nothing to
 * read back, so returning at all is the result they look for.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/log/debug_output.h"
#include "platform/log/event_log.h"
#include "platform/log/message_box.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Points $QUORVANE_DEBUG at a value for one test.
class DebugSink {
 public:
  // The destructor removes the variable and doesn't restore an earlier value, so two of these must
  // not overlap in one test.
  explicit DebugSink(const char* value) { setenv("QUORVANE_DEBUG", value, 1); }
  ~DebugSink() { unsetenv("QUORVANE_DEBUG"); }
};

TEST(DebugOutputTest, OffUnlessASinkIsNamed) {
  unsetenv("QUORVANE_DEBUG");
  EXPECT_FALSE(DebugOutputEnabled());
  testing::internal::CaptureStderr();
  WriteDebugOutput("nobody reads this");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(DebugOutputTest, FileSinkGetsWholeLinesAndIsPrivate) {
  qv_test::TempHome home;
  const std::filesystem::path path = home.File("debug.txt");
  {
    DebugSink sink(path.c_str());
    EXPECT_TRUE(DebugOutputEnabled());
    WriteDebugOutput("first");
    WriteDebugOutput("second\n");
    WriteDebugOutput("");
  }
  // Text gains a line end only if it lacks one: "first" gets one, "second\n" stays as it is, and
  // the empty string becomes a bare line end.
  EXPECT_EQ(ReadAll(path), "first\nsecond\n\n");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // A new name moves the output; the old file keeps what it had.
  const std::filesystem::path other = home.File("other.txt");
  DebugSink sink(other.c_str());
  WriteDebugOutput("third");
  EXPECT_EQ(ReadAll(other), "third\n");
  EXPECT_EQ(ReadAll(path), "first\nsecond\n\n");
}

TEST(DebugOutputTest, StandardErrorSink) {
  DebugSink sink("stderr");
  testing::internal::CaptureStderr();
  WriteDebugOutput("to the console");
  WriteDebugOutput(u"wide \u00E9");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the console\nwide \xC3\xA9\n");
}

TEST(MessageBoxTest, GoesToStandardError) {
  testing::internal::CaptureStderr();
  ShowMessageBox("Vexa", "index is corrupt");
  ShowMessageBox(u"Vexa", u"\u00E9");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vexa: index is corrupt\nVexa: \xC3\xA9\n");
}

TEST(EventLogTest, AcceptsAnyTextWithoutFormatting) {
  // syslog may be absent; the call must still return, and "%" must not be taken as a format.
  WriteEventLog(EventLogLevel::kError, "Dravik Mobile Server", "100% %s %n done");
  WriteEventLog(EventLogLevel::kInformation, "", "");
  WriteEventLog(EventLogLevel::kWarning, u"Dravik Mobile Server", u"wide");
  SUCCEED();
}

}  // namespace
}  // namespace platform
