#include "lumtrail/config/tables/config_tables.h"
#include "lumtrail/db/schema/schema_names.h"
#include "lumtrail/db/value/text_functions.h"

namespace com_Telmora_Corrowin {
namespace {

namespace Defs = dbl::schema::CFG_PROP_DEFS;
namespace Rules = dbl::schema::CFG_PROP_VALIDATION;

// Property texts that the store renames on the way out.
constexpr int32_t kCompanyIdProp = 3;
constexpr int32_t kConnectionInfoProp = 902;
constexpr char16_t kFarmId[] = u"Farm ID";

std::u16string Quoted(const char16_t* name) { return u"\"" + std::u16string(name) + u"\""; }

std::u16string RenameCompanyId(const std::u16string& text) {
  return dbl::ReplaceAll(dbl::ReplaceAll(text, u"Company ID", kFarmId), u"company ID", kFarmId);
}

int32_t IntOrZero(const dbl::SQLValue& value) { return value.IsNull() ? 0 : value.GetInt(); }

}  // namespace

void CPropDefTable::LoadDefinitions(PropDefMap& definitions) {
  definitions.RemoveAll();
  dbl::SelectBuilder select(connection_);
  for (const char16_t* column :
       {Defs::PROP_ID, Defs::VALIDATION_ID, Defs::PROP_CATEGORY, Defs::PROP_NAME, Defs::PROP_TYPE,
        Defs::PROP_DESC, Defs::DEFAULT_VALUE, Defs::DEVICE_PLATFORM, Defs::READ_ONLY,
        Defs::SYNC_TO_DEVICE}) {
    select.AddColumn(column);
  }
  select.AddColumn(Quoted(Defs::HIDDEN));
  select.AddColumn(Defs::MULTI_LINE);
  select.AddColumn(Defs::GROUPWARE_PLATFORM);
  select.AddColumn(Quoted(Defs::ENCRYPTED));
  select.AddColumn(Defs::DEFAULT_DISPLAY_MODE);
  select.AddTable(Defs::TABLE);
  const std::unique_ptr<dbl::Cursor> cursor = connection_.ExecuteQuery(select.GetSQL());
  for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext()) {
    const dbl::DBRow row = cursor->GetRow();
    CPropDef definition;
    definition.propId = row.GetValue(Defs::PROP_ID).GetInt();
    definition.validationId = IntOrZero(row.GetValue(Defs::VALIDATION_ID));
    definition.category = TrimWhitespace(row.GetValue(Defs::PROP_CATEGORY).GetString());
    definition.name = TrimWhitespace(row.GetValue(Defs::PROP_NAME).GetString());
    definition.type = row.GetValue(Defs::PROP_TYPE).GetInt();
    definition.description = TrimWhitespace(row.GetValue(Defs::PROP_DESC).GetString());
    definition.initialValue = row.GetValue(Defs::DEFAULT_VALUE).GetBinaryAsUtf8String();
    definition.devicePlatform = row.GetValue(Defs::DEVICE_PLATFORM).GetInt();
    definition.readOnly = row.GetValue(Defs::READ_ONLY).GetBool();
    definition.syncToDevice = row.GetValue(Defs::SYNC_TO_DEVICE).GetBool();
    definition.hidden = row.GetValue(Defs::HIDDEN).GetBool();
    definition.multiLine = row.GetValue(Defs::MULTI_LINE).GetBool();
    definition.groupwarePlatform = row.GetValue(Defs::GROUPWARE_PLATFORM).GetInt();
    definition.encrypted = row.GetValue(Defs::ENCRYPTED).GetBool();
    definition.initialDisplayMode = row.GetValue(Defs::DEFAULT_DISPLAY_MODE).GetInt();
    if (definition.propId == kCompanyIdProp) {
      definition.name = kFarmId;
      definition.description = RenameCompanyId(definition.description);
    } else if (definition.propId == kConnectionInfoProp) {
      definition.initialValue =
          RenameCompanyId(dbl::ReplaceAll(definition.initialValue, u"%COMPANY_ID%", u"%FARM_ID%"));
    }
    definitions.SetAt(definition.propId, definition);
  }
}

void CValidationTable::LoadRules(ValidationRuleMap& rules) {
  rules.RemoveAll();
  dbl::SelectBuilder select(connection_);
  for (const char16_t* column : {Rules::VALIDATION_ID, Rules::MAX_LENGTH, Rules::MIN_LENGTH,
                                 Rules::MAX_VALUE, Rules::MIN_VALUE}) {
    select.AddColumn(column);
  }
  select.AddTable(Rules::TABLE);
  const std::unique_ptr<dbl::Cursor> cursor = connection_.ExecuteQuery(select.GetSQL());
  for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext()) {
    const dbl::DBRow row = cursor->GetRow();
    ValidationRule rule;
    rule.validationId = row.GetValue(Rules::VALIDATION_ID).GetInt();
    rule.maxLength = IntOrZero(row.GetValue(Rules::MAX_LENGTH));
    rule.minLength = IntOrZero(row.GetValue(Rules::MIN_LENGTH));
    rule.maxValue = IntOrZero(row.GetValue(Rules::MAX_VALUE));
    rule.minValue = IntOrZero(row.GetValue(Rules::MIN_VALUE));
    rules.SetAt(rule.validationId, rule);
  }
}

}  // namespace com_Telmora_Corrowin
