#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lumtrail/config/containers/id_map.h"
#include "lumtrail/config/definitions/prop_def.h"
#include "lumtrail/config/tables/sql_helpers.h"
#include "lumtrail/db/builders/sql_builders.h"
#include "lumtrail/db/connection/db_connection.h"

namespace com_Telmora_Corrowin {

class CProp;
class CSubfolderProp;
class CTemplateSettings;
class CDeviceSettings;
class CSubfolderSettings;

using PropMap = CIdMap<std::unique_ptr<CProp>>;

// A configuration that changed after a given time.
struct CConfigChange {
  int32_t templateId = 0;
  int32_t deviceId = 0;
  dbl::DateTime lastUpdate;
};

// What every table accessor shares: the store's one connection and its value formatter.
class TableAccessor {
 public:
  TableAccessor(dbl::DBConnection& connection, dbl::SQLValueFormatter& formatter)
      : connection_(connection), formatter_(formatter) {}

 protected:
  std::u16string Literal(const dbl::SQLValue& value) const { return formatter_.Format(value); }
  std::u16string Now() const { return formatter_.CurrentTimestampSQL(); }

  dbl::DBConnection& connection_;
  dbl::SQLValueFormatter& formatter_;
};

class CConfigIdTable : public TableAccessor {
 public:
  using TableAccessor::TableAccessor;
  int32_t GetTemplateConfigId(int32_t template_id);
  int32_t CreateTemplateConfigId(int32_t template_id);
  int32_t GetDeviceConfigId(int32_t device_id);
  int32_t CreateDeviceConfigId(int32_t device_id);
  // CDataException "Last modification time not updated." unless exactly one row changed.
  void TouchConfig(int32_t config_id, const dbl::DateTime& time);
  // The latest time seen, or `since` when no configuration changed later.
  dbl::DateTime GetChangesSince(const dbl::DateTime& since, SettingsList<CConfigChange>& list);

 private:
  // The configuration of a template or a device, by the column that names its owner.
  int32_t ConfigIdOf(const char16_t* owner_column, int32_t owner_id);
  int32_t CreateConfigIdOf(const char16_t* owner_column, int32_t owner_id);
};

class CTemplateTable : public TableAccessor {
 public:
  using TableAccessor::TableAccessor;
  int32_t GetTemplateId(const std::u16string& name);
  int32_t CreateTemplate(const std::u16string& name, const std::u16string& description);
  void ReadTemplate(int32_t id, std::u16string& name, std::u16string& description);
  void DeleteTemplate(int32_t id);
  SettingsList<CTemplateSettings> ListTemplates();
};

class CDeviceTable : public TableAccessor {
 public:
  using TableAccessor::TableAccessor;
  int32_t GetDeviceId(const std::u16string& name);
  int32_t CreateDevice(const std::u16string& name);
  void ReadDeviceInfo(int32_t id, std::u16string& name, dbl::DateTime& time, int32_t& node);
  // A zero time leaves the stored time as it is.
  void WriteDeviceInfo(int32_t id, const std::u16string& name, const dbl::DateTime& time);
  void DeleteDevice(int32_t id);
  SettingsList<CDeviceSettings> ListDevices(bool active_only);
  SettingsList<CDeviceSettings> ListActiveDevices();
};

class CUserDeviceTable : public TableAccessor {
 public:
  using TableAccessor::TableAccessor;
  int32_t GetUserId(int32_t device_id);
};

class CUserTable : public TableAccessor {
 public:
  using TableAccessor::TableAccessor;
  // Both names stay empty unless exactly one user row has the id.
  void ReadUserNames(int32_t user_id, std::u16string& user_name,
                     std::u16string& groupware_user_name);
};

class CPropDefTable : public TableAccessor {
 public:
  using TableAccessor::TableAccessor;
  void LoadDefinitions(PropDefMap& definitions);
};

class CValidationTable : public TableAccessor {
 public:
  using TableAccessor::TableAccessor;
  void LoadRules(ValidationRuleMap& rules);
};

// One stored value of a property.
struct StoredValue {
  std::u16string text;
  dbl::DateTime lastUpdate;
  int32_t displayMode = 0;
};

class CPropValueTable : public TableAccessor {
 public:
  using TableAccessor::TableAccessor;
  bool ReadValue(int32_t prop_id, int32_t config_id, StoredValue& value);
  // An upsert; `last_update` receives the time written, which also stamps the configuration.
  void WriteValue(int32_t prop_id, int32_t config_id, const std::u16string& text,
                  dbl::DateTime& last_update, int32_t display_mode);
  // The same upsert without stamping the configuration.
  void StoreValue(int32_t prop_id, int32_t config_id, const std::u16string& text,
                  dbl::DateTime& last_update, int32_t display_mode);
  void ReadAll(int32_t config_id, PropMap& props);
};

class CSubfolderValueTable : public TableAccessor {
 public:
  using TableAccessor::TableAccessor;
  bool ReadValue(int32_t prop_id, int32_t config_id, const std::u16string& subfolder,
                 StoredValue& value);
  void WriteValue(int32_t prop_id, int32_t config_id, const std::u16string& subfolder,
                  const std::u16string& text, dbl::DateTime& last_update, int32_t display_mode);
  void ReadAll(int32_t config_id, const std::u16string& subfolder, PropMap& props);
  SettingsList<CSubfolderSettings> ListSubfolders(int32_t config_id);
  void DeleteSubfolder(int32_t config_id, const std::u16string& subfolder);

 private:
  // The stored form of a name: padded with zeros to 512 bytes on the Vescor server.
  dbl::CByteArray NameBytes(const std::u16string& subfolder);
};

// The store's database access: one connection, opened when built, and the accessors over it.
class CConfigTables {
 public:
  CConfigTables();
  ~CConfigTables();
  CConfigTables(const CConfigTables&) = delete;
  CConfigTables& operator=(const CConfigTables&) = delete;

  void Close();
  dbl::DateTime GetDatabaseTime();
  dbl::DBConnection& Connection() { return *connection_; }

  CDeviceTable& Devices() { return *devices_; }
  CTemplateTable& Templates() { return *templates_; }
  CConfigIdTable& ConfigIds() { return *config_ids_; }
  CPropValueTable& Values() { return *values_; }
  CPropDefTable& Definitions() { return *definitions_; }
  CValidationTable& Rules() { return *rules_; }
  CSubfolderValueTable& SubfolderValues() { return *subfolder_values_; }
  CUserDeviceTable& UserDevices() { return *user_devices_; }
  CUserTable& Users() { return *users_; }

 private:
  std::unique_ptr<dbl::DBConnection> connection_;
  std::unique_ptr<dbl::SQLValueFormatter> formatter_;
  std::unique_ptr<CDeviceTable> devices_;
  std::unique_ptr<CTemplateTable> templates_;
  std::unique_ptr<CConfigIdTable> config_ids_;
  std::unique_ptr<CPropValueTable> values_;
  std::unique_ptr<CPropDefTable> definitions_;
  std::unique_ptr<CValidationTable> rules_;
  std::unique_ptr<CSubfolderValueTable> subfolder_values_;
  std::unique_ptr<CUserDeviceTable> user_devices_;
  std::unique_ptr<CUserTable> users_;
};

}  // namespace com_Telmora_Corrowin
