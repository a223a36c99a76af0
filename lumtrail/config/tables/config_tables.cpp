#include "lumtrail/config/tables/config_tables.h"

#include "lumtrail/db/connection/connection_factory.h"

namespace com_Telmora_Corrowin {

CConfigTables::CConfigTables()
    : connection_(dbl::OpenDBConnection()),
      formatter_(std::make_unique<dbl::SQLValueFormatter>(*connection_)),
      devices_(std::make_unique<CDeviceTable>(*connection_, *formatter_)),
      templates_(std::make_unique<CTemplateTable>(*connection_, *formatter_)),
      config_ids_(std::make_unique<CConfigIdTable>(*connection_, *formatter_)),
      values_(std::make_unique<CPropValueTable>(*connection_, *formatter_)),
      definitions_(std::make_unique<CPropDefTable>(*connection_, *formatter_)),
      rules_(std::make_unique<CValidationTable>(*connection_, *formatter_)),
      subfolder_values_(std::make_unique<CSubfolderValueTable>(*connection_, *formatter_)),
      user_devices_(std::make_unique<CUserDeviceTable>(*connection_, *formatter_)),
      users_(std::make_unique<CUserTable>(*connection_, *formatter_)) {}

CConfigTables::~CConfigTables() {
  try {
    Close();
  } catch (...) {
    // Closing a broken connection has nothing left to report to.
  }
}

void CConfigTables::Close() {
  if (connection_ != nullptr) connection_->Close();
}

dbl::DateTime CConfigTables::GetDatabaseTime() { return connection_->GetCurrentTimestamp(); }

}  // namespace com_Telmora_Corrowin
