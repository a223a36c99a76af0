#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "lumtrail/config/config.h"
#include "lumtrail/config/settings/device_property_map.h"
#include "lumtrail/config/tables/sql_helpers.h"
#include "lumtrail/db/schema/schema_names.h"
#include "lumtrail/db/value/exceptions.h"
#include "lumtrail/db/value/text_functions.h"
#include "tests/lumtrail/config/store_fixture.h"

namespace lt_config_test {
namespace {

using cfg::CConfig;
namespace Devices = dbl::schema::DEVICES;
namespace UserDevice = dbl::schema::USER_DEVICE;

constexpr int32_t kServerName = 1;
constexpr int32_t kServerPort = 2;
constexpr int32_t kSsPort = 9;
constexpr int32_t kUseHttps = 20;
constexpr int32_t kInboxPreview = 301;
constexpr int32_t kInboxPastDays = 302;

class TablesTest : public StoreTest {
 protected:
  struct DeviceRow {
    std::optional<std::u16string> name;
    std::optional<int32_t> status;
    bool deleted = false;
    std::optional<double> expiry_days_from_now;  // with a USER_DEVICE row
    bool server = false;
  };

  int32_t AddDevice(const DeviceRow& row) {
    dbl::InsertBuilder insert(*connection_, Devices::TABLE);
    insert.SetIdentityColumn(Devices::DEVICE_ID);
    if (row.name) {
      insert.AddColumnValue(Devices::DEVICE_NAME, *row.name);
    } else {
      insert.AddColumnValueText(Devices::DEVICE_NAME, u"NULL");
    }
    if (row.status) insert.AddColumnValue(Devices::DEVICE_STATUS, *row.status);
    if (row.deleted)
      insert.AddColumnValueText(Devices::SOFT_DELETE_DT, connection_->CurrentTimestampSQL());
    const int32_t id = cfg::InsertWithIdentity(*connection_, insert);
    CConfig::GetInstance()->Tables().ConfigIds().CreateDeviceConfigId(id);
    if (row.expiry_days_from_now || row.server) {
      dbl::InsertBuilder link(*connection_, UserDevice::TABLE);
      link.SetIdentityColumn(UserDevice::USER_DEVICE_ID);
      link.AddColumnValue(UserDevice::DEVICE_ID, id);
      link.AddColumnValue(UserDevice::USER_ID, 0);
      if (row.expiry_days_from_now) {
        link.AddColumnValue(
            UserDevice::VALCODE_EXP_DT,
            dbl::DateTime(dbl::DateTime::Now().GetValue() + *row.expiry_days_from_now));
      }
      link.AddColumnValue(UserDevice::IS_SERVER, row.server);
      cfg::InsertWithIdentity(*connection_, link);
    }
    return id;
  }

  std::set<int32_t> Ids(cfg::SettingsList<cfg::CDeviceSettings> list) {
    std::set<int32_t> ids;
    for (const cfg::CDeviceSettings& device : list) ids.insert(device.GetDeviceId());
    return ids;
  }
};

TEST_P(TablesTest, ActiveDevicesLeaveOutDeletedServerExpiredAndBlockedOnes) {
  const int32_t named = AddDevice({u"a", std::nullopt, false, std::nullopt, false});
  const int32_t pending_no_expiry =
      AddDevice({std::nullopt, std::nullopt, false, std::nullopt, false});
  const int32_t pending_valid = AddDevice({std::nullopt, 0, false, 1.0, false});
  const int32_t pending_expired = AddDevice({std::nullopt, std::nullopt, false, -1.0, false});
  const int32_t blocked = AddDevice({u"b", 1, false, std::nullopt, false});
  const int32_t disabled = AddDevice({u"c", 2, false, std::nullopt, false});
  AddDevice({u"d", std::nullopt, true, std::nullopt, false});
  AddDevice({u"e", std::nullopt, false, std::nullopt, true});

  CConfig* config = CConfig::GetInstance();
  EXPECT_EQ(Ids(config->GetDevices()),
            (std::set<int32_t>{named, pending_no_expiry, pending_valid}));
  EXPECT_EQ(Ids(config->Tables().Devices().ListDevices(false)),
            (std::set<int32_t>{named, pending_no_expiry, pending_valid, pending_expired, blocked,
                               disabled}));
  EXPECT_EQ(config->GetGroupwareDevicesOfNode(77).GetCount(), 0);
}

TEST_P(TablesTest, GroupwareDevicesHaveAGroupwareUser) {
  const int32_t plain = AddDevice({u"a", std::nullopt, false, std::nullopt, false});
  const int32_t mailed = AddDevice({u"b", std::nullopt, false, std::nullopt, false});
  Run(u"INSERT INTO USERS (USER_NAME) VALUES ('U1')");
  const auto statement = connection_->CreatePreparedStatement(
      u"INSERT INTO USERS (USER_NAME, NOTES_USER_NAME) VALUES ('U2', ?)");
  cfg::BindBytes(*statement, u"n", dbl::StringToUtf8ByteArray(u" Notes U2 "));
  connection_->ExecuteCommand(*statement);
  const int32_t u1 = Count(u"SELECT USER_ID FROM USERS WHERE USER_NAME = 'U1'");
  const int32_t u2 = Count(u"SELECT USER_ID FROM USERS WHERE USER_NAME = 'U2'");
  Run(u"INSERT INTO USER_DEVICE (USER_ID, DEVICE_ID) VALUES (" + connection_->FormatValue(u1) +
      u", " + connection_->FormatValue(plain) + u")");
  Run(u"INSERT INTO USER_DEVICE (USER_ID, DEVICE_ID) VALUES (" + connection_->FormatValue(u2) +
      u", " + connection_->FormatValue(mailed) + u")");
  Run(u"UPDATE DEVICES SET CLUSTER_NODE_ID = 5 WHERE DEVICE_ID = " +
      connection_->FormatValue(mailed));
  CConfig* config = CConfig::GetInstance();
  const auto list = config->GetGroupwareDevices();
  ASSERT_EQ(list.GetCount(), 1);
  const cfg::CDeviceSettings& device = *list.begin();
  EXPECT_EQ(device.GetDeviceId(), mailed);
  EXPECT_EQ(device.GetUserName(), u"U2");
  EXPECT_EQ(device.GetGroupwareUserName(), u"Notes U2");
  EXPECT_EQ(device.GetClusterNodeId(), 5);
  EXPECT_EQ(Ids(config->GetGroupwareDevicesOfNode(5)), std::set<int32_t>{mailed});
  EXPECT_EQ(cfg::CDeviceSettings(plain).GetUserName(), u"U1");
}

TEST_P(TablesTest, SubfolderValuesKeepTheirNameModeAndConfiguration) {
  cfg::CTemplateSettings first = CConfig::GetInstance()->CreateTemplate(u"a", u"");
  cfg::CTemplateSettings second = CConfig::GetInstance()->CreateTemplate(u"b", u"");
  cfg::CSubfolderSettings inbox = first.GetSubfolder(u"Inbox");
  inbox.SetInt(kInboxPreview, 5);
  inbox.GetProp(kInboxPreview)->SetDisplayMode(2);
  first.GetSubfolder(u"Sent").SetInt(kInboxPastDays, 9);
  second.GetSubfolder(u"Inbox").SetInt(kInboxPreview, 7);

  const auto rows = connection_->ExecuteQueryGetAllRows(
      u"SELECT SUBFOLDER_NAME FROM CFG_SUBFOLDER_PROP_VALUES WHERE CONFIG_ID = " +
      connection_->FormatValue(first.GetConfigId()) + u" AND PROP_ID = 301");
  ASSERT_EQ(rows.size(), 1u);
  const dbl::CByteArray stored = rows.front().GetValue(0).GetBinary();
  ASSERT_EQ(stored.GetSize(), IsVescor() ? 512 : 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.GetData()), 5), "Inbox");
  for (int32_t i = 5; i < stored.GetSize(); ++i) ASSERT_EQ(stored.GetData()[i], 0);

  // A bulk read takes the display mode too, so the next write keeps it.
  cfg::CSubfolderSettings reread(first.GetConfigId(), u"Inbox");
  const auto props = reread.GetProps();
  ASSERT_EQ(props.GetCount(), 1);
  cfg::CProp* preview = *props.begin();
  EXPECT_EQ(preview->GetInt(), 5);
  preview->SetInt(6);
  EXPECT_EQ(Count(u"SELECT DISPLAY_MODE FROM CFG_SUBFOLDER_PROP_VALUES WHERE PROP_ID = 301 AND "
                  u"CONFIG_ID = " +
                  connection_->FormatValue(first.GetConfigId())),
            2);
  EXPECT_EQ(cfg::CSubfolderSettings(first.GetConfigId(), u"Inbox").GetInt(kInboxPreview), 6);

  std::set<std::u16string> names;
  for (const cfg::CSubfolderSettings& folder : first.GetSubfolders())
    names.insert(folder.GetName());
  EXPECT_EQ(names, (std::set<std::u16string>{u"Inbox", u"Sent"}));
  first.DeleteSubfolder(u"Inbox");
  EXPECT_EQ(first.GetSubfolders().GetCount(), 1);
  EXPECT_EQ(cfg::CSubfolderSettings(second.GetConfigId(), u"Inbox").GetInt(kInboxPreview), 7);
}

TEST_P(TablesTest, ADevicesValueBeatsItsTemplatesWhichBeatsTheDefault) {
  CConfig* config = CConfig::GetInstance();
  const int32_t template_id = config->Tables().Templates().CreateTemplate(u"t", u"");
  const int32_t template_config = config->Tables().ConfigIds().CreateTemplateConfigId(template_id);
  const int32_t device = AddDevice({u"pad", std::nullopt, false, std::nullopt, false});
  cfg::CTemplateSettings parent(template_id);
  parent.SetString(kServerName, u"from template");
  parent.SetInt(kServerPort, 90);
  cfg::CDeviceSettings own(device);
  own.SetString(kServerName, u"own");
  own.GetProp(kUseHttps)->SetValueText(u"false");

  EXPECT_EQ(cfg::DevicePropertyMap(device).GetInt(kServerPort), 5001);  // no parent yet
  Run(u"UPDATE CFG_IDS SET PARENT_TEMPLATE_ID = " + connection_->FormatValue(template_id) +
      u" WHERE DEVICE_ID = " + connection_->FormatValue(device));
  ASSERT_NE(template_config, own.GetConfigId());

  const cfg::DevicePropertyMap map(device);
  EXPECT_EQ(map.GetString(kServerName), u"own");
  EXPECT_FALSE(map.Get(kServerName).IsFromTemplate());
  EXPECT_EQ(map.GetInt(kServerPort), 90);
  EXPECT_TRUE(map.Get(kServerPort).IsFromTemplate());
  EXPECT_TRUE(map.GetBool(kUseHttps));
  EXPECT_EQ(map.GetInt(kSsPort), 0);
  EXPECT_FALSE(map.Get(kSsPort).IsFromTemplate());
  try {
    map.GetInt(kServerName);
    FAIL();
  } catch (const cfg::CDataException& error) {
    EXPECT_EQ(error.GetMessage(), u"Invalid property type for property (1)");
  }
  EXPECT_THROW(map.Get(4242), cfg::CArgumentException);
}

TEST_P(TablesTest, ChangesSinceATimeListTheConfigurationsTouchedLater) {
  cfg::CTemplateSettings settings = CConfig::GetInstance()->CreateTemplate(u"t", u"");
  cfg::SettingsList<cfg::CConfigChange> changes;
  const dbl::DateTime since(1.0);
  const dbl::DateTime latest =
      CConfig::GetInstance()->Tables().ConfigIds().GetChangesSince(since, changes);
  ASSERT_EQ(changes.GetCount(), 1);
  EXPECT_EQ(changes.begin()->templateId, settings.GetTemplateId());
  EXPECT_EQ(changes.begin()->deviceId, 0);
  EXPECT_TRUE(latest > since);
  EXPECT_EQ(CConfig::GetInstance()->Tables().ConfigIds().GetChangesSince(latest, changes), latest);
  EXPECT_EQ(changes.GetCount(), 0);
}

LT_CONFIG_INSTANTIATE(TablesTest);

}  // namespace
}  // namespace lt_config_test
