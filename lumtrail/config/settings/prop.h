#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lumtrail/config/definitions/prop_def.h"
#include "lumtrail/config/tables/config_tables.h"
#include "lumtrail/db/value/foundation.h"

namespace com_Telmora_Corrowin {

// One property value of a configuration: reads, validates, converts, encrypts and writes it.
// A change is written at once. A cached object reads the database only while nothing is
// loaded; an uncached one reads before every get and before every set, so that another
// writer's change is never overwritten by a stale copy. Not locked: one thread at a time.
class CProp {
 public:
  // Throws CArgumentException "Property doesn't exist." for an id without definition.
  CProp(int32_t prop_id, int32_t config_id, bool cached);
  CProp(const CProp&) = default;
  CProp& operator=(const CProp&) = delete;
  virtual ~CProp() = default;
  virtual std::unique_ptr<CProp> Clone() const { return std::make_unique<CProp>(*this); }

  // Reads the stored value; without one, takes the default and stores it.
  virtual void Load();
  virtual void Save();

  bool GetBool();
  int32_t GetInt();
  std::u16string GetString();
  // Validated, then saved when the value changes.
  void SetBool(bool value);
  void SetInt(int32_t value);
  void SetString(const std::u16string& value);
  std::u16string GetValueText();
  // By type: bool is "not exactly 0", int the leading number, string as is.
  void SetValueText(const std::u16string& text);
  // Always saves.
  void SetDisplayMode(int32_t mode);
  int32_t GetDisplayMode();
  dbl::DateTime GetLastUpdate();

  int32_t GetId() const { return propId_; }
  int32_t GetType() const { return definition_->type; }
  const CPropDef& GetDefinition() const { return *definition_; }
  std::u16string GetName() const { return definition_->name; }
  std::u16string GetDescription() const { return definition_->description; }
  std::u16string GetCategory() const { return definition_->category; }

  // Loading in bulk: the text without validation or saving, and the row's other fields.
  void AssignText(const std::u16string& text);
  void AssignStored(const StoredValue& value);

 protected:
  void CheckType(int32_t type) const;
  void ReadIfNeeded();
  std::u16string ValueAsText() const;
  // Saves, forgetting the value when the write fails so that the next use reads again.
  void SaveOrForget();
  template <typename T, typename Equal, typename Store>
  void SetValue(const T& value, Equal equal, Store store);

  int32_t propId_;
  int32_t configId_;
  dbl::DateTime lastUpdate_;
  int32_t displayMode_ = 0;
  const CPropDef* definition_;
  bool loaded_ = false;
  bool boolValue_ = false;
  int32_t intValue_ = 0;
  std::u16string textValue_;
  bool cached_;
};

// A property value of one named subfolder of a configuration, stored as plain text.
class CSubfolderProp : public CProp {
 public:
  CSubfolderProp(int32_t prop_id, int32_t config_id, const std::u16string& subfolder, bool cached);
  std::unique_ptr<CProp> Clone() const override { return std::make_unique<CSubfolderProp>(*this); }
  void Load() override;
  void Save() override;

  CSubfolderProp(const CSubfolderProp&) = default;

 private:
  std::u16string subfolderName_;
};

}  // namespace com_Telmora_Corrowin
