#pragma once

namespace com_Telmora_Corrowin_dblayer {

// The tables, indexes and seed rows that a new SQLite database file receives, written by the build
// from postgresql.sql (beside this file), which the operator runs once on PostgreSQL.
const char* SqliteSchemaScript();

}  // namespace com_Telmora_Corrowin_dblayer
