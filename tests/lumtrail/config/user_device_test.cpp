#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "lumtrail/config/config.h"
#include "lumtrail/config/nodes/lb_nodes.h"
#include "lumtrail/config/settings/device_property_map.h"
#include "lumtrail/config/users/user_device_store.h"
#include "lumtrail/db/value/exceptions.h"
#include "tests/lumtrail/config/store_fixture.h"

namespace lt_config_test {
namespace {

using cfg::UserDeviceStore;

constexpr double kSecondInDays = 1.0 / 86400;

class UserDeviceTest : public StoreTest {
 protected:
  struct Registered {
    int32_t device = 0;
    int32_t user = 0;
    int32_t link = 0;
  };
  Registered Register(const std::u16string& user, const std::u16string& code,
                      const dbl::DateTime& expiry = dbl::DateTime()) {
    Registered out;
    store_->RegisterUserDevice(user, code, u" Notes " + user + u" ", out.device, out.user, expiry,
                               &out.link);
    return out;
  }
  std::u16string Refusal(const std::u16string& user, const std::u16string& code,
                         const std::u16string& device) {
    try {
      store_->ActivateDevice(user, code, device);
    } catch (const dbl::DBException&) {
      return u"database";
    } catch (const cfg::CException& error) {
      return error.GetMessage();
    }
    return u"";
  }
  int32_t ConfigRows(int32_t device) {
    return Count(u"SELECT COUNT(*) FROM CFG_IDS WHERE DEVICE_ID = " +
                 connection_->FormatValue(device));
  }

  void SetUp() override {
    StoreTest::SetUp();
    store_ = std::make_unique<UserDeviceStore>(*connection_);
  }
  void TearDown() override {
    store_.reset();
    StoreTest::TearDown();
  }

  std::unique_ptr<UserDeviceStore> store_;
};

TEST_P(UserDeviceTest, RegistrationAddsNodeUserDeviceConfigurationAndRole) {
  const Registered alice = Register(u"alice", u"a'b?c");
  EXPECT_GT(alice.device, 0);
  EXPECT_GT(alice.link, 0);
  cfg::LBNode node;
  ASSERT_TRUE(cfg::LBNodes::GetNodeByName(cfg::GetLocalComputerName(), node));
  EXPECT_EQ(node.port, 5001);
  EXPECT_EQ(node.status, 1);
  EXPECT_FALSE(node.isController);
  EXPECT_EQ(Count(u"SELECT CLUSTER_NODE_ID FROM DEVICES"), node.nodeId);
  EXPECT_EQ(Count(u"SELECT ROLE_ID FROM PELK_DEVICE_ROLE"), 2);
  EXPECT_EQ(ConfigRows(alice.device), 1);

  std::u16string user, device, notes;
  store_->GetDeviceUserNames(alice.device, user, device, notes);
  EXPECT_EQ(user, u"ALICE");
  EXPECT_EQ(device, u"");
  EXPECT_EQ(notes, u"NOTES ALICE");
  store_->GetDeviceUserDisplayNames(alice.device, user, device, notes);
  EXPECT_EQ(user, u"alice");
  EXPECT_EQ(notes, u"Notes alice");
  EXPECT_TRUE(store_->UserHasDevices(u"Alice"));
  EXPECT_TRUE(store_->UserIdHasDevices(alice.user));
  EXPECT_FALSE(store_->UserHasActivatedDevice(u"alice"));
  EXPECT_FALSE(store_->IsDeviceActivated(alice.device));

  // A second registration finds the node.
  Register(u"bob", u"x");
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM LB_NODES"), 1);
}

TEST_P(UserDeviceTest, ActivationChecksTheCodeItsExpiryAndKeepsOneConfiguration) {
  const Registered alice = Register(u"alice", u"a'b?c");
  EXPECT_EQ(Refusal(u"alice", u"a'b", u"pad"), u"Invalid ValCode");
  EXPECT_FALSE(store_->IsDeviceNameInUse(u"pad"));
  EXPECT_EQ(Refusal(u"ALICE", u"a'b?c", u"pad"), u"");
  EXPECT_EQ(ConfigRows(alice.device), 1);
  EXPECT_TRUE(store_->IsDeviceActivated(alice.device));
  EXPECT_TRUE(store_->IsDeviceNameInUse(u"pad"));
  EXPECT_EQ(store_->GetDeviceIdByName(u"pad"), alice.device);
  EXPECT_EQ(Refusal(u"alice", u"a'b?c", u"pad"), u"Device already Activated");
  EXPECT_EQ(Refusal(u"nobody", u"x", u"pad"), u"Invalid update criteria");

  Register(u"old", u"c", dbl::DateTime(dbl::DateTime::Now().GetValue() - 2 * kSecondInDays));
  EXPECT_EQ(Refusal(u"old", u"c", u"d1"), u"ValCode Expired");
  Register(u"fresh", u"c", dbl::DateTime(dbl::DateTime::Now().GetValue() + 1));
  EXPECT_EQ(Refusal(u"fresh", u"c", u"d2"), u"");
}

TEST_P(UserDeviceTest, APendingDeviceDoesNotHideAnActivatedOne) {
  const Registered first = Register(u"carol", u"1");
  const Registered second = Register(u"carol", u"2");
  EXPECT_EQ(Refusal(u"carol", u"1", u"pad"), u"Invalid update criteria");
  store_->SetDeviceName(second.device, u"pad");
  EXPECT_TRUE(store_->UserHasActivatedDevice(u"carol"));
  EXPECT_TRUE(store_->UserIdHasActivatedDevice(first.user) ||
              store_->UserIdHasActivatedDevice(second.user));
  EXPECT_TRUE(store_->UserIdHasActivatedDevice(second.user));
  EXPECT_FALSE(store_->UserIdHasActivatedDevice(first.user));
  try {
    store_->SetDeviceName(9999, u"x");
    FAIL();
  } catch (const cfg::CException& error) {
    EXPECT_EQ(error.GetMessage(), u"Update failed: Invalid DeviceId");
  }
}

TEST_P(UserDeviceTest, LookupsOfMissingDevicesFailAsDatabaseErrors) {
  Run(u"INSERT INTO DEVICES (DEVICE_NAME, DEVICE_TYPE) VALUES ('lone', ' phone ')");
  const int32_t lone = Count(u"SELECT DEVICE_ID FROM DEVICES");
  EXPECT_EQ(store_->GetDeviceType(lone), u"phone");
  std::u16string user, device, notes;
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { store_->GetDeviceUserNames(lone, user, device, notes); },
           [&] { store_->GetDeviceType(lone + 1); }, [&] { store_->GetDeviceIdByName(u"none"); }}) {
    EXPECT_THROW(call(), dbl::DBException);
  }
  dbl::DateTime time;
  try {
    store_->SetDevicePropertyValue(lone, 1, u"x", time, 0);
    FAIL();
  } catch (const dbl::DBException& error) {
    EXPECT_EQ(error.GetMessage(), u"Device doesn't exist");
  }
  std::u16string value;
  int32_t mode = 0;
  EXPECT_FALSE(store_->GetDevicePropertyValue(lone, 1, value, time, mode));

  // A soft-deleted device still has its user's names.
  const Registered gone = Register(u"gone", u"c");
  Run(u"UPDATE DEVICES SET SOFT_DELETE_DT = " + connection_->CurrentTimestampSQL() +
      u" WHERE DEVICE_ID = " + connection_->FormatValue(gone.device));
  store_->GetDeviceUserNames(gone.device, user, device, notes);
  EXPECT_EQ(user, u"GONE");
  EXPECT_FALSE(store_->DeviceExists(gone.device));
  EXPECT_TRUE(store_->DeviceExists(lone));
}

TEST_P(UserDeviceTest, DevicePropertiesAreUpsertedWithoutDuplicates) {
  const Registered pad = Register(u"dave", u"c");
  dbl::DateTime written;
  store_->SetDevicePropertyValue(pad.device, 1, u"h\u00e9", written, 3);
  store_->SetDevicePropertyValue(pad.device, 1, u"host", written, 4);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM CFG_PROP_VALUES WHERE PROP_ID = 1"), 1);
  std::u16string value;
  dbl::DateTime read;
  int32_t mode = 0;
  ASSERT_TRUE(store_->GetDevicePropertyValue(pad.device, 1, value, read, mode));
  EXPECT_EQ(value, u"host");
  EXPECT_EQ(mode, 4);
  EXPECT_EQ(read, written);
  EXPECT_FALSE(store_->GetDevicePropertyValue(pad.device, 2, value, read, mode));

  Run(u"INSERT INTO CFG_PROP_VALUES (PROP_ID, CONFIG_ID, DISPLAY_MODE) SELECT PROP_ID, CONFIG_ID, "
      u"DISPLAY_MODE FROM CFG_PROP_VALUES");
  store_->SetDevicePropertyValue(pad.device, 1, u"again", written, 0);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM CFG_PROP_VALUES WHERE PROP_ID = 1"), 2);
}

// Two server nodes on one database: one works through the configuration store, the other
// through its own connections, and each sees the other's writes.
TEST_P(UserDeviceTest, TwoNodesShareOneConfiguration) {
  const Registered pad = Register(u"erin", u"c");
  EXPECT_EQ(Refusal(u"erin", u"c", u"pad"), u"");
  cfg::CDeviceSettings on_first(u"pad");
  EXPECT_EQ(on_first.GetInt(2), 5001);

  UserDeviceStore second_node;
  dbl::DateTime time;
  second_node.SetDevicePropertyValue(pad.device, 2, u"6001", time, 0);
  EXPECT_EQ(on_first.GetInt(2), 6001);
  on_first.SetInt(2, 7001);
  std::u16string value;
  int32_t mode = -1;
  ASSERT_TRUE(second_node.GetDevicePropertyValue(pad.device, 2, value, time, mode));
  EXPECT_EQ(value, u"7001");
  EXPECT_EQ(cfg::DevicePropertyMap(pad.device).GetInt(2), 7001);

  cfg::LBNode other;
  other.computerName = u"second";
  other.status = 1;
  cfg::LBNodes::UpdateNodeStatus(other);
  EXPECT_EQ(cfg::LBNodes::OnlineNodeNames(), cfg::GetLocalComputerName() + u", SECOND");
}

// Server processes that register users while the node registers itself: each looks for this
// computer's row and adds it when missing, and together they leave one row.
TEST_P(UserDeviceTest, ParallelRegistrationsShareOneNodeRow) {
  constexpr int kRegistrations = 6;
  std::vector<std::thread> threads;
  threads.reserve(kRegistrations + 1);
  for (int i = 0; i < kRegistrations; ++i) {
    threads.emplace_back([i] {
      UserDeviceStore store;
      int32_t device = 0;
      int32_t user = 0;
      store.RegisterUserDevice(u"user" + std::u16string(1, static_cast<char16_t>(u'a' + i)), u"c",
                               u"n", device, user, dbl::DateTime());
    });
  }
  threads.emplace_back([] { cfg::LBNodes::RegisterLocalNode(); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM LB_NODES"), 1);
  EXPECT_EQ(Count(u"SELECT COUNT(DISTINCT CLUSTER_NODE_ID) FROM DEVICES"), 1);
}

LT_CONFIG_INSTANTIATE(UserDeviceTest);

}  // namespace
}  // namespace lt_config_test
