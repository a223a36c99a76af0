#include "lumtrail/config/tables/config_tables.h"
#include "lumtrail/db/schema/schema_names.h"
#include "lumtrail/db/value/exceptions.h"

namespace com_Telmora_Corrowin {
namespace {

namespace Ids = dbl::schema::CFG_IDS;

}  // namespace

int32_t CConfigIdTable::GetTemplateConfigId(int32_t template_id) {
  return ConfigIdOf(Ids::TEMPLATE_ID, template_id);
}

int32_t CConfigIdTable::CreateTemplateConfigId(int32_t template_id) {
  return CreateConfigIdOf(Ids::TEMPLATE_ID, template_id);
}

int32_t CConfigIdTable::GetDeviceConfigId(int32_t device_id) {
  return ConfigIdOf(Ids::DEVICE_ID, device_id);
}

int32_t CConfigIdTable::CreateDeviceConfigId(int32_t device_id) {
  return CreateConfigIdOf(Ids::DEVICE_ID, device_id);
}

int32_t CConfigIdTable::ConfigIdOf(const char16_t* owner_column, int32_t owner_id) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Ids::CONFIG_ID);
  select.AddTable(Ids::TABLE);
  select.AddWhere(std::u16string(owner_column) + kEquals + Literal(owner_id));
  return ScalarInt(connection_, select.GetSQL());
}

int32_t CConfigIdTable::CreateConfigIdOf(const char16_t* owner_column, int32_t owner_id) {
  const int32_t existing = ConfigIdOf(owner_column, owner_id);
  if (existing != 0) return existing;
  dbl::InsertBuilder insert(connection_, Ids::TABLE);
  insert.SetIdentityColumn(Ids::CONFIG_ID);
  insert.AddColumnValue(owner_column, owner_id);
  insert.AddColumnValueText(Ids::LAST_UPD_DT, Now());
  return InsertWithIdentity(connection_, insert);
}

void CConfigIdTable::TouchConfig(int32_t config_id, const dbl::DateTime& time) {
  dbl::UpdateBuilder update(connection_, Ids::TABLE);
  update.AddColumnValue(Ids::LAST_UPD_DT, time);
  update.AddWhere(std::u16string(Ids::CONFIG_ID) + kEquals + Literal(config_id));
  if (connection_.ExecuteCommand(update.GetSQL()) != 1) {
    throw CDataException(u"Last modification time not updated.");
  }
}

dbl::DateTime CConfigIdTable::GetChangesSince(const dbl::DateTime& since,
                                              SettingsList<CConfigChange>& list) {
  list.RemoveAll();
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Ids::TEMPLATE_ID);
  select.AddColumn(Ids::DEVICE_ID);
  select.AddColumn(Ids::LAST_UPD_DT);
  select.AddTable(Ids::TABLE);
  select.AddWhere(std::u16string(Ids::LAST_UPD_DT) + u" > " + Literal(since));
  dbl::DateTime latest = since;
  const std::unique_ptr<dbl::Cursor> cursor = connection_.ExecuteQuery(select.GetSQL());
  for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext()) {
    const dbl::DBRow row = cursor->GetRow();
    CConfigChange change;
    const dbl::SQLValue& template_id = row.GetValue(Ids::TEMPLATE_ID);
    const dbl::SQLValue& device_id = row.GetValue(Ids::DEVICE_ID);
    change.templateId = template_id.IsNull() ? 0 : template_id.GetInt();
    change.deviceId = device_id.IsNull() ? 0 : device_id.GetInt();
    change.lastUpdate = row.GetValue(Ids::LAST_UPD_DT).GetDateTime();
    if (change.lastUpdate > latest) latest = change.lastUpdate;
    list.AddTail(change);
  }
  return latest;
}

}  // namespace com_Telmora_Corrowin
