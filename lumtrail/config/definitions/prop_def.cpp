#include "lumtrail/config/definitions/prop_def.h"

#include "lumtrail/db/value/exceptions.h"

namespace com_Telmora_Corrowin {

void ValidateString(const CPropDef& definition, const std::u16string& value) {
  if (definition.rule == nullptr) return;
  const auto length = static_cast<int64_t>(value.size());
  if (length > definition.rule->maxLength) throw CArgumentException(u"Value is too long.");
  if (length < definition.rule->minLength) throw CArgumentException(u"Value is too short.");
}

void ValidateInt(const CPropDef& definition, int32_t value) {
  if (definition.rule == nullptr) return;
  if (value < definition.rule->minValue || value > definition.rule->maxValue) {
    throw CArgumentException(u"Value is out of range.");
  }
}

void LinkRules(PropDefMap& definitions, const ValidationRuleMap& rules) {
  for (auto& [id, definition] : definitions) {
    definition.rule = nullptr;
    if (definition.validationId != 0) definition.rule = rules.Lookup(definition.validationId);
  }
}

}  // namespace com_Telmora_Corrowin
