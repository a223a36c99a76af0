/*
 * Runs the exported C functions through one long scenario on one thread, with a short second
 * thread to show what is kept per thread. The module properties go into the database before the
 * first Trace call, so the manager finds them when it loads. Later steps lean on earlier ones: the
 * file found after the first record is compared with the attachment folder near the end.
 */
#include <gtest/gtest.h>

#include <thread>

#include "quorvane/lumtrail.h"
#include "tests/lumtrail/trace/trace_fixture.h"

namespace {

// The process's one manager lives on after the test; this is the only test that makes it.
TEST(TraceExportsThreadTest, TheCInterfaceEndToEnd) {
  lt_trace_test::TraceEnvironment env;
  env.SetProperty(u"Filtered", u"UserName", u"ann");
  env.SetProperty(u"Filtered", u"Level", u"Info");

  // A null module name lands in Default. In this format %s takes UTF-16 text and %S narrow text,
  // so the message becomes "x=42 narrow".
  EXPECT_EQ(Trace(nullptr, LT_LEVEL_ERROR, u"f.cpp", 1, u"%s=%d %S", u"x", 42, "narrow"), 1);
  // An empty name is also Default, which stands at Error, so a Warn record is filtered and the
  // call returns 0.
  EXPECT_EQ(Trace(u"", LT_LEVEL_WARN, u"f.cpp", 1, u"filtered"), 0);
  const auto files = lt_trace_test::FilesIn(env.Logs() / "Default");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(lt_trace_test::ReadFile(files[0]).find("|1|x=42 narrow|||||"), std::string::npos);

  // The text is 100 characters over the limit. The two searches below pin the cut exactly: a run
  // of LT_MESSAGE_MAX_CHARS between bars is there, a run one longer is not.
  const std::u16string long_text(LT_MESSAGE_MAX_CHARS + 100, u'a');
  EXPECT_EQ(Trace(u"Long", LT_LEVEL_ERROR, nullptr, 0, u"%s", long_text.c_str()), 1);
  const std::string written =
      lt_trace_test::ReadFile(lt_trace_test::FilesIn(env.Logs() / "Long")[0]);
  EXPECT_NE(written.find("|" + std::string(LT_MESSAGE_MAX_CHARS, 'a') + "|"), std::string::npos);
  EXPECT_EQ(written.find(std::string(LT_MESSAGE_MAX_CHARS + 1, 'a')), std::string::npos);

  EXPECT_EQ(GetTraceLevel(nullptr, nullptr, 0), LT_LEVEL_ERROR);
  // Module names match without regard to case.
  EXPECT_EQ(GetTraceLevel(u"filtered", nullptr, 0), LT_LEVEL_INFO);
  EXPECT_EQ(IsTraceEnabled(u"Filtered", LT_LEVEL_INFO, nullptr, 0), 1);
  EXPECT_EQ(IsTraceEnabled(u"Filtered", LT_LEVEL_DEBUG, nullptr, 0), 0);
  // Filtered is limited to the user ann, so a thread with no binding fails this check although the
  // level passes. Binding ANN satisfies it, and binding nulls takes it away again.
  EXPECT_EQ(IsTraceEnabledForCurrentUserDevice(u"Filtered", LT_LEVEL_INFO, nullptr, 0), 0);
  SetTraceUserDevice(u"Filtered", nullptr, 0, u"ANN", u"d", 0);
  EXPECT_EQ(IsTraceEnabledForCurrentUserDevice(u"Filtered", LT_LEVEL_INFO, nullptr, 0), 1);
  SetTraceUserDevice(u"Filtered", nullptr, 0, nullptr, nullptr, 0);
  EXPECT_EQ(IsTraceEnabledForCurrentUserDevice(u"Filtered", LT_LEVEL_INFO, nullptr, 0), 0);

  char16_t folder[LT_PATH_CHARS];
  EXPECT_EQ(GetModuleTraceDir(folder), folder);
  EXPECT_EQ(std::filesystem::path(platform::Utf16ToUtf8(folder)), env.Logs());
  EXPECT_EQ(GetModuleAttachmentDir(nullptr, folder), 0);
  EXPECT_NE(GetModuleAttachmentDir(u"Default", folder), 0);
  EXPECT_TRUE(std::filesystem::is_directory(platform::Utf16ToUtf8(folder)));
  EXPECT_EQ(std::filesystem::path(platform::Utf16ToUtf8(folder)).string() + ".txt",
            files[0].string());

  char16_t session[8] = {u'x'};
  SetZarnSessionId(u"abc");
  // The size counts the terminator: 1 leaves room for an empty string and still succeeds, while 0
  // has no room and returns 0.
  EXPECT_EQ(GetZarnSessionId(session, 1), 1);
  EXPECT_EQ(session[0], u'\0');
  EXPECT_EQ(GetZarnSessionId(session, 8), 1);
  EXPECT_EQ(std::u16string(session), u"abc");
  EXPECT_EQ(GetZarnSessionId(session, 0), 0);
  // The id "abc" is set on the main thread, yet this thread reads an empty one.
  std::thread other([] {
    char16_t none[4] = {u'x'};
    EXPECT_EQ(GetZarnSessionId(none, 4), 1);
    EXPECT_EQ(none[0], u'\0');
    SetZarnSessionId(u"gone with the thread");
  });
  other.join();
  SetZarnSessionId(nullptr);

  // A passport needs a device name: null and empty are both refused.
  EXPECT_EQ(SetUserDravikPassport(nullptr, u"INFO", u"r", u"t"), 0);
  EXPECT_EQ(SetUserDravikPassport(u"dev", u"INFO", u"r", u"t"), 1);
  EXPECT_EQ(SetUserDravikPassport(u"", nullptr, nullptr, nullptr), 0);
}

}  // namespace
