#include <gtest/gtest.h>

#include <thread>

#include "platform/window/message_window.h"
#include "quorvane/zmprov.h"
#include "tests/support/temp_home.h"

namespace {

uint64_t IdOf(ZMWindow* window) { return reinterpret_cast<uintptr_t>(window); }

TEST(MessageWindowExportsTest, WaitEndsAtARegisteredMessageOrDone) {
  qv_test::TempHome home;
  const uint32_t refresh = ZMNativeSSWAdd(u"Refresh");
  EXPECT_GE(refresh, uint32_t{ZM_SSW_FIRST_REGISTERED});
  EXPECT_EQ(ZMNativeSSWAdd(u"Refresh"), refresh);
  EXPECT_EQ(ZMNativeSSWAdd(nullptr), 0u);
  EXPECT_EQ(ZMNativeSSWCreateWindow(nullptr), nullptr);

  ZMWindow* window = ZMNativeSSWCreateWindow(u"ZmWaiter");
  ASSERT_NE(window, nullptr);
  // A message that is neither registered nor done is passed by.
  ASSERT_TRUE(platform::PostWindowMessage(IdOf(window), {0x0113, 0, 0}));
  ASSERT_TRUE(platform::PostWindowMessage(IdOf(window), {refresh, 9, 9}));
  EXPECT_EQ(ZMNativeSSWCheckForMsg(window), static_cast<int32_t>(refresh));

  std::thread stopper([&] { EXPECT_NE(ZMNativeSSWPostDone(window), 0); });
  EXPECT_EQ(ZMNativeSSWCheckForMsg(window), ZM_SSW_WAIT_ENDED);
  stopper.join();

  // Done first, then a registered message: whichever comes first ends the wait.
  ASSERT_NE(ZMNativeSSWPostDone(window), 0);
  ASSERT_TRUE(platform::PostWindowMessage(IdOf(window), {refresh, 0, 0}));
  EXPECT_EQ(ZMNativeSSWCheckForMsg(window), ZM_SSW_WAIT_ENDED);
  EXPECT_EQ(ZMNativeSSWCheckForMsg(window), static_cast<int32_t>(refresh));

  ASSERT_NE(ZMNativeSSWPostDone(window), 0);
  ASSERT_TRUE(platform::PostWindowMessage(IdOf(window), {0x0012, 0, 0}));
  EXPECT_EQ(ZMNativeSSWDestroyWindow(window, nullptr), 2);
  // A stale handle fails quietly.
  EXPECT_EQ(ZMNativeSSWPostDone(window), 0);
  EXPECT_EQ(ZMNativeSSWCheckForMsg(window), ZM_SSW_WAIT_ENDED);
  EXPECT_EQ(ZMNativeSSWDestroyWindow(window, nullptr), 0);

  // Without the class name the class stays registered.
  EXPECT_EQ(ZMNativeSSWCreateWindow(u"ZmWaiter"), nullptr);
  ZMWindow* again = nullptr;
  EXPECT_EQ(ZMNativeSSWDestroyWindow(ZMNativeSSWCreateWindow(u"Other"), u"ZmWaiter"), 0);
  again = ZMNativeSSWCreateWindow(u"ZmWaiter");
  EXPECT_NE(again, nullptr);
  ZMNativeSSWDestroyWindow(again, u"ZmWaiter");
  EXPECT_EQ(ZMNativeSSWCreateWindow(u"Other"), nullptr);
}

TEST(MessageWindowExportsTest, QuitEndsTheWait) {
  qv_test::TempHome home;
  ZMWindow* window = ZMNativeSSWCreateWindow(u"ZmQuit");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(platform::PostWindowMessage(IdOf(window), {0x0012, 0, 0}));
  EXPECT_EQ(ZMNativeSSWCheckForMsg(window), ZM_SSW_WAIT_ENDED);
  EXPECT_EQ(ZMNativeSSWDestroyWindow(window, u"ZmQuit"), 0);
}

}  // namespace
