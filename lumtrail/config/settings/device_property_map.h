#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "lumtrail/config/definitions/prop_def.h"
#include "lumtrail/db/value/foundation.h"

namespace com_Telmora_Corrowin {

// One effective property value of a device.
class CPropValue {
 public:
  CPropValue() = default;
  CPropValue(const CPropDef& definition, const std::u16string& text,
             const com_Telmora_Corrowin_dblayer::DateTime& last_update, bool from_template);

  std::u16string GetText() const { return textValue_; }
  int32_t GetInt() const { return intValue_; }
  bool GetBool() const { return boolValue_; }
  const CPropDef& GetDefinition() const { return definition_; }
  com_Telmora_Corrowin_dblayer::DateTime GetLastUpdate() const { return lastUpdate_; }
  bool IsFromTemplate() const { return fromTemplate_; }

 private:
  com_Telmora_Corrowin_dblayer::DateTime lastUpdate_;
  bool boolValue_ = false;
  int32_t intValue_ = 0;
  std::u16string textValue_;
  CPropDef definition_;
  bool fromTemplate_ = false;
};

// What a device gets: its own values over its parent template's, defaults for the rest. Read
// in one query on a connection of its own when built; encrypted values stay as stored.
class DevicePropertyMap {
 public:
  explicit DevicePropertyMap(int32_t device_id);

  // The stored value, else the definition's default stamped now. CArgumentException
  // "Property doesn't exist." for an id without definition.
  CPropValue Get(int32_t prop_id) const;
  // CDataException "Invalid property type for property (<id>)" on a type mismatch.
  std::u16string GetString(int32_t prop_id) const;
  int32_t GetInt(int32_t prop_id) const;
  bool GetBool(int32_t prop_id) const;

 private:
  void Load(int32_t device_id);
  CPropValue Typed(int32_t prop_id, int32_t type) const;

  std::map<int32_t, CPropValue> values_;
};

}  // namespace com_Telmora_Corrowin
