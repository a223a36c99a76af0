/*
 * Checks the record path down to the bytes on disk: names of files and folders, line layout,
 * filtering, rotation and per-thread state. A manual clock fixes the time, so names and stamps can
 * be predicted and only move when a test advances it. Configuration changes are written to the
 * database or registry and take effect through Start or an explicit LoadConfiguration.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "lumtrail/trace/output/trace_line.h"
#include "platform/thread_identity.h"
#include "platform/time/clock.h"
#include "tests/lumtrail/trace/trace_fixture.h"

namespace lt_trace_test {
namespace {

using lumtrail::CTraceManager;
using std::chrono::seconds;

// Expected once, at the start of a trace file that holds at least one line.
constexpr char kBom[] = "\xEF\xBB\xBF";
// 2024-05-06 07:08:09.010 UTC
const std::chrono::system_clock::time_point kStart =
    std::chrono::system_clock::time_point(std::chrono::milliseconds(1714979289010));

std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// Builds the expected stamps with the same functions the trace output offers, so the results
// follow the time zone of the machine. With milliseconds it is the stamp of a line, without them
// the stamp in a file name.
std::string LocalStampText(std::chrono::system_clock::time_point instant, bool with_ms) {
  std::u16string text;
  const lumtrail::LocalStamp stamp = lumtrail::StampOf(instant);
  if (with_ms) {
    lumtrail::AppendStamp(text, stamp);
  } else {
    text = lumtrail::FileNameStamp(stamp);
  }
  return Utf8(text);
}

// Tests of the record path on a real manager (its two threads run) over the SQLite file.
class TraceFileThreadTest : public ::testing::Test {
 protected:
  // File names begin with computer, executable and module, joined by underscores; a stamp follows,
  // or first the bound user and device.
  std::string Prefix(const std::string& module) {
    return Utf8(env_.Manager().ComputerName()) + "_" + Utf8(env_.Manager().ExecutableBaseName()) +
           "_" + module;
  }
  // Lines end with the id of the writing thread, so this matches only records written from the
  // test's own thread.
  std::string Tid() { return std::to_string(platform::CurrentThreadId()); }
  int32_t Write(const std::u16string& module, int32_t level, const std::u16string& message,
                const std::u16string& attachment = u"") {
    return env_.Manager().WriteRecord(module, level, u"src.cpp", 42, message, attachment);
  }

  // The order matters: the clock is in place before the environment exists and outlives it, so a
  // manager never runs here without the manual time.
  platform::ManualClock clock_{kStart};
  platform::ScopedClock scoped_clock_{clock_};
  TraceEnvironment env_;
};

TEST_F(TraceFileThreadTest, FirstLineStartsTheFileAndARestartContinuesIt) {
  env_.Start();
  env_.Manager().SetSessionId(u"S");
  // Bars separate the fields and a line break ends the record, so both are replaced within a
  // message: "a|b\n" becomes "a_b_". The session id goes in front, giving "S a_b_".
  EXPECT_EQ(Write(u"M", 1, u"a|b\n"), 1);
  const std::filesystem::path file =
      env_.Logs() / "M" / (Prefix("M") + "_" + LocalStampText(kStart, false) + ".txt");
  const std::string first = LocalStampText(kStart, true) + "|1|S a_b_|||||" + Tid() + "\r\n";
  EXPECT_EQ(ReadFile(file), kBom + first);

  // The new manager starts 5 seconds later, yet it appends to the existing file instead of opening
  // one with a newer stamp, and writes no second byte-order mark.
  env_.Stop();
  clock_.Advance(seconds(5));
  env_.Start();
  // Cleared so that the second line is expected without the "S " prefix.
  env_.Manager().SetSessionId(u"");
  EXPECT_EQ(Write(u"m", 1, u"again"), 1);  // another case, the same module
  EXPECT_EQ(FilesIn(env_.Logs() / "M").size(), 1u);
  EXPECT_EQ(ReadFile(file),
            kBom + first + LocalStampText(clock_.Now(), true) + "|1|again|||||" + Tid() + "\r\n");
}

TEST_F(TraceFileThreadTest, FilterAndOutputSwitches) {
  env_.SetProperty(u"Quiet", u"OutputToFile", u"N");
  env_.SetProperty(u"Quiet", u"Level", u"Debug");
  env_.SetProperty(u"Ann", u"UserName", u"Ann");
  env_.SetProperty(u"Ann", u"Level", u"Info");
  CTraceManager& manager = env_.Start();

  // The result tells that the record passed the filter, not that a file was written: with
  // OutputToFile at N it is still 1.
  EXPECT_EQ(Write(u"Quiet", 4, u"x"), 1);
  EXPECT_FALSE(std::filesystem::exists(env_.Logs() / "Quiet" / "x"));
  EXPECT_TRUE(FilesIn(env_.Logs() / "Quiet").empty());

  EXPECT_EQ(Write(u"Default", 2, u"warn"), 0);  // Default is at Error
  // The level would allow this record, but the module is limited to Ann and the thread has no user
  // yet. Bob fails the same way.
  EXPECT_EQ(Write(u"Ann", 3, u"unbound"), 0);
  manager.SetUserDevice(u"Ann", u"Bob", u"d", 0);
  EXPECT_EQ(Write(u"Ann", 3, u"bob"), 0);
  // Both module and user match in any case. The line below carries the user as it was bound, aNN,
  // not as configured.
  manager.SetUserDevice(u"ANN", u"aNN", u"d", 0);
  EXPECT_EQ(Write(u"Ann", 3, u"ann"), 1);
  // Matching the user does not lift the level: Debug stays out of a module at Info.
  EXPECT_EQ(Write(u"Ann", 4, u"too fine"), 0);
  const auto files = FilesIn(env_.Logs() / "Ann");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(ReadFile(files[0]).find("|3|ann|aNN|d|||" + Tid()), std::string::npos);
}

TEST_F(TraceFileThreadTest, OwnFilesForBoundPairsWithSanitizedNames) {
  env_.SetProperty(u"B", u"Level", u"Info");
  CTraceManager& manager = env_.Start();
  EXPECT_EQ(Write(u"B", 3, u"shared"), 1);
  // The last argument 1 asks for a file of its own. In its name the slash and the colon become
  // underscores and the tab a space: "a/b c" gives "a_b c", "x:y\tz" gives "x_y z".
  manager.SetUserDevice(u"B", u"a/b c", u"x:y\tz", 1);
  EXPECT_EQ(Write(u"B", 3, u"own"), 1);
  // With 0 the pair goes to the shared file, where the line names it as u|d. Lines in an own file
  // leave those fields empty.
  manager.SetUserDevice(u"B", u"u", u"d", 0);
  EXPECT_EQ(Write(u"B", 3, u"tagged"), 1);

  const std::string stamp = LocalStampText(kStart, false);
  const std::filesystem::path own =
      env_.Logs() / "B" / (Prefix("B") + "_a_b c_x_y z_" + stamp + ".txt");
  EXPECT_EQ(ReadFile(own), kBom + LocalStampText(kStart, true) + "|3|own|||||" + Tid() + "\r\n");
  const std::string shared = ReadFile(env_.Logs() / "B" / (Prefix("B") + "_" + stamp + ".txt"));
  EXPECT_NE(shared.find("|3|shared|||||"), std::string::npos);
  EXPECT_NE(shared.find("|3|tagged|u|d|||"), std::string::npos);
}

TEST_F(TraceFileThreadTest, SizeZeroRotatesAfterEveryLineAndTheSameSecondAppends) {
  // Any line reaches a limit of 0, so each write is followed by a rotation.
  env_.SetProperty(u"R", u"Size", u"0");
  env_.Start();
  EXPECT_EQ(Write(u"R", 1, u"one"), 1);
  EXPECT_EQ(Write(u"R", 1, u"two"), 1);  // same second: the rotated-to file is this one
  clock_.Advance(seconds(1));
  // This goes into the file already open, and only then does rotation create the one stamped a
  // second later. That makes two files, the newer still empty.
  EXPECT_EQ(Write(u"R", 1, u"three"), 1);
  const auto files = FilesIn(env_.Logs() / "R");
  ASSERT_EQ(files.size(), 2u);
  const std::string first = ReadFile(files[0]);
  EXPECT_EQ(first.rfind(kBom, 0), 0u);
  EXPECT_NE(first.find("|one|"), std::string::npos);
  EXPECT_NE(first.find("|two|"), std::string::npos);
  // The rotation leaves the next file empty; its first line brings the byte-order mark.
  EXPECT_EQ(ReadFile(files[1]), "");
}

TEST_F(TraceFileThreadTest, AttachmentsCountTowardsTheSize) {
  env_.SetProperty(u"A", u"Size", u"1");
  CTraceManager& manager = env_.Start();
  const std::filesystem::path big = env_.Home().File("big.bin");
  // 1 << 20 is 1048576 bytes, enough alone to reach Size 1, while the small record before it
  // leaves a single file.
  std::ofstream(big, std::ios::binary) << std::string(1 << 20, 'x');
  EXPECT_EQ(manager.WriteRecord(u"A", 1, u"", 0, u"small", u""), 1);
  EXPECT_EQ(FilesIn(env_.Logs() / "A").size(), 1u);
  // File names have a resolution of one second; without this step the rotation would arrive at the
  // same name.
  clock_.Advance(seconds(1));
  EXPECT_EQ(manager.WriteRecord(u"A", 1, u"", 0, u"with", platform::Utf8ToUtf16(big.string())), 1);
  const auto files = FilesIn(env_.Logs() / "A");
  ASSERT_EQ(files.size(), 2u);

  std::filesystem::path folder;
  // After the rotation the folder belongs to the new file: same path, without ".txt".
  EXPECT_TRUE(manager.GetAttachmentDir(u"A", &folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(folder.string() + ".txt", files[1].string());
}

TEST_F(TraceFileThreadTest, ModuleNamesNeverLeaveTheTraceFolder) {
  env_.Start();
  // The name ".." would lead out of the trace folder and becomes "_". In "../../x" the slashes are
  // replaced, which leaves the single folder name ".._.._x".
  EXPECT_EQ(Write(u"..", 1, u"up"), 1);
  EXPECT_EQ(Write(u"../../x", 1, u"across"), 1);
  EXPECT_EQ(FilesIn(env_.Logs() / "_").size(), 1u);
  EXPECT_EQ(FilesIn(env_.Logs() / ".._.._x").size(), 1u);
  EXPECT_TRUE(FilesIn(env_.Home().Path()).size() <= 1u);  // only the debug report file
}

TEST_F(TraceFileThreadTest, AFolderChangeMovesOpenFilesOnce) {
  CTraceManager& manager = env_.Start();
  EXPECT_EQ(Write(u"M", 1, u"before"), 1);
  // The generation counts changes of folder, not loads, so it is compared before and after each
  // reload.
  const uint32_t generation = manager.FolderGeneration();
  SetMachineText(kServerKey, u"TraceFolderRelativePathDefault", u"\\logs2");
  manager.LoadConfiguration();
  EXPECT_EQ(manager.FolderGeneration(), generation + 1);
  // A path that differs only in case is the same folder, so this load leaves the generation alone.
  SetMachineText(kServerKey, u"TraceFolderRelativePathDefault", u"\\LOGS2");
  manager.LoadConfiguration();
  EXPECT_EQ(manager.FolderGeneration(), generation + 1);
  EXPECT_EQ(Write(u"M", 1, u"after"), 1);
  const auto moved = FilesIn(env_.Home().Path() / "logs2" / "M");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_NE(ReadFile(moved[0]).find("|after|"), std::string::npos);
  // The old file stays where it was and receives nothing more.
  EXPECT_EQ(ReadFile(FilesIn(env_.Logs() / "M")[0]).find("|after|"), std::string::npos);
}

// At Level 0 a binding is dropped, so it cannot tag records once the module is enabled again.
TEST_F(TraceFileThreadTest, DisablingAModuleDropsTheThreadsBinding) {
  env_.SetProperty(u"Z", u"Level", u"Info");
  CTraceManager& manager = env_.Start();
  manager.SetUserDevice(u"Z", u"old", u"dev", 0);
  env_.SetProperty(u"Z", u"Level", u"Disable");
  manager.LoadConfiguration();
  // This call meets the disabled module and drops the pair old/dev bound above.
  manager.SetUserDevice(u"Z", u"", u"", 0);
  manager.SetUserDevice(u"Z", u"new", u"dev", 1);  // ignored: still disabled
  EXPECT_EQ(manager.GetUserDevice(u"Z"), nullptr);
  env_.SetProperty(u"Z", u"Level", u"Info");
  manager.LoadConfiguration();
  // Had either binding survived, the line would show a user and device between the bars instead of
  // empty fields.
  EXPECT_EQ(Write(u"Z", 3, u"later"), 1);
  const auto files = FilesIn(env_.Logs() / "Z");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(ReadFile(files[0]).find("|3|later|||||"), std::string::npos);
}

TEST_F(TraceFileThreadTest, SessionIdsAndPassportsBelongToTheThread) {
  CTraceManager& manager = env_.Start();
  char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_FALSE(manager.GetSessionId(buffer, 0));
  EXPECT_TRUE(manager.GetSessionId(buffer, 4));
  EXPECT_EQ(buffer[0], u'\0');
  manager.SetSessionId(u"abcdef");
  // A buffer that is too small still succeeds with a shortened, terminated text: size 1 gives an
  // empty string, size 4 gives "abc".
  EXPECT_TRUE(manager.GetSessionId(buffer, 1));
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_TRUE(manager.GetSessionId(buffer, 4));
  EXPECT_EQ(std::u16string(buffer), u"abc");

  EXPECT_FALSE(manager.SetPassport(u"", u"INFO", u"r", u"t"));
  // The call is accepted for its device name, but without a transaction id the thread does not
  // count as having a passport.
  EXPECT_TRUE(manager.SetPassport(u"dev", u"INFO", u"r", nullptr));
  EXPECT_FALSE(manager.HasPassport());
  EXPECT_TRUE(manager.SetPassport(u"dev", u"info", u"r", u"t"));
  EXPECT_TRUE(manager.HasPassport());
  // The passport set just above is invisible to another thread.
  std::thread other([&] { EXPECT_FALSE(manager.HasPassport()); });
  other.join();
  // Nulls are refused and at the same time clear the passport that was set.
  EXPECT_FALSE(manager.SetPassport(nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(manager.HasPassport());
}

}  // namespace
}  // namespace lt_trace_test
