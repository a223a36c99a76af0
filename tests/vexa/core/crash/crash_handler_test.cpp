/*
 * Drives the crash handler with fakes in place of the support libraries, the event log, program
 * start and process end. The fakes are plain functions and captureless lambdas with nowhere to
 * carry data, so they meet the tests through one global pointer, g_seen, which the fixture aims at
 * its own Seen object. Tests set the inputs in Seen and the registry, call the handler, then read
 * back what was recorded. The handler keeps state between calls, so the fixture resets it around
 * each test. The last test stands apart: it raises real signals in a child process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/support/temp_home.h"
#include "vexa/core/crash/crash_handler.h"

namespace vo {
namespace {

// What the stand-ins for the support libraries and the process saw.
struct Seen {
  // Kept in order of arrival, because tests tell the crash report from later messages by index.
  std::vector<std::pair<platform::EventLogLevel, std::string>> events;
  std::vector<std::string> summaries;
  std::vector<std::u16string> started;
  std::vector<int> ended;
  int dumps = 0;
  // Countdown shared by FakeFirstStack, which sets it, and FakeNextStack, which uses it up.
  size_t stack_left = 0;
  size_t module_count = 2;
  std::string module_name = "libfake.so";
  std::u16string program = u"/opt/app/client";
  // When false, OpenFake returns null for Tovainfo.dll, and the fault text shrinks to the dump
  // line.
  bool have_info_library = true;
};
// Valid only between SetUp and TearDown. The fakes dereference it unchecked, so none may run
// outside that span.
Seen* g_seen = nullptr;

// Copies the 21 characters of the path and no terminating zero, so the end of the path depends on
// the caller's buffer being zero after it.
void FakeDump(const void*, char16_t* path) {
  ++g_seen->dumps;
  const std::u16string text = u"/var/dumps/crash1.dmp";
  std::copy(text.begin(), text.end(), path);
}
void FakeSummary(const char* text) { g_seen->summaries.emplace_back(text); }
const char* FakeReason(const void*) { return "Access violation"; }
const char* FakeRegisters(const void*) { return "RIP=0000"; }
const char* FakeFirstStack(uint32_t, const void*) {
  g_seen->stack_left = 2;
  return "frame 0";
}
// With a start of 2 the first call sees 2 and returns a frame, the second sees 1 and returns null.
// The walk is therefore "frame 0", "frame n", end. A call after the null would wrap the unsigned
// counter, so the walk must stop there.
const char* FakeNextStack(uint32_t, const void*) {
  return g_seen->stack_left-- > 1 ? "frame n" : nullptr;
}
void** FakeModules(void*, uint32_t* count) {
  *count = static_cast<uint32_t>(g_seen->module_count);
  // The block comes from malloc and is handed to the caller. The extra slot keeps the size above
  // zero even with no modules.
  auto** list = static_cast<void**>(std::malloc(sizeof(void*) * (g_seen->module_count + 1)));
  // Handles are opaque numbers to the handler, which prints them: fixed values keep the text
  // predictable.
  for (size_t i = 0; i < g_seen->module_count; ++i) {
    list[i] = reinterpret_cast<void*>(0x1000 * (i + 1));  // NOLINT(performance-no-int-to-ptr)
  }
  return list;
}
int32_t FakeModuleName(uint32_t, uint32_t, void*, char* name, uint32_t size, uint32_t* value) {
  // strncpy fills with zeros up to size - 1 and leaves the last byte as it was, so a name that
  // fills the space ends only if that byte is already zero.
  std::strncpy(name, g_seen->module_name.c_str(), size - 1);
  *value = 7;
  return 1;
}

class FakeLibrary : public CrashLibrary {
 public:
  explicit FakeLibrary(std::map<std::string, void*> symbols) : symbols_(std::move(symbols)) {}
  // An unknown name gives null, the usual answer for a symbol that a library does not export.
  void* Symbol(const char* name) const override {
    const auto found = symbols_.find(name);
    return found == symbols_.end() ? nullptr : found->second;
  }

 private:
  std::map<std::string, void*> symbols_;
};

// Names are matched exactly and anything else counts as a library that is not there. Functions
// travel as void pointers, so each fake's signature must match the type the handler casts it back
// to; the compiler cannot check this.
std::unique_ptr<CrashLibrary> OpenFake(std::string_view name) {
  if (name == "Tovalib.dll") {
    return std::make_unique<FakeLibrary>(
        std::map<std::string, void*>{{"createDumpFile", reinterpret_cast<void*>(&FakeDump)},
                                     {"writeSummaryFile", reinterpret_cast<void*>(&FakeSummary)}});
  }
  if (name == "Tovainfo.dll" && g_seen->have_info_library) {
    return std::make_unique<FakeLibrary>(std::map<std::string, void*>{
        {"GetFaultReason", reinterpret_cast<void*>(&FakeReason)},
        {"GetRegisterString", reinterpret_cast<void*>(&FakeRegisters)},
        {"GetFirstStackTraceString", reinterpret_cast<void*>(&FakeFirstStack)},
        {"GetNextStackTraceString", reinterpret_cast<void*>(&FakeNextStack)},
        {"AllocAndFillProcessModuleList", reinterpret_cast<void*>(&FakeModules)},
        {"TLHELPGetModuleFileNameEx", reinterpret_cast<void*>(&FakeModuleName)}});
  }
  return nullptr;
}

struct CrashHandlerTest : testing::Test {
  // Declared first, so the temporary home exists before the registry member is built and is
  // removed after it.
  qv_test::TempHome home;
  Seen seen;
  platform::Registry machine{platform::RegistryHive::kLocalMachine};
  // Its bytes show up in the report as little-endian hex: 050000c0 is the code 0xC0000005,
  // 0b000000 is SIGSEGV (11), then come 1 and the address 0x10.
  CrashRecord record = MakeCrashRecord(kCrashAccessViolation,
                                       {platform::CrashKind::kAccessViolation, SIGSEGV, 1, 0x10});

  void SetUp() override {
    g_seen = &seen;
    CrashEnvironment environment;
    environment.open_library = &OpenFake;
    // Read at call time, so a test can still change the program name after SetUp.
    environment.executable_path = [] { return g_seen->program; };
    environment.start_program = [](const std::u16string& path) {
      g_seen->started.push_back(path);
      return true;
    };
    // Only notes the exit code and returns, so the test goes on after a crash that would otherwise
    // end the process.
    environment.end_process = [](int code) { g_seen->ended.push_back(code); };
    environment.report_event = [](platform::EventLogLevel level, std::string_view text) {
      // The view is copied because it need not outlive the call.
      g_seen->events.emplace_back(level, std::string(text));
    };
    SetCrashEnvironment(environment);
    ResetCrashState();
  }
  void TearDown() override {
    // The default environment goes back before g_seen is cleared, so no installed fake is left
    // with a null pointer behind it.
    SetCrashEnvironment(CrashEnvironment());
    ResetCrashState();
    g_seen = nullptr;
  }
  // Creates the key without values, so each test adds just the settings it is about.
  void MakeServerKey() { machine.CreateKey(kServerProductServerKey); }
};

TEST_F(CrashHandlerTest, FirstCrashIsReportedOnceWithDumpTextAndRecord) {
  HandleCrash(kCrashAccessViolation, record, true);
  ASSERT_EQ(seen.events.size(), 1u);
  EXPECT_EQ(seen.events[0].first, platform::EventLogLevel::kError);
  // The order is dump line, reason, registers, stack, modules, raw record. The record is 24 bytes
  // of fields and 56 zero bytes, which print as the 112 zeros.
  EXPECT_EQ(seen.events[0].second,
            " Dump file written to /var/dumps/crash1.dmp\n"
            "Access violation\nRIP=0000\nframe 0\nframe n\n\n\n"
            "(0x00001000) \t0x00000007 \tlibfake.so\n"
            "(0x00002000) \t0x00000007 \tlibfake.so\n"
            "\nData: 050000c000000000"
            "0b00000001000000"
            "1000000000000000" +
                std::string(112, '0'));
  EXPECT_TRUE(seen.summaries.empty());
  EXPECT_TRUE(seen.started.empty());
  EXPECT_TRUE(seen.ended.empty());

  // Neither a repeat nor a different last argument brings a second report or a second dump.
  HandleCrash(kCrashAccessViolation, record, true);
  HandleCrash(kCrashAccessViolation, record, false);
  EXPECT_EQ(seen.events.size(), 1u);
  EXPECT_EQ(seen.dumps, 1);
}

TEST_F(CrashHandlerTest, WithoutEventLogTheSummaryIsWrittenInstead) {
  machine.CreateKey(kServerProductServerKey);
  machine.SetDword(kServerProductServerKey, u"Enable Dr Watson", 1);
  seen.have_info_library = false;
  // The last argument chooses the outlet: true sends the text to the event log, false to
  // writeSummaryFile.
  HandleCrash(kCrashAccessViolation, record, false);
  EXPECT_TRUE(seen.events.empty());
  ASSERT_EQ(seen.summaries.size(), 1u);
  EXPECT_EQ(seen.summaries[0], " Dump file written to /var/dumps/crash1.dmp\n");
}

TEST_F(CrashHandlerTest, DrWatsonLeavesStackOut) {
  MakeServerKey();
  machine.SetDword(kServerProductServerKey, u"Enable Dr Watson", 1);
  HandleCrash(kCrashAccessViolation, record, true);
  ASSERT_EQ(seen.events.size(), 1u);
  EXPECT_EQ(seen.events[0].second.find("frame"), std::string::npos);
  // The module list follows the registers directly, with the stack block gone.
  EXPECT_NE(seen.events[0].second.find("RIP=0000\n\n(0x00001000)"), std::string::npos);
}

TEST_F(CrashHandlerTest, HostProgramStartsCaptureAndEndsUnlessNoRecovery) {
  seen.program = u"/opt/server/CWVO.exe";
  MakeServerKey();
  // The value is empty binary data: its presence alone stops the capture and the exit.
  machine.SetValue(kServerProductServerKey, u"no recovery", platform::RegistryType::kBinary, {});
  HandleCrash(kCrashAccessViolation, record, true);
  EXPECT_TRUE(seen.started.empty());
  EXPECT_TRUE(seen.ended.empty());

  // Without this reset the second crash would be ignored as a repeat.
  ResetCrashState();
  machine.DeleteValue(kServerProductServerKey, u"no recovery");
  // BinPath sits under the product key, not under the server key that holds the other settings.
  machine.SetString(kServerProductKey, u"BinPath", u"/opt/support");
  seen.events.clear();
  HandleCrash(kCrashAccessViolation, record, true);
  ASSERT_EQ(seen.started.size(), 1u);
  EXPECT_EQ(seen.started[0], u"/opt/support/kvap.exe");
  EXPECT_EQ(seen.ended, std::vector<int>{1});
  // The crash report comes first, the launch message second.
  ASSERT_EQ(seen.events.size(), 2u);
  EXPECT_EQ(seen.events[1].second, "Launching support capture process /opt/support/kvap.exe");
}

TEST_F(CrashHandlerTest, MissingBinPathFallsBackToTheBareProgramName) {
  seen.program = u"/opt/server/CWVO";
  MakeServerKey();
  seen.events.clear();
  LaunchSupportCapture();
  // The read failure and the fallback notice are checked here; the third event is only counted.
  ASSERT_EQ(seen.events.size(), 3u);
  EXPECT_EQ(seen.events[0].second,
            "Support capture process failed to read registry value [BinPath]: Error code 2");
  EXPECT_EQ(seen.events[1].second,
            "Support capture process failed to retrieve actual installation path from registry.  "
            "Using default installation path instead.");
  EXPECT_EQ(seen.started, std::vector<std::u16string>{u"kvap.exe"});
  // The host name counts without its .exe ending too.
  EXPECT_TRUE(ShouldLaunchSupportCapture());
}

TEST_F(CrashHandlerTest, LongFaultTextIsCutAtTheLastPieceThatFits) {
  // Each module line takes 277 characters, 26 before the name and a newline after it, so 200
  // modules ask for 55,400.
  seen.module_count = 200;
  seen.module_name = std::string(250, 'm');
  std::string text = "head\n";
  BuildFaultText(record, &text, kFaultTextCapacity, true);
  EXPECT_LT(text.size(), kFaultTextCapacity);
  // The room left must be under 301 characters, so the text may not stop several 277-character
  // lines early.
  EXPECT_GT(text.size() + 1 + 250 + 50, kFaultTextCapacity);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\0'), std::string::npos);
  // The last name is whole, so the cut falls between pieces and not inside one.
  EXPECT_EQ(text.substr(text.size() - 251), std::string(250, 'm') + "\n");
}

// A real fault on an armed thread reaches the handler and still ends the process by the signal
// (or by the host's handler, such as a sanitizer's); an unarmed thread's fault is left alone.
TEST(CrashHandlerThreadDeathTest, ArmedThreadIsReportedThenTheProcessEnds) {
  // The handler reads the machine's settings: the dying process gets a state folder of its own.
  qv_test::TempHome home;
  // The threadsafe style runs the test binary anew for each death check instead of only forking,
  // which matters because the body starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto died = [](int status) {
    return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
  };
  const auto crash_on_thread = [](bool armed) {
    CrashEnvironment environment;
    // No library opens, so the dump path in the expected text is empty and the raw record follows
    // at once.
    environment.open_library = [](std::string_view) -> std::unique_ptr<CrashLibrary> {
      return nullptr;
    };
    environment.report_event = [](platform::EventLogLevel, std::string_view text) {
      // EXPECT_EXIT matches against the child's stderr, so the event text is printed there.
      fprintf(stderr, "EVENT[%.*s]\n", static_cast<int>(text.size()), text.data());
    };
    environment.executable_path = [] { return std::u16string(u"/bin/test"); };
    SetCrashEnvironment(environment);
    std::thread thread([armed] {
      if (armed) {
        CrashGuard guard;
        // raise signals the calling thread, here the one whose guard is still alive.
        raise(SIGSEGV);
      } else {
        CrashGuard install;  // installs the handlers; the fault comes from another thread
        (void)install;
      }
    });
    thread.join();
    if (!armed) {
      // This thread never holds a guard, so its fault must end the process with no event printed.
      std::thread other([] { raise(SIGSEGV); });
      other.join();
    }
  };
  EXPECT_EXIT(crash_on_thread(true), died, "EVENT\\[ Dump file written to \n\nData: 05000");
  EXPECT_EXIT(crash_on_thread(false), died, testing::Not(testing::HasSubstr("EVENT[")));
}

}  // namespace
}  // namespace vo
