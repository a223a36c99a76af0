#include "lumtrail/config/users/user_device_store.h"

#include "lumtrail/config/nodes/lb_nodes.h"
#include "lumtrail/config/tables/config_tables.h"
#include "lumtrail/config/tables/sql_helpers.h"
#include "lumtrail/db/connection/connection_factory.h"
#include "lumtrail/db/schema/schema_names.h"
#include "lumtrail/db/value/exceptions.h"
#include "lumtrail/db/value/text_functions.h"

namespace com_Telmora_Corrowin {
namespace {

namespace Users = dbl::schema::USERS;
namespace Devices = dbl::schema::DEVICES;
namespace UserDevice = dbl::schema::USER_DEVICE;
namespace Roles = dbl::schema::PELK_DEVICE_ROLE;

constexpr char16_t kNotesParameter[] = u"notes";
constexpr char16_t kNotesDisplayParameter[] = u"notes_display";
constexpr char16_t kCodeParameter[] = u"code";

std::u16string Column(const char16_t* table, const char16_t* column) {
  return std::u16string(table) + u"." + column;
}

std::u16string Joined(const char16_t* left_table, const char16_t* left_column,
                      const char16_t* right_table, const char16_t* right_column) {
  return Column(left_table, left_column) + kEquals + Column(right_table, right_column);
}

void AddDeviceJoin(dbl::SelectBuilder& select) {
  select.AddWhere(
      Joined(Devices::TABLE, Devices::DEVICE_ID, UserDevice::TABLE, UserDevice::DEVICE_ID));
}

// The user's device rows: USERS to USER_DEVICE to DEVICES.
void AddAssigned(dbl::SelectBuilder& select) {
  select.AddWhere(Joined(Users::TABLE, Users::USER_ID, UserDevice::TABLE, UserDevice::USER_ID));
  AddDeviceJoin(select);
}

void AddNotDeleted(dbl::SelectBuilder& select) {
  select.AddWhere(Column(Devices::TABLE, Devices::SOFT_DELETE_DT) + u" IS NULL");
}

void AddNamed(dbl::SelectBuilder& select) {
  select.AddWhere(Column(Devices::TABLE, Devices::DEVICE_NAME) + u" IS NOT NULL");
}

bool IsZero(const dbl::DateTime& time) { return time.GetFlags() == 0 && time.GetValue() == 0; }

}  // namespace

UserDeviceStore::UserDeviceStore() : owned_(dbl::OpenDBConnection()), connection_(*owned_) {}

UserDeviceStore::UserDeviceStore(dbl::DBConnection& connection) : connection_(connection) {}

UserDeviceStore::~UserDeviceStore() = default;

bool UserDeviceStore::UserHasDevices(const std::u16string& user_name) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(u"COUNT(0)");
  select.AddTable(Devices::TABLE);
  select.AddTable(UserDevice::TABLE);
  select.AddTable(Users::TABLE);
  TextParameters texts;
  select.AddWhereCondition(Users::USER_NAME, kEquals, texts.Add(ToUpperEnglish(user_name)));
  AddAssigned(select);
  AddNotDeleted(select);
  return ScalarInt(connection_, *texts.Prepare(connection_, select.GetSQL())) > 0;
}

bool UserDeviceStore::UserHasActivatedDevice(const std::u16string& user_name) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Column(Devices::TABLE, Devices::DEVICE_NAME));
  select.AddTable(UserDevice::TABLE);
  select.AddTable(Users::TABLE);
  select.AddTable(Devices::TABLE);
  TextParameters texts;
  select.AddWhereCondition(Users::USER_NAME, kEquals, texts.Add(ToUpperEnglish(user_name)));
  AddAssigned(select);
  AddNotDeleted(select);
  // A pending device must not hide an activated one.
  AddNamed(select);
  return !connection_.ExecuteScalar(*texts.Prepare(connection_, select.GetSQL())).IsNull();
}

bool UserDeviceStore::UserIdHasDevices(int32_t user_id) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(u"COUNT(0)");
  select.AddTable(Devices::TABLE);
  select.AddTable(UserDevice::TABLE);
  select.AddWhereCondition(Column(UserDevice::TABLE, UserDevice::USER_ID), kEquals,
                           connection_.FormatValue(user_id));
  AddDeviceJoin(select);
  AddNotDeleted(select);
  return ScalarInt(connection_, select.GetSQL()) > 0;
}

bool UserDeviceStore::UserIdHasActivatedDevice(int32_t user_id) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Column(Devices::TABLE, Devices::DEVICE_NAME));
  select.AddTable(UserDevice::TABLE);
  select.AddTable(Devices::TABLE);
  select.AddWhereCondition(Column(UserDevice::TABLE, UserDevice::USER_ID), kEquals,
                           connection_.FormatValue(user_id));
  AddDeviceJoin(select);
  AddNotDeleted(select);
  AddNamed(select);
  return !connection_.ExecuteScalar(select.GetSQL()).IsNull();
}

bool UserDeviceStore::IsDeviceNameInUse(const std::u16string& device_name) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Column(Devices::TABLE, Devices::DEVICE_NAME));
  select.AddTable(UserDevice::TABLE);
  select.AddTable(Devices::TABLE);
  TextParameters texts;
  select.AddWhereCondition(Column(Devices::TABLE, Devices::DEVICE_NAME), kEquals,
                           texts.Add(device_name));
  AddDeviceJoin(select);
  AddNotDeleted(select);
  return !connection_.ExecuteScalar(*texts.Prepare(connection_, select.GetSQL())).IsNull();
}

bool UserDeviceStore::DeviceExists(int32_t device_id) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(u"COUNT(0)");
  select.AddTable(Devices::TABLE);
  select.AddWhereCondition(Devices::DEVICE_ID, kEquals, connection_.FormatValue(device_id));
  AddNotDeleted(select);
  return ScalarInt(connection_, select.GetSQL()) > 0;
}

bool UserDeviceStore::IsDeviceActivated(int32_t device_id) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Column(Devices::TABLE, Devices::DEVICE_NAME));
  select.AddTable(UserDevice::TABLE);
  select.AddTable(Devices::TABLE);
  select.AddWhereCondition(Column(Devices::TABLE, Devices::DEVICE_ID), kEquals,
                           connection_.FormatValue(device_id));
  AddDeviceJoin(select);
  AddNotDeleted(select);
  return !connection_.ExecuteScalar(select.GetSQL()).IsNull();
}

void UserDeviceStore::ReadDeviceUserNames(int32_t device_id, bool display,
                                          std::u16string& user_name, std::u16string& device_name,
                                          std::u16string& notes_user_name) {
  user_name.clear();
  device_name.clear();
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Column(Devices::TABLE, Devices::DEVICE_NAME));
  for (const char16_t* column : {Users::USER_NAME, Users::NOTES_USER_NAME, Users::USER_NAME_DISPLAY,
                                 Users::NOTES_USER_NAME_DISPLAY}) {
    select.AddColumn(Column(Users::TABLE, column));
  }
  select.AddTable(UserDevice::TABLE);
  select.AddTable(Devices::TABLE);
  select.AddTable(Users::TABLE);
  select.AddWhereCondition(Column(Devices::TABLE, Devices::DEVICE_ID), kEquals,
                           connection_.FormatValue(device_id));
  AddAssigned(select);
  const dbl::DBRowList rows = connection_.ExecuteQueryGetAllRows(select.GetSQL());
  if (rows.empty()) throw dbl::DBException(u"DeviceId doesn't exist");
  const dbl::DBRow& row = rows.front();
  device_name = dbl::TrimSpaces(row.GetValue(Devices::DEVICE_NAME).GetString());
  const char16_t* name_column = display ? Users::USER_NAME_DISPLAY : Users::USER_NAME;
  const char16_t* notes_column = display ? Users::NOTES_USER_NAME_DISPLAY : Users::NOTES_USER_NAME;
  user_name = dbl::TrimSpaces(row.GetValue(name_column).GetString());
  notes_user_name = row.GetValue(notes_column).GetBinaryAsUtf8String();
}

void UserDeviceStore::GetDeviceUserNames(int32_t device_id, std::u16string& user_name,
                                         std::u16string& device_name,
                                         std::u16string& notes_user_name) {
  ReadDeviceUserNames(device_id, false, user_name, device_name, notes_user_name);
}

void UserDeviceStore::GetDeviceUserDisplayNames(int32_t device_id, std::u16string& user_name,
                                                std::u16string& device_name,
                                                std::u16string& notes_user_name) {
  ReadDeviceUserNames(device_id, true, user_name, device_name, notes_user_name);
}

std::u16string UserDeviceStore::GetDeviceType(int32_t device_id) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Devices::DEVICE_TYPE);
  select.AddTable(Devices::TABLE);
  select.AddWhereCondition(Devices::DEVICE_ID, kEquals, connection_.FormatValue(device_id));
  const dbl::DBRowList rows = connection_.ExecuteQueryGetAllRows(select.GetSQL());
  if (rows.empty()) throw dbl::DBException(u"Device doesn't exist");
  return dbl::TrimSpaces(rows.front().GetValue(Devices::DEVICE_TYPE).GetString());
}

int32_t UserDeviceStore::GetDeviceIdByName(const std::u16string& device_name) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Devices::DEVICE_ID);
  select.AddTable(Devices::TABLE);
  TextParameters texts;
  select.AddWhereCondition(Devices::DEVICE_NAME, kEquals, texts.Add(device_name));
  AddNotDeleted(select);
  const dbl::DBRowList rows =
      connection_.ExecuteQueryGetAllRows(*texts.Prepare(connection_, select.GetSQL()));
  if (rows.empty()) throw dbl::DBException(u"Device doesn't exist");
  return rows.front().GetValue(Devices::DEVICE_ID).GetInt();
}

int32_t UserDeviceStore::LocalNodeId() {
  return LBNodes::RegisterNode(connection_, GetLocalComputerName());
}

void UserDeviceStore::RegisterUserDevice(const std::u16string& user_name,
                                         const std::u16string& validation_code,
                                         const std::u16string& notes_user_name, int32_t& device_id,
                                         int32_t& user_id, const dbl::DateTime& expiry,
                                         int32_t* user_device_id) {
  const int32_t node = LocalNodeId();

  dbl::InsertBuilder user(connection_, Users::TABLE);
  user.SetIdentityColumn(Users::USER_ID);
  TextParameters names;
  user.AddColumnValueText(Users::USER_NAME, names.Add(ToUpperEnglish(user_name)));
  user.AddColumnValueText(Users::USER_NAME_DISPLAY, names.Add(user_name));
  user.AddParameter(Users::NOTES_USER_NAME);
  user.AddParameter(Users::NOTES_USER_NAME_DISPLAY);
  const auto user_statement = PrepareInsert(connection_, user);
  names.BindTo(*user_statement);
  const std::u16string notes = dbl::TrimSpaces(notes_user_name);
  BindBytes(*user_statement, kNotesParameter, dbl::StringToUtf8ByteArray(ToUpperEnglish(notes)));
  BindBytes(*user_statement, kNotesDisplayParameter, dbl::StringToUtf8ByteArray(notes));
  user_id = RunPreparedInsert(connection_, user, *user_statement);

  dbl::InsertBuilder device(connection_, Devices::TABLE);
  device.SetIdentityColumn(Devices::DEVICE_ID);
  device.AddColumnValueText(Devices::DEVICE_NAME, u"NULL");
  device.AddColumnValue(Devices::CLUSTER_NODE_ID, node);
  device_id = InsertWithIdentity(connection_, device);

  // The code is bound, never written into the text: a slow statement's text is logged.
  dbl::InsertBuilder link(connection_, UserDevice::TABLE);
  link.SetIdentityColumn(UserDevice::USER_DEVICE_ID);
  link.AddColumnValue(UserDevice::DEVICE_ID, device_id);
  link.AddColumnValue(UserDevice::USER_ID, user_id);
  link.AddParameter(UserDevice::VALCODE);
  if (IsZero(expiry)) {
    link.AddColumnValueText(UserDevice::VALCODE_EXP_DT, u"NULL");
  } else {
    link.AddColumnValue(UserDevice::VALCODE_EXP_DT, expiry);
  }
  const auto link_statement = PrepareInsert(connection_, link);
  BindString(*link_statement, kCodeParameter, validation_code);
  const int32_t link_id = RunPreparedInsert(connection_, link, *link_statement);
  if (user_device_id != nullptr) *user_device_id = link_id;

  dbl::SQLValueFormatter formatter(connection_);
  CConfigIdTable(connection_, formatter).CreateDeviceConfigId(device_id);

  AddDeviceRole(connection_, device_id, kRegisteredDeviceRole);
}

void UserDeviceStore::ActivateDevice(const std::u16string& user_name,
                                     const std::u16string& validation_code,
                                     const std::u16string& device_name) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Column(UserDevice::TABLE, UserDevice::DEVICE_ID));
  select.AddColumn(Column(Devices::TABLE, Devices::DEVICE_NAME));
  select.AddColumn(UserDevice::VALCODE);
  select.AddColumn(UserDevice::VALCODE_EXP_DT);
  select.AddTable(UserDevice::TABLE);
  select.AddTable(Users::TABLE);
  select.AddTable(Devices::TABLE);
  TextParameters texts;
  select.AddWhereCondition(Users::USER_NAME, kEquals, texts.Add(ToUpperEnglish(user_name)));
  AddNotDeleted(select);
  AddAssigned(select);
  const dbl::DBRowList rows =
      connection_.ExecuteQueryGetAllRows(*texts.Prepare(connection_, select.GetSQL()));
  if (rows.size() != 1) throw CException(u"Invalid update criteria");
  const dbl::DBRow& row = rows.front();
  if (!row.GetValue(Devices::DEVICE_NAME).IsNull()) throw CException(u"Device already Activated");
  const dbl::SQLValue& expiry = row.GetValue(UserDevice::VALCODE_EXP_DT);
  if (!expiry.IsNull() && dbl::DateTime::Now() > expiry.GetDateTime()) {
    throw CException(u"ValCode Expired");
  }
  if (row.GetValue(UserDevice::VALCODE).GetString() != validation_code) {
    throw CException(u"Invalid ValCode");
  }
  const int32_t device_id = row.GetValue(UserDevice::DEVICE_ID).GetInt();
  SetDeviceName(device_id, device_name);
  // Registration made the device's configuration row; a second one would split its values.
  dbl::SQLValueFormatter formatter(connection_);
  CConfigIdTable(connection_, formatter).CreateDeviceConfigId(device_id);
}

void UserDeviceStore::SetDeviceName(int32_t device_id, const std::u16string& name) {
  dbl::UpdateBuilder update(connection_, Devices::TABLE);
  TextParameters texts;
  update.AddColumnValueText(Devices::DEVICE_NAME, texts.Add(name));
  update.AddWhereCondition(Devices::DEVICE_ID, kEquals, connection_.FormatValue(device_id));
  if (connection_.ExecuteCommand(*texts.Prepare(connection_, update.GetSQL())) != 1) {
    throw CException(u"Update failed: Invalid DeviceId");
  }
}

int32_t UserDeviceStore::DeviceConfigId(int32_t device_id) {
  dbl::SQLValueFormatter formatter(connection_);
  return CConfigIdTable(connection_, formatter).GetDeviceConfigId(device_id);
}

void UserDeviceStore::SetDevicePropertyValue(int32_t device_id, int32_t prop_id,
                                             const std::u16string& value,
                                             dbl::DateTime& last_update, int32_t display_mode) {
  const int32_t config_id = DeviceConfigId(device_id);
  if (config_id == 0) throw dbl::DBException(u"Device doesn't exist");
  dbl::SQLValueFormatter formatter(connection_);
  CPropValueTable(connection_, formatter)
      .StoreValue(prop_id, config_id, value, last_update, display_mode);
}

bool UserDeviceStore::GetDevicePropertyValue(int32_t device_id, int32_t prop_id,
                                             std::u16string& value, dbl::DateTime& last_update,
                                             int32_t& display_mode) {
  const int32_t config_id = DeviceConfigId(device_id);
  if (config_id == 0) return false;
  dbl::SQLValueFormatter formatter(connection_);
  StoredValue stored;
  if (!CPropValueTable(connection_, formatter).ReadValue(prop_id, config_id, stored)) return false;
  value = stored.text;
  last_update = stored.lastUpdate;
  display_mode = stored.displayMode;
  return true;
}

void AddDeviceRole(dbl::DBConnection& connection, int32_t device_id, int32_t role_id) {
  dbl::InsertBuilder insert(connection, Roles::TABLE);
  insert.AddColumnValue(Roles::DEVICE_ID, device_id);
  insert.AddColumnValue(Roles::ROLE_ID, role_id);
  connection.ExecuteCommand(insert.GetSQL());
}

}  // namespace com_Telmora_Corrowin
