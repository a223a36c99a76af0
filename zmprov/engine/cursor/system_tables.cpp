/*
 * Keeps the column lists of the system tables in one static list and turns an entry into a
 * TableDefinition when a statement first names it. OpenSystemTable maps the name to a producer
 * kind, looks for a definition already standing among the database's temporary tables, and
 * otherwise builds one and registers it there. The list gives only names, types and key sizes; no
 * rows are stored here. The row of syssyncresult is the exception in that its values are filled
 * here, by an installed reader or, without one, with defaults.
 */
#include "zmprov/engine/cursor/system_tables.h"

#include <array>
#include <vector>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/database/database_object.h"

namespace zm {
namespace {

struct SystemColumn {
  const char* name;
  SqlType type;
  // Given for the varchar columns; the columns of other types have 0 here.
  uint16_t width;
  bool nullable;
};

struct SystemTable {
  const char* name;
  TableCursorKind kind;
  std::vector<SystemColumn> columns;
  uint16_t key_columns;  // the primary index is on the leading columns
};

constexpr uint16_t kNameWidth = 128;
using T = SqlType;

// The list is built on the first call and lives until the program ends, so pointers to its entries
// and their name strings stay valid for callers.
const std::vector<SystemTable>& SystemTables() {
  static const std::vector<SystemTable> tables = {
      {"systable",
       TableCursorKind::kSysTable,
       {{"object_id", T::kUnsignedInt, 0, false},
        {"table_name", T::kVarchar, kNameWidth, false},
        {"table_type", T::kVarchar, 32, false},
        {"sync_type", T::kVarchar, 32, false},
        {"column_count", T::kUnsignedInt, 0, false},
        {"index_count", T::kUnsignedInt, 0, false},
        {"ixcol_count", T::kUnsignedInt, 0, false},
        {"map_handle", T::kUnsignedInt, 0, false},
        {"tpd_handle", T::kUnsignedInt, 0, false}},
       1},
      {"syscolumn",
       TableCursorKind::kSysColumn,
       {{"table_id", T::kUnsignedInt, 0, false},
        {"object_id", T::kUnsignedInt, 0, false},
        {"column_name", T::kVarchar, kNameWidth, false},
        {"domain", T::kUnsignedInt, 0, false},
        {"domain_info", T::kUnsignedInt, 0, false},
        {"nulls", T::kVarchar, 1, false},
        {"default", T::kVarchar, kNameWidth, true}},
       2},
      {"sysindex",
       TableCursorKind::kSysIndex,
       {{"table_id", T::kUnsignedInt, 0, false},
        {"object_id", T::kUnsignedInt, 0, false},
        {"index_name", T::kVarchar, kNameWidth, false},
        {"type", T::kVarchar, 10, false},
        {"ixcol_count", T::kUnsignedInt, 0, false},
        {"primary_table_id", T::kUnsignedInt, 0, true},
        {"primary_index_id", T::kUnsignedInt, 0, true},
        {"nullable", T::kBit, 0, false},
        {"check_on_commit", T::kBit, 0, false},
        {"root_handle", T::kUnsignedInt, 0, false},
        {"hash_size", T::kUnsignedSmallint, 0, false}},
       2},
      {"sysixcol",
       TableCursorKind::kSysIxCol,
       {{"table_id", T::kUnsignedInt, 0, false},
        {"index_id", T::kUnsignedInt, 0, false},
        {"sequence", T::kUnsignedInt, 0, false},
        {"column_id", T::kUnsignedInt, 0, false},
        {"order", T::kVarchar, 1, false}},
       3},
      {"syspublication",
       TableCursorKind::kSysPublication,
       {{"publication_id", T::kUnsignedInt, 0, false},
        {"publication_name", T::kVarchar, kNameWidth, false},
        {"download_timestamp", T::kTimestamp, 0, false},
        {"last_sync", T::kUnsignedBigint, 0, false}},
       1},
      {"sysarticle",
       TableCursorKind::kSysArticle,
       {{"table_id", T::kUnsignedInt, 0, false},
        {"publication_id", T::kUnsignedInt, 0, false},
        {"where_expr", T::kVarchar, 2048, true}},
       2},
      {"syssyncresult",
       TableCursorKind::kSysSyncResult,
       {{"sql_code", T::kInteger, 0, false},
        {"error_string", T::kVarchar, 200, false},
        {"stream_error_code", T::kSmallint, 0, false},
        {"system_error_code", T::kInteger, 0, false},
        {"stream_error_string", T::kVarchar, 80, false},
        {"upload_ok", T::kBit, 0, false},
        {"ignored_rows", T::kBit, 0, false},
        {"auth_status", T::kUnsignedSmallint, 0, false},
        {"auth_value", T::kInteger, 0, false},
        {"auth_info", T::kVarchar, 1000, true},
        {"partial_download_retained", T::kBit, 0, false},
        {"sync_timestamp", T::kTimestamp, 0, false},
        {"sent_bytes", T::kUnsignedInt, 0, false},
        {"sent_inserts", T::kUnsignedInt, 0, false},
        {"sent_updates", T::kUnsignedInt, 0, false},
        {"sent_deletes", T::kUnsignedInt, 0, false},
        {"received_bytes", T::kUnsignedInt, 0, false},
        {"received_inserts", T::kUnsignedInt, 0, false},
        {"received_updates", T::kUnsignedInt, 0, false},
        {"received_ignored_updates", T::kUnsignedInt, 0, false},
        {"received_deletes", T::kUnsignedInt, 0, false},
        {"received_ignored_deletes", T::kUnsignedInt, 0, false},
        {"received_truncate_deletes", T::kUnsignedInt, 0, false}},
       0},
  };
  return tables;
}

SyncResultReader sync_result_reader = nullptr;

// Gives nullptr for a kind that has no entry, such as kIndex.
const SystemTable* FindSystemTable(TableCursorKind kind) {
  for (const SystemTable& table : SystemTables()) {
    if (table.kind == kind) return &table;
  }
  return nullptr;
}

}  // namespace

// The new reader takes the place of the last one; nullptr brings back the default row of
// FillSyncResultRow.
void SetSyncResultReader(SyncResultReader reader) { sync_result_reader = reader; }

// An installed reader gets the row as it stands, without a Clear first, so it has to set each
// column and null bit itself.
void FillSyncResultRow(DatabaseObject& database, RowBuffer& row) {
  if (sync_result_reader != nullptr) {
    sync_result_reader(database, row);
    return;
  }
  row.Clear();
  row.SetAllNull(false);
  for (size_t n = 0; n < row.Layout().columns.size(); ++n) {
    // A nullable column becomes NULL and the others zero: auth_info is the one NULL of
    // syssyncresult, while sql_code and the counters read 0.
    if (row.Layout().columns[n].Nullable()) {
      row.SetNullBit(n, true);
    } else {
      row.Column(n).SetZero();
    }
  }
}

TableCursorKind SystemTableKind(std::string_view name) {
  for (const SystemTable& table : SystemTables()) {
    if (CatalogNamesEqual(name, table.name)) return table.kind;
  }
  // kIndex can stand for "not a system table" because no entry of the list has that kind.
  return TableCursorKind::kIndex;
}

// Builds a new definition on each call and gives nullptr for a kind without an entry. The table
// gets no id and its index no tree here.
std::unique_ptr<TableDefinition> MakeSystemTableDefinition(TableCursorKind kind) {
  const SystemTable* shape = FindSystemTable(kind);
  if (shape == nullptr) return nullptr;
  auto table = std::make_unique<TableDefinition>();
  table->name = shape->name;
  table->system_flag = kSystemTableFlag;
  table->flags = kTableNoSync;
  // Column ids count from 1 but key columns are positions from 0: sysixcol gets column ids 1 to 5,
  // and its three-column key is the positions 0, 1, 2.
  uint16_t id = 1;
  for (const SystemColumn& c : shape->columns) {
    ColumnDefinition column;
    column.id = id++;
    column.name = c.name;
    column.width = c.width;
    // The nullable flag shares the byte with the type code, so whoever reads the type must
    // separate the two.
    column.type_byte =
        static_cast<uint8_t>(TypeCode(c.type) | (c.nullable ? kColumnNullableBit : 0));
    table->columns.push_back(std::move(column));
  }
  // syssyncresult has no key columns and so gets no index at all.
  if (shape->key_columns > 0) {
    IndexDefinition primary;
    primary.id = 1;
    primary.name = "primary";
    primary.flags = kIndexUnique;
    for (uint16_t n = 0; n < shape->key_columns; ++n) primary.key_columns.push_back(n);
    table->indexes.push_back(std::move(primary));
  }
  return table;
}

uint16_t OpenSystemTable(DatabaseObject& database, std::string_view name) {
  const TableCursorKind kind = SystemTableKind(name);
  if (kind == TableCursorKind::kIndex) return kNoTableId;
  for (const auto& table : database.temporary_tables) {
    // The system flag is tested along with the name, so that a temporary table that merely has the
    // same name is not taken for the system table. Empty slots are passed over.
    if (table != nullptr && table->IsSystem() && CatalogNamesEqual(table->name, name)) {
      return table->table_id;
    }
  }
  // The kind came from the same list, so a definition is found for it and the pointer handed over
  // is not null.
  return database.CreateTemporaryTable(MakeSystemTableDefinition(kind), true);
}

}  // namespace zm
