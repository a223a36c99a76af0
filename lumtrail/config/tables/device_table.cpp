#include "lumtrail/config/settings/settings.h"
#include "lumtrail/config/tables/config_tables.h"
#include "lumtrail/db/schema/schema_names.h"
#include "lumtrail/db/value/exceptions.h"

namespace com_Telmora_Corrowin {
namespace {

namespace Devices = dbl::schema::DEVICES;
namespace UserDevice = dbl::schema::USER_DEVICE;
namespace Users = dbl::schema::USERS;

// Devices in these states are not active.
constexpr int32_t kDeviceStatusInactiveFirst = 1;
constexpr int32_t kDeviceStatusInactiveSecond = 2;

std::u16string Decimal(int32_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

int32_t CDeviceTable::GetDeviceId(const std::u16string& name) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Devices::DEVICE_ID);
  select.AddTable(Devices::TABLE);
  select.AddWhereCondition(Devices::DEVICE_NAME, kEquals, Literal(name));
  select.AddWhere(std::u16string(Devices::SOFT_DELETE_DT) + u" IS NULL");
  return ScalarInt(connection_, select.GetSQL());
}

int32_t CDeviceTable::CreateDevice(const std::u16string& name) {
  if (!name.empty() && GetDeviceId(name) != 0) {
    throw CArgumentException(u"Device already defined.");
  }
  dbl::InsertBuilder insert(connection_, Devices::TABLE);
  insert.SetIdentityColumn(Devices::DEVICE_ID);
  insert.AddColumnValue(Devices::DEVICE_NAME, name);
  return InsertWithIdentity(connection_, insert);
}

void CDeviceTable::ReadDeviceInfo(int32_t id, std::u16string& name, dbl::DateTime& time,
                                  int32_t& node) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Devices::DEVICE_NAME);
  select.AddColumn(Devices::LAST_SETTINGS_UPD_DT);
  select.AddColumn(Devices::CLUSTER_NODE_ID);
  select.AddTable(Devices::TABLE);
  select.AddWhereCondition(Devices::DEVICE_ID, kEquals, Literal(id));
  const dbl::DBRowList rows = connection_.ExecuteQueryGetAllRows(select.GetSQL());
  if (rows.empty()) throw CArgumentException(u"Device does not exist.");
  const dbl::DBRow& row = rows.front();
  name.clear();
  if (!row.GetValue(Devices::DEVICE_NAME).IsNull()) {
    name = TrimWhitespace(row.GetValue(Devices::DEVICE_NAME).GetString());
  }
  if (!row.GetValue(Devices::LAST_SETTINGS_UPD_DT).IsNull()) {
    time = row.GetValue(Devices::LAST_SETTINGS_UPD_DT).GetDateTime();
  }
  const dbl::SQLValue& cluster = row.GetValue(Devices::CLUSTER_NODE_ID);
  node = cluster.IsNull() ? 0 : cluster.GetInt();
}

void CDeviceTable::WriteDeviceInfo(int32_t id, const std::u16string& name,
                                   const dbl::DateTime& time) {
  dbl::UpdateBuilder update(connection_, Devices::TABLE);
  update.AddColumnValue(Devices::DEVICE_NAME, name);
  if (time.GetFlags() != 0 || time.GetValue() != 0) {
    update.AddColumnValue(Devices::LAST_SETTINGS_UPD_DT, time);
  }
  update.AddWhereCondition(Devices::DEVICE_ID, kEquals, Literal(id));
  if (connection_.ExecuteCommand(update.GetSQL()) != 1) {
    throw CDataException(u"Device info write failed.");
  }
}

void CDeviceTable::DeleteDevice(int32_t id) {
  dbl::DeleteBuilder remove(connection_, Devices::TABLE);
  remove.AddWhereCondition(Devices::DEVICE_ID, kEquals, Literal(id));
  connection_.ExecuteCommand(remove.GetSQL());
}

SettingsList<CDeviceSettings> CDeviceTable::ListDevices(bool active_only) {
  const std::u16string devices = Devices::TABLE;
  const std::u16string user_device = UserDevice::TABLE;
  dbl::SelectBuilder select(connection_);
  select.AddTable(devices);
  select.AddColumn(devices + u"." + Devices::DEVICE_ID);
  select.AddLeftOuterJoin(devices, user_device,
                          u"(" + devices + u"." + Devices::DEVICE_ID + u" = " + user_device + u"." +
                              UserDevice::DEVICE_ID + u")");
  select.AddWhere(devices + u"." + Devices::SOFT_DELETE_DT + u" IS NULL ");
  const std::u16string is_server = UserDevice::IS_SERVER;
  select.AddWhere(u"( " + is_server + u" IS NULL OR " + is_server + u" = " + Literal(false) +
                  u" )");
  if (active_only) {
    // An unnamed device whose validation code has expired is not active; one without expiry
    // is.
    const std::u16string name = Devices::DEVICE_NAME;
    const std::u16string expiry = UserDevice::VALCODE_EXP_DT;
    select.AddWhere(u"( NOT (" + name + u" IS NULL AND " + expiry + u" IS NOT NULL AND " + expiry +
                    u" < " + Now() + u" ))");
    const std::u16string status = Devices::DEVICE_STATUS;
    select.AddWhere(u"(" + status + u" IS NULL " + u" OR " + u"(" + status + u" <> " +
                    Decimal(kDeviceStatusInactiveFirst) + u" AND " + status + u" <> " +
                    Decimal(kDeviceStatusInactiveSecond) + u")" + u")");
  }
  std::vector<int32_t> ids;
  {
    const std::unique_ptr<dbl::Cursor> cursor = connection_.ExecuteQuery(select.GetSQL());
    for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext()) {
      ids.push_back(cursor->GetRow().GetValue(0).GetInt());
    }
  }
  SettingsList<CDeviceSettings> list;
  for (const int32_t id : ids) list.AddTail(CDeviceSettings(id));
  return list;
}

SettingsList<CDeviceSettings> CDeviceTable::ListActiveDevices() { return ListDevices(true); }

int32_t CUserDeviceTable::GetUserId(int32_t device_id) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(UserDevice::USER_ID);
  select.AddTable(UserDevice::TABLE);
  select.AddWhereCondition(UserDevice::DEVICE_ID, kEquals, Literal(device_id));
  return ScalarInt(connection_, select.GetSQL());
}

void CUserTable::ReadUserNames(int32_t user_id, std::u16string& user_name,
                               std::u16string& groupware_user_name) {
  user_name.clear();
  groupware_user_name.clear();
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Users::USER_NAME);
  select.AddColumn(Users::NOTES_USER_NAME);
  select.AddTable(Users::TABLE);
  select.AddWhereCondition(Users::USER_ID, kEquals, Literal(user_id));
  const dbl::DBRowList rows = connection_.ExecuteQueryGetAllRows(select.GetSQL());
  if (rows.size() != 1) return;
  const dbl::DBRow& row = rows.front();
  if (!row.GetValue(Users::USER_NAME).IsNull()) {
    user_name = TrimWhitespace(row.GetValue(Users::USER_NAME).GetString());
  }
  if (!row.GetValue(Users::NOTES_USER_NAME).IsNull()) {
    groupware_user_name =
        TrimWhitespace(row.GetValue(Users::NOTES_USER_NAME).GetBinaryAsUtf8String());
  }
}

}  // namespace com_Telmora_Corrowin
