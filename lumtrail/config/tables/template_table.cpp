#include "lumtrail/config/settings/settings.h"
#include "lumtrail/config/tables/config_tables.h"
#include "lumtrail/db/schema/schema_names.h"
#include "lumtrail/db/value/exceptions.h"

namespace com_Telmora_Corrowin {
namespace {

namespace Templates = dbl::schema::CFG_TEMPLATES;
namespace Ids = dbl::schema::CFG_IDS;

}  // namespace

int32_t CTemplateTable::GetTemplateId(const std::u16string& name) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Templates::TEMPLATE_ID);
  select.AddTable(Templates::TABLE);
  select.AddWhereCondition(Templates::TEMPLATE_NAME, kEquals, Literal(name));
  return ScalarInt(connection_, select.GetSQL());
}

int32_t CTemplateTable::CreateTemplate(const std::u16string& name,
                                       const std::u16string& description) {
  if (GetTemplateId(name) != 0) throw CArgumentException(u"Template already defined.");
  dbl::InsertBuilder insert(connection_, Templates::TABLE);
  insert.SetIdentityColumn(Templates::TEMPLATE_ID);
  insert.AddColumnValue(Templates::TEMPLATE_NAME, name);
  insert.AddColumnValue(Templates::TEMPLATE_DESC, description);
  return InsertWithIdentity(connection_, insert);
}

void CTemplateTable::ReadTemplate(int32_t id, std::u16string& name, std::u16string& description) {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Templates::TEMPLATE_NAME);
  select.AddColumn(Templates::TEMPLATE_DESC);
  select.AddTable(Templates::TABLE);
  select.AddWhereCondition(Templates::TEMPLATE_ID, kEquals, Literal(id));
  const dbl::DBRowList rows = connection_.ExecuteQueryGetAllRows(select.GetSQL());
  if (rows.empty()) throw CArgumentException(u"Template does not exist.");
  name = TrimWhitespace(rows.front().GetValue(Templates::TEMPLATE_NAME).GetString());
  description = TrimWhitespace(rows.front().GetValue(Templates::TEMPLATE_DESC).GetString());
}

void CTemplateTable::DeleteTemplate(int32_t id) {
  dbl::SelectBuilder count(connection_);
  count.AddColumn(u"count(1)");
  count.AddTable(Ids::TABLE);
  count.AddWhere(std::u16string(Ids::PARENT_TEMPLATE_ID) + kEquals + Literal(id));
  if (ScalarInt(connection_, count.GetSQL()) > 0) {
    throw CDataException(u"Templates which are parents to active devices cannot be deleted");
  }
  dbl::DeleteBuilder remove(connection_, Templates::TABLE);
  remove.AddWhereCondition(Templates::TEMPLATE_ID, kEquals, Literal(id));
  connection_.ExecuteCommand(remove.GetSQL());
}

SettingsList<CTemplateSettings> CTemplateTable::ListTemplates() {
  dbl::SelectBuilder select(connection_);
  select.AddColumn(Templates::TEMPLATE_ID);
  select.AddTable(Templates::TABLE);
  std::vector<int32_t> ids;
  {
    const std::unique_ptr<dbl::Cursor> cursor = connection_.ExecuteQuery(select.GetSQL());
    for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext()) {
      ids.push_back(cursor->GetRow().GetValue(Templates::TEMPLATE_ID).GetInt());
    }
  }
  SettingsList<CTemplateSettings> list;
  for (const int32_t id : ids) list.AddTail(CTemplateSettings(id));
  return list;
}

}  // namespace com_Telmora_Corrowin
