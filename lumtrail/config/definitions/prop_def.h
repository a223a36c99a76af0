#pragma once

#include <cstdint>
#include <string>

#include "lumtrail/config/containers/id_map.h"

namespace com_Telmora_Corrowin {

// The value types of a property definition.
enum PropType : int32_t {
  kPropTypeBool = 1,
  kPropTypeInt = 2,
  kPropTypeString = 3,
};

// Limits on a property's value; a NULL column reads as 0.
struct ValidationRule {
  int32_t validationId = 0;
  int32_t maxLength = 0;
  int32_t minLength = 0;
  int32_t maxValue = 0;
  int32_t minValue = 0;
};

// One row of the property definitions. The rule points into the configuration's rule map.
struct CPropDef {
  int32_t propId = 0;
  int32_t validationId = 0;
  std::u16string category;
  std::u16string name;
  int32_t type = 0;
  std::u16string description;
  const ValidationRule* rule = nullptr;
  std::u16string initialValue;
  int32_t devicePlatform = 0;
  bool readOnly = false;
  bool syncToDevice = false;
  bool hidden = false;
  bool multiLine = false;
  int32_t groupwarePlatform = 0;
  bool encrypted = false;
  int32_t initialDisplayMode = 0;
};

using PropDefMap = CIdMap<CPropDef>;
using ValidationRuleMap = CIdMap<ValidationRule>;

// Throws CArgumentException "Value is too long." / "Value is too short." (UTF-16 code units).
void ValidateString(const CPropDef& definition, const std::u16string& value);
// Throws CArgumentException "Value is out of range.".
void ValidateInt(const CPropDef& definition, int32_t value);

// Links each definition to the rule of its validation id, or to none.
void LinkRules(PropDefMap& definitions, const ValidationRuleMap& rules);

}  // namespace com_Telmora_Corrowin
