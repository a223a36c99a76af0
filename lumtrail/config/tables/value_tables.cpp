#include <optional>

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
constexpr char16_t kMarker[] = u"?";

// The columns of one of the two value tables; the subfolder table also keys by name.
struct ValueTable {
  const char16_t* table;
  const char16_t* prop_id;
  const char16_t* config_id;
  const char16_t* value;
  const char16_t* last_update;
  const char16_t* display_mode;
  const char16_t* subfolder_name;  // null for the table of whole configurations
};
constexpr ValueTable kValues{Values::TABLE,
                             Values::PROP_ID,
                             Values::CONFIG_ID,
                             Values::PROP_VALUE,
                             Values::LAST_UPD_DT,
                             Values::DISPLAY_MODE,
                             nullptr};
constexpr ValueTable kSubfolderValues{Subfolder::TABLE,         Subfolder::PROP_ID,
                                      Subfolder::CONFIG_ID,     Subfolder::PROP_VALUE,
                                      Subfolder::LAST_UPD_DT,   Subfolder::DISPLAY_MODE,
                                      Subfolder::SUBFOLDER_NAME};

// The stored values of a table that a statement reaches: one property's (none: every
// property's) of a configuration and, in the subfolder table, of the name's bytes.
struct ValueKey {
  std::optional<int32_t> prop_id;
  int32_t config_id = 0;
  const dbl::CByteArray* name = nullptr;
};

// The key's conditions; the subfolder name is the statement's last "?" marker.
template <typename Builder>
void AddKey(Builder& builder, dbl::DBConnection& connection, const ValueTable& table,
            const ValueKey& key) {
  if (key.prop_id) {
    builder.AddWhereCondition(table.prop_id, kEquals, connection.FormatValue(*key.prop_id));
  }
  builder.AddWhereCondition(table.config_id, kEquals, connection.FormatValue(key.config_id));
  if (table.subfolder_name != nullptr) {
    builder.AddWhereCondition(table.subfolder_name, kEquals, kMarker);
  }
}

std::unique_ptr<dbl::PreparedStatement> Prepare(dbl::DBConnection& connection,
                                                const std::u16string& sql, const ValueKey& key,
                                                const dbl::CByteArray* value) {
  auto statement = connection.CreatePreparedStatement(sql);
  if (value != nullptr) BindBytes(*statement, kValueParameter, *value);
  if (key.name != nullptr) BindBytes(*statement, kNameParameter, *key.name);
  return statement;
}

StoredValue StoredOf(const dbl::DBRow& row, const ValueTable& table) {
  StoredValue stored;
  stored.text = row.GetValue(table.value).GetBinaryAsUtf8String();
  stored.lastUpdate = row.GetValue(table.last_update).GetDateTime();
  stored.displayMode = row.GetValue(table.display_mode).GetInt();
  return stored;
}

bool ReadStored(dbl::DBConnection& connection, const ValueTable& table, const ValueKey& key,
                StoredValue& value) {
  dbl::SelectBuilder select(connection);
  select.AddColumn(table.value);
  select.AddColumn(table.last_update);
  select.AddColumn(table.display_mode);
  select.AddTable(table.table);
  AddKey(select, connection, table, key);
  const auto statement = Prepare(connection, select.GetSQL(), key, nullptr);
  const dbl::DBRowList rows = connection.ExecuteQueryGetAllRows(*statement);
  if (rows.empty()) return false;
  value = StoredOf(rows.front(), table);
  return true;
}

// Updates the key's row, or inserts it when there is none; an update of several rows inserts
// nothing more. `last_update` receives the database time that was written.
void Upsert(dbl::DBConnection& connection, const ValueTable& table, const ValueKey& key,
            const std::u16string& text, dbl::DateTime& last_update, int32_t display_mode) {
  const dbl::CByteArray bytes = dbl::StringToUtf8ByteArray(text);
  last_update = connection.GetCurrentTimestamp();
  dbl::UpdateBuilder update(connection, table.table);
  update.AddColumnValue(table.prop_id, *key.prop_id);
  update.AddColumnValue(table.config_id, key.config_id);
  update.AddParameter(table.value);
  update.AddColumnValue(table.last_update, last_update);
  update.AddColumnValue(table.display_mode, display_mode);
  AddKey(update, connection, table, key);
  if (connection.ExecuteCommand(*Prepare(connection, update.GetSQL(), key, &bytes)) != 0) return;

  last_update = connection.GetCurrentTimestamp();
  dbl::InsertBuilder insert(connection, table.table);
  insert.AddColumnValue(table.prop_id, *key.prop_id);
  insert.AddColumnValue(table.config_id, key.config_id);
  insert.AddParameter(table.value);
  if (table.subfolder_name != nullptr) insert.AddParameter(table.subfolder_name);
  insert.AddColumnValue(table.last_update, last_update);
  insert.AddColumnValue(table.display_mode, display_mode);
  connection.ExecuteCommand(*Prepare(connection, insert.GetSQL(), key, &bytes));
}

// Every stored value of the key's configuration (or subfolder) into the map: `make` gives the
// cached object of a property not in it yet; `text` turns the stored text into the value's.
template <typename Make, typename Text>
void ReadAllInto(dbl::DBConnection& connection, const ValueTable& table, const ValueKey& key,
                 PropMap& props, Make make, Text text) {
  dbl::SelectBuilder select(connection);
  select.AddColumn(table.prop_id);
  select.AddColumn(table.value);
  select.AddColumn(table.display_mode);
  select.AddColumn(table.last_update);
  select.AddTable(table.table);
  AddKey(select, connection, table, key);
  const auto statement = Prepare(connection, select.GetSQL(), key, nullptr);
  const std::unique_ptr<dbl::Cursor> cursor = connection.ExecuteQuery(*statement);
  for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext()) {
    const dbl::DBRow row = cursor->GetRow();
    const int32_t prop_id = row.GetValue(table.prop_id).GetInt();
    std::unique_ptr<CProp>* slot = props.Lookup(prop_id);
    if (slot == nullptr) props.SetAt(prop_id, make(prop_id), &slot);
    CProp& prop = **slot;
    StoredValue stored = StoredOf(row, table);
    stored.text = text(prop, stored.text);
    prop.AssignStored(stored);
  }
}

}  // namespace

bool CPropValueTable::ReadValue(int32_t prop_id, int32_t config_id, StoredValue& value) {
  return ReadStored(connection_, kValues, {prop_id, config_id}, value);
}

void CPropValueTable::WriteValue(int32_t prop_id, int32_t config_id, const std::u16string& text,
                                 dbl::DateTime& last_update, int32_t display_mode) {
  StoreValue(prop_id, config_id, text, last_update, display_mode);
  CConfigIdTable(connection_, formatter_).TouchConfig(config_id, last_update);
}

void CPropValueTable::StoreValue(int32_t prop_id, int32_t config_id, const std::u16string& text,
                                 dbl::DateTime& last_update, int32_t display_mode) {
  Upsert(connection_, kValues, {prop_id, config_id}, text, last_update, display_mode);
}

void CPropValueTable::ReadAll(int32_t config_id, PropMap& props) {
  ReadAllInto(
      connection_, kValues, {std::nullopt, config_id}, props,
      [config_id](int32_t prop_id) { return std::make_unique<CProp>(prop_id, config_id, true); },
      [](const CProp& prop, const std::u16string& text) {
        return prop.GetDefinition().encrypted ? DecryptPropValue(text) : text;
      });
}

dbl::CByteArray CSubfolderValueTable::NameBytes(const std::u16string& subfolder) {
  if (connection_.GetDBType() == dbl::kVescorDBType) {
    return dbl::StringToUtf8ByteArrayPadded(subfolder, kVescorSubfolderNameBytes);
  }
  return dbl::StringToUtf8ByteArray(subfolder);
}

bool CSubfolderValueTable::ReadValue(int32_t prop_id, int32_t config_id,
                                     const std::u16string& subfolder, StoredValue& value) {
  const dbl::CByteArray name = NameBytes(subfolder);
  return ReadStored(connection_, kSubfolderValues, {prop_id, config_id, &name}, value);
}

void CSubfolderValueTable::WriteValue(int32_t prop_id, int32_t config_id,
                                      const std::u16string& subfolder, const std::u16string& text,
                                      dbl::DateTime& last_update, int32_t display_mode) {
  const dbl::CByteArray name = NameBytes(subfolder);
  Upsert(connection_, kSubfolderValues, {prop_id, config_id, &name}, text, last_update,
         display_mode);
  CConfigIdTable(connection_, formatter_).TouchConfig(config_id, last_update);
}

void CSubfolderValueTable::ReadAll(int32_t config_id, const std::u16string& subfolder,
                                   PropMap& props) {
  // The display mode is read too: without it the next write would store 0 over it.
  const dbl::CByteArray name = NameBytes(subfolder);
  ReadAllInto(
      connection_, kSubfolderValues, {std::nullopt, config_id, &name}, props,
      [&](int32_t prop_id) {
        return std::make_unique<CSubfolderProp>(prop_id, config_id, subfolder, true);
      },
      [](const CProp&, const std::u16string& text) { return text; });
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
  const dbl::CByteArray name = NameBytes(subfolder);
  const ValueKey key{std::nullopt, config_id, &name};
  dbl::DeleteBuilder remove(connection_, kSubfolderValues.table);
  AddKey(remove, connection_, kSubfolderValues, key);
  connection_.ExecuteCommand(*Prepare(connection_, remove.GetSQL(), key, nullptr));
}

}  // namespace com_Telmora_Corrowin
