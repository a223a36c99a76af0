#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "common/registry/server_settings.h"
#include "common/system/library_entry.h"
#include "common/system/shared_security.h"
#include "common/system/trace_folder.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_home.h"

namespace {

TEST(TraceFolderTest, RegistryValueOrTheBuiltInFolder) {
  qv_test::TempHome home;
  CWideString folder;
  ASSERT_EQ(GetDefaultTraceFolder(folder), 0);
  EXPECT_EQ(folder, u"\\..\\VantorServer\\Logs");

  const platform::Registry machine(platform::RegistryHive::kLocalMachine);
  ASSERT_EQ(machine.CreateKey(kServerSettingsKey), platform::SystemError::kSuccess);
  ASSERT_EQ(machine.SetString(kServerSettingsKey, u"TraceFolderRelativePathDefault", u""),
            platform::SystemError::kSuccess);
  ASSERT_EQ(GetDefaultTraceFolder(folder), 0);
  EXPECT_EQ(folder, u"\\..\\VantorServer\\Logs") << "an empty value counts as missing";
  ASSERT_EQ(machine.SetString(kServerSettingsKey, u"TraceFolderRelativePathDefault", u"\\Traces"),
            platform::SystemError::kSuccess);
  ASSERT_EQ(GetDefaultTraceFolder(folder), 0);
  EXPECT_EQ(folder, u"\\Traces");
}

TEST(SharedSecurityTest, FillsTheAttributesAndAGroupMode) {
  SharedSecurityDescriptor descriptor;
  SharedSecurityAttributes attributes;
  attributes.inherit_handle = true;
  ASSERT_EQ(InitSharedSecurityAttributes(&attributes, &descriptor), 0u);
  EXPECT_EQ(attributes.length, 12u);
  EXPECT_EQ(attributes.descriptor, &descriptor);
  EXPECT_FALSE(attributes.inherit_handle);
  EXPECT_EQ(descriptor.revision, 1u);
  EXPECT_EQ(descriptor.mode, std::filesystem::perms(0660));
  EXPECT_EQ(InitSharedSecurityAttributes(nullptr, &descriptor), 87u);
}

std::atomic<int> thread_ends{0};
void CountThreadEnd() { ++thread_ends; }

TEST(LibraryEntryThreadTest, ThreadEndReachesTheRegisteredHookOnlyForWatchedThreads) {
  const int module_anchor = 0;
  EXPECT_EQ(LibraryEntryHook(&module_anchor, kLibraryProcessAttach, nullptr), 1);
  EXPECT_EQ(LibraryModule(), &module_anchor);

  thread_ends = 0;
  std::thread unhooked([] { WatchThreadEnd(); });
  unhooked.join();
  EXPECT_EQ(thread_ends.load(), 0) << "no hook registered yet";

  SetThreadEndHook(&CountThreadEnd);
  std::thread watched([] {
    WatchThreadEnd();
    WatchThreadEnd();  // once per thread
  });
  watched.join();
  std::thread unwatched([] {});
  unwatched.join();
  EXPECT_EQ(thread_ends.load(), 1);

  EXPECT_EQ(LibraryEntryHook(&module_anchor, kLibraryThreadDetach, nullptr), 1);
  EXPECT_EQ(thread_ends.load(), 2);
  EXPECT_EQ(LibraryEntryHook(nullptr, kLibraryThreadAttach, nullptr), 1);
  EXPECT_EQ(LibraryEntryHook(nullptr, kLibraryProcessDetach, nullptr), 1);
  EXPECT_EQ(LibraryModule(), &module_anchor) << "only process attach sets the module";
  SetThreadEndHook(nullptr);
}

}  // namespace
