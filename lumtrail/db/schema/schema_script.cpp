#include "lumtrail/db/schema/schema_script.h"

namespace com_Telmora_Corrowin_dblayer {

const char* SqliteSchemaScript() {
  // The tables, indexes and seed rows of postgresql.sql, in SQLite's words.
  static constexpr char kScript[] =
#include "lumtrail/db/schema/sqlite_schema.inc"
      ;
  return kScript;
}

}  // namespace com_Telmora_Corrowin_dblayer
