#pragma once

namespace com_Telmora_Corrowin_dblayer {

// The tables, indexes and seed rows that a new SQLite database file receives. On PostgreSQL the
// operator runs postgresql.sql (beside this file) once.
const char* SqliteSchemaScript();

}  // namespace com_Telmora_Corrowin_dblayer
