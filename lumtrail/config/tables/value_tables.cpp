#include "lumtrail/config/settings/prop.h"
#include "lumtrail/config/settings/prop_cipher.h"
#include "lumtrail/config/settings/settings.h"
#include "lumtrail/config/tables/config_tables.h"
#include "lumtrail/db/schema/schema_names.h"
#include "lumtrail/db/value/text_functions.h"

namespace com_Telmora_Corrowin {
namespace {

namespace Values = dbl::schema::CFG_PROP_VALUES;
namespace Subfolder = dbl::schema::CFG_SUBFOLDER_PROP_VALUES;

// The Vescor server keeps subfolder names in fixed fields of this many bytes.
constexpr size_t kVescorSubfolderNameBytes = 512;
constexpr char16_t kValueParameter[] = u"value";
constexpr char16_t kNameParameter[] = u"name";

StoredValue StoredOf(const dbl::DBRow& row, const char16_t* value, const char16_t* time,
                     const char16_t* mode) {
  StoredValue stored;
  stored.text = row.GetValue(value).GetBinaryAsUtf8String();
  stored.lastUpdate = row.GetValue(time).GetDateTime();
  stored.displayMode = row.GetValue(mode).GetInt();
  return stored;
}

}  // namespace

bool CPropValueTable::ReadValue(int32_t prop_id, int32_t config_id, StoredValue& value) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Values::PROP_VALUE);
  select.AddColumn(Values::LAST_UPD_DT);
  select.AddColumn(Values::DISPLAY_MODE);
  select.AddTable(Values::TABLE);
  select.AddWhereCondition(Values::PROP_ID, kEquals, Literal(prop_id));
  select.AddWhereCondition(Values::CONFIG_ID, kEquals, Literal(config_id));
  const dbl::DBRowList rows = connection_.ExecuteQueryGetAllRows(select.GetSQL());
  if (rows.empty()) return false;
  value = StoredOf(rows.front(), Values::PROP_VALUE, Values::LAST_UPD_DT, Values::DISPLAY_MODE);
  return true;
}

void CPropValueTable::WriteValue(int32_t prop_id, int32_t config_id, const std::u16string& text,
                                 dbl::DateTime& last_update, int32_t display_mode) {
  StoreValue(prop_id, config_id, text, last_update, display_mode);
  CConfigIdTable(connection_, formatter_).TouchConfig(config_id, last_update);
}

void CPropValueTable::StoreValue(int32_t prop_id, int32_t config_id, const std::u16string& text,
                                 dbl::DateTime& last_update, int32_t display_mode) {
  const dbl::CByteArray bytes = dbl::StringToUtf8ByteArray(text);
  last_update = connection_.GetCurrentTimestamp();
  dbl::UpdateBuilder update(connection_, Values::TABLE);
  update.AddColumnValue(Values::PROP_ID, prop_id);
  update.AddColumnValue(Values::CONFIG_ID, config_id);
  update.AddParameter(Values::PROP_VALUE);
  update.AddColumnValue(Values::LAST_UPD_DT, last_update);
  update.AddColumnValue(Values::DISPLAY_MODE, display_mode);
  update.AddWhereCondition(Values::PROP_ID, kEquals, Literal(prop_id));
  update.AddWhereCondition(Values::CONFIG_ID, kEquals, Literal(config_id));
  const auto updating = connection_.CreatePreparedStatement(update.GetSQL());
  BindBytes(*updating, kValueParameter, bytes);
  // Insert only when no row exists: an update of several rows must not add another.
  if (connection_.ExecuteCommand(*updating) != 0) return;
  last_update = connection_.GetCurrentTimestamp();
  dbl::InsertBuilder insert(connection_, Values::TABLE);
  insert.AddColumnValue(Values::PROP_ID, prop_id);
  insert.AddColumnValue(Values::CONFIG_ID, config_id);
  insert.AddParameter(Values::PROP_VALUE);
  insert.AddColumnValue(Values::LAST_UPD_DT, last_update);
  insert.AddColumnValue(Values::DISPLAY_MODE, display_mode);
  const auto inserting = connection_.CreatePreparedStatement(insert.GetSQL());
  BindBytes(*inserting, kValueParameter, bytes);
  connection_.ExecuteCommand(*inserting);
}

void CPropValueTable::ReadAll(int32_t config_id, PropMap& props) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Values::PROP_ID);
  select.AddColumn(Values::PROP_VALUE);
  select.AddColumn(Values::DISPLAY_MODE);
  select.AddColumn(Values::LAST_UPD_DT);
  select.AddTable(Values::TABLE);
  select.AddWhereCondition(Values::CONFIG_ID, kEquals, Literal(config_id));
  const std::unique_ptr<dbl::Cursor> cursor = connection_.ExecuteQuery(select.GetSQL());
  for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext()) {
    const dbl::DBRow row = cursor->GetRow();
    const int32_t prop_id = row.GetValue(Values::PROP_ID).GetInt();
    std::unique_ptr<CProp>* slot = props.Lookup(prop_id);
    if (slot == nullptr)
      props.SetAt(prop_id, std::make_unique<CProp>(prop_id, config_id, true), &slot);
    CProp& prop = **slot;
    StoredValue stored =
        StoredOf(row, Values::PROP_VALUE, Values::LAST_UPD_DT, Values::DISPLAY_MODE);
    if (prop.GetDefinition().encrypted) stored.text = DecryptPropValue(stored.text);
    prop.AssignStored(stored);
  }
}

dbl::CByteArray CSubfolderValueTable::NameBytes(const std::u16string& subfolder) {
  if (connection_.GetDBType() == dbl::kVescorDBType) {
    return dbl::StringToUtf8ByteArrayPadded(subfolder, kVescorSubfolderNameBytes);
  }
  return dbl::StringToUtf8ByteArray(subfolder);
}

bool CSubfolderValueTable::ReadValue(int32_t prop_id, int32_t config_id,
                                     const std::u16string& subfolder, StoredValue& value) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Subfolder::PROP_VALUE);
  select.AddColumn(Subfolder::LAST_UPD_DT);
  select.AddColumn(Subfolder::DISPLAY_MODE);
  select.AddTable(Subfolder::TABLE);
  select.AddWhereCondition(Subfolder::PROP_ID, kEquals, Literal(prop_id));
  select.AddWhereCondition(Subfolder::CONFIG_ID, kEquals, Literal(config_id));
  select.AddWhereCondition(Subfolder::SUBFOLDER_NAME, kEquals, u"?");
  const auto statement = connection_.CreatePreparedStatement(select.GetSQL());
  BindBytes(*statement, kNameParameter, NameBytes(subfolder));
  const dbl::DBRowList rows = connection_.ExecuteQueryGetAllRows(*statement);
  if (rows.empty()) return false;
  value = StoredOf(rows.front(), Subfolder::PROP_VALUE, Subfolder::LAST_UPD_DT,
                   Subfolder::DISPLAY_MODE);
  return true;
}

void CSubfolderValueTable::WriteValue(int32_t prop_id, int32_t config_id,
                                      const std::u16string& subfolder, const std::u16string& text,
                                      dbl::DateTime& last_update, int32_t display_mode) {
  const dbl::CByteArray bytes = dbl::StringToUtf8ByteArray(text);
  const dbl::CByteArray name = NameBytes(subfolder);
  last_update = connection_.GetCurrentTimestamp();
  dbl::UpdateBuilder update(connection_, Subfolder::TABLE);
  update.AddColumnValue(Subfolder::PROP_ID, prop_id);
  update.AddColumnValue(Subfolder::CONFIG_ID, config_id);
  update.AddParameter(Subfolder::PROP_VALUE);
  update.AddColumnValue(Subfolder::LAST_UPD_DT, last_update);
  update.AddColumnValue(Subfolder::DISPLAY_MODE, display_mode);
  update.AddWhereCondition(Subfolder::PROP_ID, kEquals, Literal(prop_id));
  update.AddWhereCondition(Subfolder::CONFIG_ID, kEquals, Literal(config_id));
  update.AddWhereCondition(Subfolder::SUBFOLDER_NAME, kEquals, u"?");
  const auto updating = connection_.CreatePreparedStatement(update.GetSQL());
  BindBytes(*updating, kValueParameter, bytes);
  BindBytes(*updating, kNameParameter, name);
  if (connection_.ExecuteCommand(*updating) == 0) {
    last_update = connection_.GetCurrentTimestamp();
    dbl::InsertBuilder insert(connection_, Subfolder::TABLE);
    insert.AddColumnValue(Subfolder::PROP_ID, prop_id);
    insert.AddColumnValue(Subfolder::CONFIG_ID, config_id);
    insert.AddParameter(Subfolder::PROP_VALUE);
    insert.AddParameter(Subfolder::SUBFOLDER_NAME);
    insert.AddColumnValue(Subfolder::LAST_UPD_DT, last_update);
    insert.AddColumnValue(Subfolder::DISPLAY_MODE, display_mode);
    const auto inserting = connection_.CreatePreparedStatement(insert.GetSQL());
    BindBytes(*inserting, kValueParameter, bytes);
    BindBytes(*inserting, kNameParameter, name);
    connection_.ExecuteCommand(*inserting);
  }
  CConfigIdTable(connection_, formatter_).TouchConfig(config_id, last_update);
}

void CSubfolderValueTable::ReadAll(int32_t config_id, const std::u16string& subfolder,
                                   PropMap& props) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Subfolder::PROP_ID);
  select.AddColumn(Subfolder::PROP_VALUE);
  select.AddColumn(Subfolder::LAST_UPD_DT);
  // The display mode is read too: without it the next write would store 0 over it.
  select.AddColumn(Subfolder::DISPLAY_MODE);
  select.AddTable(Subfolder::TABLE);
  select.AddWhereCondition(Subfolder::CONFIG_ID, kEquals, Literal(config_id));
  select.AddWhereCondition(Subfolder::SUBFOLDER_NAME, kEquals, u"?");
  const auto statement = connection_.CreatePreparedStatement(select.GetSQL());
  BindBytes(*statement, kNameParameter, NameBytes(subfolder));
  const std::unique_ptr<dbl::Cursor> cursor = connection_.ExecuteQuery(*statement);
  for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext()) {
    const dbl::DBRow row = cursor->GetRow();
    const int32_t prop_id = row.GetValue(Subfolder::PROP_ID).GetInt();
    std::unique_ptr<CProp>* slot = props.Lookup(prop_id);
    if (slot == nullptr) {
      props.SetAt(prop_id, std::make_unique<CSubfolderProp>(prop_id, config_id, subfolder, true),
                  &slot);
    }
    (*slot)->AssignStored(
        StoredOf(row, Subfolder::PROP_VALUE, Subfolder::LAST_UPD_DT, Subfolder::DISPLAY_MODE));
  }
}

SettingsList<CSubfolderSettings> CSubfolderValueTable::ListSubfolders(int32_t config_id) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(u"DISTINCT " + std::u16string(Subfolder::SUBFOLDER_NAME));
  select.AddTable(Subfolder::TABLE);
  select.AddWhereCondition(Subfolder::CONFIG_ID, kEquals, Literal(config_id));
  SettingsList<CSubfolderSettings> list;
  const std::unique_ptr<dbl::Cursor> cursor = connection_.ExecuteQuery(select.GetSQL());
  for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext()) {
    const dbl::DBRow row = cursor->GetRow();
    const std::u16string name = TrimWhitespace(row.GetValue(0).GetBinaryAsUtf8String());
    list.AddTail(CSubfolderSettings(config_id, name));
  }
  return list;
}

void CSubfolderValueTable::DeleteSubfolder(int32_t config_id, const std::u16string& subfolder) {
  dbl::DeleteBuilder remove(connection_, Subfolder::TABLE);
  remove.AddWhereCondition(Subfolder::CONFIG_ID, kEquals, Literal(config_id));
  remove.AddWhereCondition(Subfolder::SUBFOLDER_NAME, kEquals, u"?");
  const auto statement = connection_.CreatePreparedStatement(remove.GetSQL());
  BindBytes(*statement, kNameParameter, NameBytes(subfolder));
  connection_.ExecuteCommand(*statement);
}

}  // namespace com_Telmora_Corrowin
