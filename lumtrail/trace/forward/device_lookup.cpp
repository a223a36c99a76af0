#include "lumtrail/trace/forward/device_lookup.h"

#include <memory>

#include "lumtrail/db/dblayer.h"
#include "lumtrail/trace/output/debug_print.h"

namespace lumtrail {

int32_t LookupDeviceId(const char16_t* device_name) {
  namespace D = dblayer::schema::DEVICES;
  if (device_name == nullptr) return 0;
  try {
    std::unique_ptr<dblayer::DBConnection> connection = dblayer::OpenDBConnection();
    dblayer::SelectBuilder select(*connection);
    select.AddColumn(D::DEVICE_ID);
    select.AddTable(D::TABLE);
    select.AddWhereCondition(D::DEVICE_NAME, u"=",
                             connection->FormatValue(dblayer::SQLValue(device_name)));
    select.AddWhere(std::u16string(D::SOFT_DELETE_DT) + u" IS NULL");
    const dblayer::SQLValue id = connection->ExecuteScalar(select.GetSQL());
    if (id.IsNull()) throw dblayer::DBException(u"Device doesn't exist");
    return id.GetInt();
  } catch (const dblayer::DBException& error) {
    TraceDebugPrint(u"Lumtrail: Unable to connect to database to retrive device id: %s ",
                    error.GetMessage().c_str());
    return 0;
  }
}

}  // namespace lumtrail
