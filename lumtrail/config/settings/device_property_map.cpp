#include "lumtrail/config/settings/device_property_map.h"

#include "lumtrail/config/config.h"
#include "lumtrail/db/connection/connection_factory.h"
#include "lumtrail/db/schema/schema_names.h"
#include "lumtrail/db/value/exceptions.h"

namespace com_Telmora_Corrowin {
namespace {

namespace Values = dbl::schema::CFG_PROP_VALUES;
namespace Ids = dbl::schema::CFG_IDS;

constexpr char16_t kTemplateSource[] = u"T";
constexpr char16_t kDeviceSource[] = u"D";
constexpr char16_t kSourceColumn[] = u"SOURCE";

void AddValueColumns(dbl::SelectBuilder& select, const char16_t* source) {
  select.AddColumn(u"'" + std::u16string(source) + u"' as " + kSourceColumn);
  for (const char16_t* column : {Values::PROP_ID, Values::CONFIG_ID, Values::PROP_VALUE,
                                 Values::LAST_UPD_DT, Values::DISPLAY_MODE}) {
    select.AddColumn(u"cpv." + std::u16string(column));
  }
}

}  // namespace

CPropValue::CPropValue(const CPropDef& definition, const std::u16string& text,
                       const dbl::DateTime& last_update, bool from_template)
    : lastUpdate_(last_update),
      boolValue_(definition.type == kPropTypeBool && text != u"0"),
      intValue_(definition.type == kPropTypeInt ? ParseLeadingInt(text) : 0),
      textValue_(text),
      definition_(definition),
      fromTemplate_(from_template) {}

DevicePropertyMap::DevicePropertyMap(int32_t device_id) { Load(device_id); }

void DevicePropertyMap::Load(int32_t device_id) {
  const std::unique_ptr<dbl::DBConnection> connection = dbl::OpenDBConnection();
  const std::u16string device = connection->FormatValue(device_id);
  const std::u16string values = Values::TABLE;
  const std::u16string ids = Ids::TABLE;

  dbl::SelectBuilder from_template(*connection);
  AddValueColumns(from_template, kTemplateSource);
  from_template.AddTable(values + u" cpv");
  from_template.AddTable(ids + u" ci_template");
  from_template.AddTable(ids + u" ci_device");
  from_template.AddWhere(u"ci_device." + std::u16string(Ids::DEVICE_ID) + u" = " + device);
  from_template.AddWhere(u"ci_device." + std::u16string(Ids::PARENT_TEMPLATE_ID) +
                         u" = ci_template." + Ids::TEMPLATE_ID);
  from_template.AddWhere(u"ci_template." + std::u16string(Ids::CONFIG_ID) + u" = cpv." +
                         Values::CONFIG_ID);

  dbl::SelectBuilder own(*connection);
  AddValueColumns(own, kDeviceSource);
  own.AddTable(values + u" cpv");
  own.AddTable(ids + u" ci_device");
  own.AddWhere(u"ci_device." + std::u16string(Ids::DEVICE_ID) + u" = " + device);
  own.AddWhere(u"ci_device." + std::u16string(Ids::CONFIG_ID) + u" = cpv." + Values::CONFIG_ID);

  // Template rows sort before device rows, so a device's own value replaces its template's.
  const std::u16string sql =
      from_template.GetSQL() + u" UNION " + own.GetSQL() + u" ORDER BY 1 desc, 2 asc ";
  CConfig* config = CConfig::GetInstance();
  for (const dbl::DBRow& row : connection->ExecuteQueryGetAllRows(sql)) {
    const std::u16string source = TrimWhitespace(row.GetValue(kSourceColumn).GetString());
    const int32_t prop_id = row.GetValue(Values::PROP_ID).GetInt();
    const dbl::DateTime last_update = row.GetValue(Values::LAST_UPD_DT).GetDateTime();
    const CPropDef& definition = config->GetPropDef(prop_id);
    const std::u16string text = row.GetValue(Values::PROP_VALUE).GetBinaryAsUtf8String();
    values_[prop_id] = CPropValue(definition, text, last_update, source == kTemplateSource);
  }
}

CPropValue DevicePropertyMap::Get(int32_t prop_id) const {
  const auto found = values_.find(prop_id);
  if (found != values_.end()) return found->second;
  const CPropDef& definition = CConfig::GetInstance()->GetPropDef(prop_id);
  return CPropValue(definition, definition.initialValue, dbl::DateTime::Now(), false);
}

CPropValue DevicePropertyMap::Typed(int32_t prop_id, int32_t type) const {
  CPropValue value = Get(prop_id);
  if (value.GetDefinition().type != type) {
    throw CDataException(u"Invalid property type for property (" + DecimalText(prop_id) + u")");
  }
  return value;
}

std::u16string DevicePropertyMap::GetString(int32_t prop_id) const {
  return Typed(prop_id, kPropTypeString).GetText();
}

int32_t DevicePropertyMap::GetInt(int32_t prop_id) const {
  return Typed(prop_id, kPropTypeInt).GetInt();
}

bool DevicePropertyMap::GetBool(int32_t prop_id) const {
  return Typed(prop_id, kPropTypeBool).GetBool();
}

}  // namespace com_Telmora_Corrowin
