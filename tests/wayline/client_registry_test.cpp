#include "wayline/support/client_registry.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/time/clock.h"
#include "quorvane/wayline.h"
#include "tests/support/temp_home.h"

namespace wayline {
namespace {

TEST(ClientRegistryTest, KeysAreCreatedOnDemandUnderTheSuffixedRoot) {
  qv_test::TempHome home;
  SetRegSuffixForWaylinelib(u"2");
  std::unique_ptr<ClientRegistryKey> key;
  EXPECT_EQ(OpenClientRegistryKey(u"Conn", false, &key), kRegistryOpenFailed);
  EXPECT_EQ(OpenClientRegistryKey(u"Conn", true, &key), kRegistryCreated);
  ASSERT_EQ(OpenClientRegistryKey(u"Conn", false, &key), kRegistryOk);
  EXPECT_EQ(key->path, u"software\\Quorvane\\Messaging Client2\\Conn");

  ASSERT_EQ(WriteClientRegistryValue(*key, u"Sub", u"Name", u"ab"), kRegistryOk);
  std::vector<uint8_t> data;
  ASSERT_EQ(ReadClientRegistryValue(*key, u"Sub", u"Name", &data), kRegistryOk);
  EXPECT_EQ(data, (std::vector<uint8_t>{'a', 0, 'b', 0, 0, 0, 0, 0}));
  ASSERT_EQ(WriteClientRegistryValue(*key, u"Sub", u"Name", nullptr), kRegistryOk);
  EXPECT_EQ(ReadClientRegistryValue(*key, u"Sub", u"Name", &data), kRegistryReadFailed);
  SetRegSuffixForWaylinelib(nullptr);
}

TEST(ClientRegistryTest, DeviceTypeFallsBackToWindows) {
  qv_test::TempHome home;
  EXPECT_EQ(GetClientDeviceType(), u"windows");
  platform::Registry machine(platform::RegistryHive::kLocalMachine);
  const char16_t* key = u"software\\Halvorn\\Corrowin Sync Server Windows Client";
  ASSERT_EQ(machine.CreateKey(key), platform::SystemError::kSuccess);
  ASSERT_EQ(machine.SetString(key, u"MonitorDevice", u"rim"), platform::SystemError::kSuccess);
  EXPECT_EQ(GetClientDeviceType(), u"rim");
  ASSERT_EQ(machine.SetString(key, u"MonitorDevice", u"toaster"), platform::SystemError::kSuccess);
  EXPECT_EQ(GetClientDeviceType(), u"windows");
}

TEST(ClientRegistryTest, LocalTimePartsMarkTheWeekdayAsOneBit) {
  // 2024-01-07 is a Sunday; noon UTC is Sunday in every zone within twelve hours.
  platform::ManualClock clock(
      std::chrono::system_clock::time_point(std::chrono::seconds(1704628800)));
  platform::ScopedClock installed(clock);
  uint8_t day = 0, hour = 0, minute = 0;
  GetLocalTimeParts(&day, &hour, &minute);
  EXPECT_EQ(day, 64);
  EXPECT_EQ(GetSecondsSince1970(), 1704628800);
  EXPECT_GT(GetOSVersion(), 2.0);
}

}  // namespace
}  // namespace wayline
