// The functions of tables opened by name: their schema, inserts, emptying, and positioning by
// key. The result-set functions serve tables too.

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/connection_call.h"
#include "zmprov/api/exports/object_call.h"
#include "zmprov/api/objects/table/result_set_interface.h"
#include "zmprov/api/runtime/tables/open_table.h"
#include "zmprov/engine/error/error_state.h"

using zm::api::Put;

namespace {

// The status frame over an object of a connection: body(object), then the connection's status.
template <typename Object, typename Body>
int32_t Call(Object& object, Body&& body) noexcept {
  // The connection is taken from the object before the frame starts, so the object must be
  // non-null and still open.
  return zm::api::ObjectCall(object.GetConnection(), [&] { body(object); });
}

// The table behind a result-set handle; null with -749 on the connection for a query result.
zm::api::ZMTable* TableOrRaise(ZMResultSet* handle) {
  // The cast tells the two kinds of handle apart at run time: a result set opened by a query gives
  // null. The handle itself must not be null, since its connection is needed to record the error.
  auto* table = dynamic_cast<zm::api::ZMTable*>(handle);
  if (table == nullptr) {
    zm::SetErrorLocked(handle->GetConnection().GetSQLCA(), zm::SqlCode::kRowsAwaitingUpload);
  }
  return table;
}

// A key column count of 0 or less compares every column of the index.
int32_t KeyColumns(int16_t key_columns) {
  return key_columns <= 0 ? zm::runtime::kAllKeyColumns : key_columns;
}

// Runs body only when the handle is really a table. For a query result body is skipped, and the
// error set by TableOrRaise comes back as the status, because Call reports the connection's status
// after its body.
template <typename Body>
int32_t TableCall(ZMResultSet* handle, Body&& body) noexcept {
  return Call(*handle, [&](ZMResultSet& object) {
    zm::api::ZMTable* table = TableOrRaise(&object);
    if (table != nullptr) body(*table);
  });
}

// Shared path of the searches: find is a pointer to the ZMTable method to run. found is cleared
// before the call, so both a failure and a search without a match leave 0; only the status tells
// them apart. Because Find is deduced, a search method passed here must not be overloaded.
template <typename Find>
int32_t FindCall(ZMResultSet* handle, int16_t key_columns, uint8_t* found, Find find) noexcept {
  Put(found, 0);
  return TableCall(handle, [&](zm::api::ZMTable& table) {
    Put(found, (table.*find)(KeyColumns(key_columns)) ? 1 : 0);
  });
}

}  // namespace

extern "C" {

int32_t ZMNativeTableGetTableSchema(ZMTable* table, ZMTableSchema** schema) {
  Put(schema, nullptr);
  // Uses Call and not TableCall, so a handle that is not a table gives a null schema without the
  // error that TableOrRaise would set.
  return Call(*table, [&](ZMResultSet& object) {
    auto* opened = dynamic_cast<zm::api::ZMTable*>(&object);
    Put(schema, opened != nullptr ? opened->GetTableSchema() : nullptr);
  });
}

int32_t ZMNativeTableInsertBegin(ZMTable* table) {
  return TableCall(table, [](zm::api::ZMTable& t) { t.InsertBegin(); });
}

int32_t ZMNativeTableInsert(ZMTable* table) {
  return TableCall(table, [](zm::api::ZMTable& t) { t.Insert(); });
}

int32_t ZMNativeTableDeleteAllRows(ZMTable* table) {
  return TableCall(table, [](zm::api::ZMTable& t) { t.DeleteAllRows(); });
}

int32_t ZMNativeTableTruncateTable(ZMTable* table) {
  return TableCall(table, [](zm::api::ZMTable& t) { t.TruncateTable(); });
}

int32_t ZMNativeTableLookupBegin(ZMTable* table) {
  return TableCall(table, [](zm::api::ZMTable& t) { t.LookupBegin(); });
}

int32_t ZMNativeTableLookupForward(ZMTable* table, int16_t key_columns, uint8_t* found) {
  // A key_columns of 2 reaches LookupForward as 2, while 0 or -1 arrives as kAllKeyColumns; the
  // other searches convert it the same way.
  return FindCall(table, key_columns, found, &zm::api::ZMTable::LookupForward);
}

int32_t ZMNativeTableLookupBackward(ZMTable* table, int16_t key_columns, uint8_t* found) {
  return FindCall(table, key_columns, found, &zm::api::ZMTable::LookupBackward);
}

int32_t ZMNativeTableFindBegin(ZMTable* table) {
  return TableCall(table, [](zm::api::ZMTable& t) { t.FindBegin(); });
}

int32_t ZMNativeTableFindFirst(ZMTable* table, int16_t key_columns, uint8_t* found) {
  return FindCall(table, key_columns, found, &zm::api::ZMTable::FindFirst);
}

int32_t ZMNativeTableFindLast(ZMTable* table, int16_t key_columns, uint8_t* found) {
  return FindCall(table, key_columns, found, &zm::api::ZMTable::FindLast);
}

int32_t ZMNativeTableFindNext(ZMTable* table, int16_t key_columns, uint8_t* found) {
  return FindCall(table, key_columns, found, &zm::api::ZMTable::FindNext);
}

int32_t ZMNativeTableFindPrevious(ZMTable* table, int16_t key_columns, uint8_t* found) {
  return FindCall(table, key_columns, found, &zm::api::ZMTable::FindPrevious);
}

}  // extern "C"
