#include <gtest/gtest.h>

#include <thread>

#include "common/time/zone_settings.h"
#include "tests/support/temp_home.h"
#include "vexa/core/datetime/client_zones.h"
#include "vexa/core/datetime/compact_date_time.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/list/locked_list.h"
#include "vexa/core/registry/registry_values.h"
#include "vexa/core/sync/locks.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

TEST(CompactDateTime, BytesWireAndPrintableForm) {
  ClearLastError();
  CvoDateTime when;
  ASSERT_EQ(when.Set(2024, 2, 29, 13, 45, 30), 0);
  EXPECT_EQ(when.bytes(), (std::array<uint8_t, 8>{0xE8, 0x07, 2, 0x1D, 0x0D, 0x2D, 0x1E, 0}));
  EXPECT_EQ(when.ToPrintable(), u"\x36\x68\x23\x3E\x2E\x4E\x3F");
  CvoDateTime back;
  ASSERT_EQ(back.FromPrintable(when.ToPrintable()), 0);
  EXPECT_EQ(back, when);
  EXPECT_EQ(CvoDateTime().ToPrintable(), u"\x35\x48\x2D\x3F\x21\x21\x21");
  CvoDateTime bad;
  EXPECT_EQ(bad.Set(2024, 13, 1, 0, 0, 0), kErrMonthRange);
  EXPECT_TRUE(bad.IsEmpty());
  ClearLastError();
  EXPECT_EQ(bad.Set(2024, 2, 31, 0, 0, 0), 0);
  CvoDateTime hour;
  hour.Set(-1, -1, -1, 10, -1, -1);
  int32_t year = -9;
  int32_t month = -9;
  int32_t h = -9;
  hour.Get(&year, &month, nullptr, &h, nullptr, nullptr);
  EXPECT_EQ(year, 0);
  EXPECT_EQ(month, 0);
  EXPECT_EQ(h, 10);
  CvoDateTime zero_month;
  EXPECT_EQ(zero_month.FromPrintable(hour.ToPrintable()), kErrMonthRange);
  ClearLastError();
}

TEST(VoString, FindsMidsDeletesAndBackslashes) {
  const CvoString abcb(u"abcb");
  EXPECT_EQ(abcb.Find(u"b", 2), 3);
  EXPECT_EQ(abcb.Find(u"b", 5), -1);
  EXPECT_EQ(abcb.ReverseFind(u"b", 2), 1);
  CvoString abcdef(u"abcdef");
  EXPECT_EQ(abcdef.Mid(2, 3).View(), u"cde");
  EXPECT_EQ(abcdef.Mid(4, 3).View(), u"");
  abcdef.Delete(4, 10);
  EXPECT_EQ(abcdef.View(), u"abcd");
  CvoString folder(u"C:\\Data");
  folder.AddBackslash();
  folder.AddBackslash();
  EXPECT_EQ(folder.View(), u"C:\\Data\\");
  CvoString empty;
  EXPECT_EQ(empty.GetAt(0), 0);
  empty.AddBackslash();
  EXPECT_EQ(empty.View(), u"\\");
  CvoString kept(u"x");
  kept = static_cast<const char16_t*>(nullptr);
  EXPECT_EQ(kept.View(), u"x");
  EXPECT_EQ((CvoString(u"a") + u"").View(), u"a");
  EXPECT_EQ(SanitizeName(u"My App-1"), u"My_App_1");
  const std::u16string guid = CreateGuidText();
  EXPECT_EQ(guid.size(), 32u);
  EXPECT_FALSE(IsUnusableGuidText(guid));
  EXPECT_TRUE(IsUnusableGuidText(std::u16string(31, u'0')));
  EXPECT_TRUE(IsUnusableGuidText(u"0000f0ff000000000000000000000000"));
}

TEST(LockedList, CursorMovesOnAndBackAsNodesGo) {
  std::vector<int> deleted;
  int x = 1;
  int y = 2;
  int z = 3;
  {
    CvoList<int> list([&deleted](int* e) { deleted.push_back(*e); });
    EXPECT_TRUE(list.IsEOF());
    EXPECT_TRUE(list.IsBOF());
    EXPECT_EQ(list.MoveFirst(), nullptr);
    list.Add(&x);
    list.Add(&y);
    list.Add(&z);
    EXPECT_EQ(list.GetCurrent(), &z);
    EXPECT_EQ(list.MoveFirst(), &x);
    EXPECT_EQ(list.MoveNext(), &y);
    EXPECT_EQ(list.MoveNext(), &z);
    EXPECT_EQ(list.MoveNext(), nullptr);
    EXPECT_TRUE(list.IsEOF());
    EXPECT_EQ(list.MoveNext(), nullptr);
    EXPECT_TRUE(list.IsEOF());
    EXPECT_EQ(list.RemoveAt(3), -1);
    EXPECT_TRUE(deleted.empty());
    list.MoveFirst();
    list.MoveNext();
    list.MoveNext();
    list.RemoveCurrent();  // the tail: the cursor moves back
    EXPECT_EQ(list.GetCurrent(), &y);
    list.MoveFirst();
    list.RemoveCurrent();  // the head: the cursor moves on
    EXPECT_EQ(list.GetCurrent(), &y);
    list.RemoveCurrent();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.IsEOF() && list.IsBOF());
    EXPECT_EQ(list.GetCurrent(), nullptr);
    list.Add(&x);
    list.Add(&y);
  }
  EXPECT_EQ(deleted, (std::vector<int>{3, 1, 2, 1, 2}));
}

TEST(Locks, ScopeLockReleasesWhatItHolds) {
  struct Counting : CvoLockableObject {
    int held = 0;
    void Lock() override { ++held; }
    void Unlock() override { --held; }
  } object;
  {
    CvoAutoLock none(nullptr);
    none.Unlock();
  }
  {
    CvoAutoLock hold(&object);
    hold.Lock();
    hold.Lock();
    hold.Unlock();
    EXPECT_EQ(object.held, 2);
  }
  EXPECT_EQ(object.held, 0);
}

TEST(Locks, ThreadEventsWaitAndSignal) {
  CvoEvent manual(true, false);
  EXPECT_EQ(manual.Wait(0), CvoEvent::kTimedOut);
  manual.Set();
  EXPECT_EQ(manual.Wait(0), CvoEvent::kSignalled);
  EXPECT_EQ(manual.Wait(0), CvoEvent::kSignalled);
  CvoEvent automatic(false, false);
  std::thread setter([&automatic] { automatic.Set(); });
  EXPECT_EQ(automatic.WaitInfinite(), CvoEvent::kSignalled);
  setter.join();
  EXPECT_EQ(automatic.Wait(0), CvoEvent::kTimedOut);
}

TEST(RegistryValues, ReadWriteAndDefaults) {
  qv_test::TempHome home;
  const auto user = platform::RegistryHive::kCurrentUser;
  const std::u16string key = u"software\\Quorvane\\Messaging Client";
  EXPECT_FALSE(RegWriteDwordValue(user, key, u"Level", 2));
  ASSERT_EQ(platform::Registry(user).CreateKey(key), platform::SystemError::kSuccess);
  ASSERT_TRUE(RegWriteDwordValue(user, key, u"Level", 2));
  bool flag = false;
  EXPECT_TRUE(RegReadBoolValueWithDefault(user, key, u"Level", false, &flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(RegReadBoolValueWithDefault(user, key, u"Missing", true, &flag));
  EXPECT_TRUE(flag);
  ASSERT_TRUE(RegWriteStringValue(user, key, u"DeviceID", u"abc"));
  std::u16string text;
  ASSERT_TRUE(RegReadStringValue(user, key, u"DeviceID", &text));
  EXPECT_EQ(text, u"abc");
  // A value stored without its terminator ends at its size.
  const uint8_t bare[] = {'x', 0, 'y', 0};
  ASSERT_EQ(platform::Registry(user).SetValue(key, u"Bare", platform::RegistryType::kString, bare),
            platform::SystemError::kSuccess);
  ASSERT_TRUE(RegReadStringValue(user, key, u"Bare", &text));
  EXPECT_EQ(text, u"xy");
  EXPECT_TRUE(RegCreateSubKey(user, key, u"DataFolder"));
  EXPECT_FALSE(RegCreateSubKey(user, u"no\\such\\key", u"Sub"));
  EXPECT_TRUE(RegDeleteValue(user, key, u"DeviceID"));
  EXPECT_FALSE(RegReadStringValue(user, key, u"DeviceID", &text));
}

}  // namespace
}  // namespace vo

namespace vo {
namespace {

TEST(ClientZones, ServerZoneSettingsAreIgnored) {
  qv_test::TempHome home;
  const platform::Registry machine(platform::RegistryHive::kLocalMachine);
  const std::u16string key =
      u"software\\Quorvane\\Quorvane Messaging Server\\Server\\TimeZoneInformation";
  ASSERT_EQ(machine.CreateKey(key), platform::SystemError::kSuccess);
  ASSERT_EQ(machine.SetDword(key, u"DisableDST", 1), platform::SystemError::kSuccess);
  ASSERT_EQ(machine.SetDword(key, u"TZIndex", 3), platform::SystemError::kSuccess);
  UseClientZoneRules();
  const ZoneSettings settings = ReadZoneSettings();
  EXPECT_FALSE(settings.key_present);
  EXPECT_FALSE(settings.daylight_disabled);
  EXPECT_FALSE(settings.zone_index.has_value());
  UseServerZoneSettings(true);
}

}  // namespace
}  // namespace vo
