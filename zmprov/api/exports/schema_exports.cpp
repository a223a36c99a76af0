// The catalog functions: the tables and publications of a database, one table's columns,
// defaults and indexes, one index, and the column descriptions of a query or a table.

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/connection_call.h"
#include "zmprov/api/exports/object_call.h"
#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/schema/database_schema.h"
#include "zmprov/api/objects/schema/index_schema.h"
#include "zmprov/api/objects/schema/table_schema.h"

using zm::api::ColumnDefaultKind;
using zm::api::Put;
using zm::api::PutText;
using zm::api::ZMDatabaseSchemaImpl;
using zm::api::ZMIndexSchemaImpl;
using zm::api::ZMTableSchemaImpl;

namespace {

// The status frame over an object of a connection: body(object), then the connection's status.
template <typename Object, typename Body>
int32_t Call(Object& object, Body&& body) noexcept {
  // The connection is taken from the object before the frame starts, so the object must be open
  // and valid by then; only body runs under the frame's protection.
  return zm::api::ObjectCall(object.GetConnection(), [&] { body(object); });
}

// As an int16_t, the type in which column ids are handed out, this is -1.
constexpr uint16_t kUnknownColumnId = 65535;

// These casts are not checked at run time: the handle must be non-null and of the matching kind,
// as handed out by this interface.
ZMDatabaseSchemaImpl& DatabaseOf(ZMDatabaseSchema* handle) {
  return *static_cast<ZMDatabaseSchemaImpl*>(handle);
}
// A table schema is handed out as a result-set schema.
ZMTableSchemaImpl& TableSchemaOf(ZMTableSchema* handle) {
  // The casts undo, step by step, the conversion that ZMNativeDatabaseSchemaGetTableSchema makes
  // when it hands the schema out. The two places have to change together.
  return *static_cast<ZMTableSchemaImpl*>(static_cast<zm::api::ZMTableSchema*>(handle));
}
ZMIndexSchemaImpl& IndexOf(ZMIndexSchema* handle) {
  return *static_cast<ZMIndexSchemaImpl*>(handle);
}

// A column operation of a table or result-set schema with the interface's 0-based ordinal.
template <typename Object, typename Body>
int32_t ColumnCall(Object& object, int32_t index, Body&& body) noexcept {
  // An index that no ordinal can hold arrives in body as 0, so the schema object is the one to
  // refuse it and set the status.
  return Call(object, [&](Object& o) { body(o, zm::api::OrdinalOf(index)); });
}

// Compares the column's single default kind with the one asked for, so at most one of the exports
// built on it answers 1 for a given column.
int32_t DefaultKindIs(ZMTableSchema* schema, int32_t index, uint8_t* answer,
                      ColumnDefaultKind kind) {
  // Set before the frame, so an exception leaves a plain no behind.
  Put(answer, 0);
  return ColumnCall(TableSchemaOf(schema), index, [&](ZMTableSchemaImpl& s, uint16_t column) {
    Put(answer, s.GetColumnDefaultKind(column) == kind ? 1 : 0);
  });
}

// Tests one bit of the index flags. Unlike default kinds, flags can be combined, so several of the
// exports built on this may answer 1 for the same index.
int32_t FlagIs(ZMIndexSchema* schema, uint8_t* answer, uint8_t flag) {
  Put(answer, 0);
  return Call(IndexOf(schema),
              [&](ZMIndexSchemaImpl& s) { Put(answer, (s.GetIndexFlags() & flag) != 0 ? 1 : 0); });
}

}  // namespace

extern "C" {

void ZMNativeDatabaseSchemaClose(ZMDatabaseSchema* schema) {
  zm::api::NoThrowVoid([&] { DatabaseOf(schema).Close(); });
}

int32_t ZMNativeDatabaseSchemaGetTableCount(ZMDatabaseSchema* schema, uint32_t* count) {
  return Call(DatabaseOf(schema), [&](ZMDatabaseSchemaImpl& s) { Put(count, s.GetTableCount()); });
}

// Opens a table schema just to read its name, and closes it again before returning. When there is
// no table at the position, the caller's text becomes empty.
int32_t ZMNativeDatabaseSchemaGetTableName(ZMDatabaseSchema* schema, uint32_t position,
                                           char16_t* buffer, int32_t capacity) {
  ZMDatabaseSchemaImpl& database = DatabaseOf(schema);
  // Declared outside the body so that the table can be closed after the status has been taken. It
  // is assigned before the name is copied, so it is closed even if the copy throws.
  ZMTableSchemaImpl* table = nullptr;
  const int32_t status = Call(database, [&](ZMDatabaseSchemaImpl& s) {
    // GetNextTable takes the iterator by reference. The local copy absorbs any change to it, and
    // the caller, who does not get it back, has to supply each position.
    uint32_t iterator = position;
    table = s.GetNextTable(iterator);
    // The name is copied while the table is still open, because the pointer comes from that table.
    PutText(buffer, capacity, table != nullptr ? table->GetName() : nullptr);
  });
  if (table != nullptr) {
    // Closing the temporary schema must not change the status reported.
    const zm::ErrorRecord kept = database.GetConnection().GetLastError();
    table->Close();
    // The return value is already fixed in status. Putting the record back serves a later read of
    // the connection's last error, which would otherwise show the outcome of Close.
    zm::CopyErrorRecordToSqlca(database.GetConnection().GetSQLCA(), kept);
  }
  return status;
}

// The schema handed out is open, and the caller ends its use with ZMNativeTableSchemaClose.
int32_t ZMNativeDatabaseSchemaGetTableSchema(ZMDatabaseSchema* schema, const char16_t* table_name,
                                             ZMTableSchema** table_schema) {
  Put(table_schema, nullptr);
  return Call(DatabaseOf(schema), [&](ZMDatabaseSchemaImpl& s) {
    // Handed out as its result-set schema base, which is the form TableSchemaOf expects to get
    // back.
    Put(table_schema, static_cast<ZMResultSetSchema*>(s.GetTableSchema(table_name)));
  });
}

int32_t ZMNativeDatabaseSchemaGetPublicationCount(ZMDatabaseSchema* schema, uint32_t* count) {
  return Call(DatabaseOf(schema),
              [&](ZMDatabaseSchemaImpl& s) { Put(count, s.GetPublicationCount()); });
}

int32_t ZMNativeDatabaseSchemaGetPublicationName(ZMDatabaseSchema* schema, uint32_t position,
                                                 char16_t* buffer, int32_t capacity) {
  return Call(DatabaseOf(schema), [&](ZMDatabaseSchemaImpl& s) {
    uint32_t iterator = position;
    // The name comes directly from the database schema, so there is no temporary object to close
    // as there is for a table name.
    PutText(buffer, capacity, s.GetNextPublicationName(iterator));
  });
}

void ZMNativeTableSchemaClose(ZMTableSchema* schema) {
  zm::api::NoThrowVoid([&] { TableSchemaOf(schema).Close(); });
}

int32_t ZMNativeTableSchemaGetColumnDefault(ZMTableSchema* schema, int32_t index, char16_t* buffer,
                                            int32_t capacity) {
  // The text is emptied before the frame, so an exception cannot leave the caller's old text
  // looking like an answer. The other text getters that begin this way do so for the same reason.
  PutText(buffer, capacity, nullptr);
  return ColumnCall(TableSchemaOf(schema), index, [&](ZMTableSchemaImpl& s, uint16_t column) {
    PutText(buffer, capacity, s.GetColumnDefault(column));
  });
}

int32_t ZMNativeTableSchemaGetColumnPartitionSize(ZMTableSchema* schema, int32_t index,
                                                  uint64_t* size) {
  return ColumnCall(TableSchemaOf(schema), index, [&](ZMTableSchemaImpl& s, uint16_t column) {
    // The object gets the caller's pointer and writes the size itself. Nothing is preset here, so
    // after a failure the status has to be checked before the size is used.
    s.GetGlobalAutoIncrementPartitionSize(column, size);
  });
}

// The index schema handed out is separate from the table schema handle and has its own close,
// ZMNativeIndexSchemaClose.
int32_t ZMNativeTableSchemaGetIndexSchema(ZMTableSchema* schema, const char16_t* index_name,
                                          ZMIndexSchema** index_schema) {
  Put(index_schema, nullptr);
  return Call(TableSchemaOf(schema), [&](ZMTableSchemaImpl& s) {
    Put(index_schema, static_cast<ZMIndexSchema*>(s.GetIndex(index_name)));
  });
}

int32_t ZMNativeTableSchemaGetIndexCount(ZMTableSchema* schema, uint16_t* count) {
  return Call(TableSchemaOf(schema), [&](ZMTableSchemaImpl& s) { Put(count, s.GetIndexCount()); });
}

int32_t ZMNativeTableSchemaGetIndexName(ZMTableSchema* schema, uint16_t position, char16_t* buffer,
                                        int32_t capacity) {
  PutText(buffer, capacity, nullptr);
  return Call(TableSchemaOf(schema), [&](ZMTableSchemaImpl& s) {
    // Widened from the 16-bit position because GetNextIndex takes a 32-bit iterator by reference;
    // its changes are dropped on return.
    uint32_t iterator = position;
    ZMIndexSchemaImpl* index = s.GetNextIndex(iterator);
    // No index at this position: the text emptied above is the answer.
    if (index == nullptr) return;
    PutText(buffer, capacity, index->GetName());
    // Closed only after the name has been copied out, since the name is read through this object.
    index->Close();
  });
}

// The index argument is the 0-based position of a column, not of an index; the answer is the name
// of an index for that column.
int32_t ZMNativeTableSchemaGetOptimalIndex(ZMTableSchema* schema, int32_t index, char16_t* buffer,
                                           int32_t capacity) {
  PutText(buffer, capacity, nullptr);
  return ColumnCall(TableSchemaOf(schema), index, [&](ZMTableSchemaImpl& s, uint16_t column) {
    PutText(buffer, capacity, s.GetOptimalIndex(column));
  });
}

// A null from GetPrimaryKey stays null through the cast, so the caller can test the pointer.
int32_t ZMNativeTableSchemaGetPrimaryKey(ZMTableSchema* schema, ZMIndexSchema** index_schema) {
  Put(index_schema, nullptr);
  return Call(TableSchemaOf(schema), [&](ZMTableSchemaImpl& s) {
    Put(index_schema, static_cast<ZMIndexSchema*>(s.GetPrimaryKey()));
  });
}

int32_t ZMNativeTableSchemaGetPublicationPredicate(ZMTableSchema* schema,
                                                   const char16_t* publication, char16_t* buffer,
                                                   int32_t capacity) {
  PutText(buffer, capacity, nullptr);
  return Call(TableSchemaOf(schema), [&](ZMTableSchemaImpl& s) {
    PutText(buffer, capacity, s.GetPublicationPredicate(publication));
  });
}

// Plain and global autoincrement are separate kinds: a global autoincrement column answers 0 here
// and 1 in the next export.
int32_t ZMNativeTableSchemaIsColumnAutoIncrement(ZMTableSchema* schema, int32_t index,
                                                 uint8_t* answer) {
  return DefaultKindIs(schema, index, answer, ColumnDefaultKind::kAutoIncrement);
}

int32_t ZMNativeTableSchemaIsColumnGlobalAutoIncrement(ZMTableSchema* schema, int32_t index,
                                                       uint8_t* answer) {
  return DefaultKindIs(schema, index, answer, ColumnDefaultKind::kGlobalAutoIncrement);
}

int32_t ZMNativeTableSchemaIsColumnCurrentTimestamp(ZMTableSchema* schema, int32_t index,
                                                    uint8_t* answer) {
  return DefaultKindIs(schema, index, answer, ColumnDefaultKind::kCurrentTimestamp);
}

// Separate from the current timestamp kind as well, so a column with the UTC default answers 0 to
// the question above.
int32_t ZMNativeTableSchemaIsColumnCurrentUTCTimestamp(ZMTableSchema* schema, int32_t index,
                                                       uint8_t* answer) {
  return DefaultKindIs(schema, index, answer, ColumnDefaultKind::kCurrentUtcTimestamp);
}

int32_t ZMNativeTableSchemaIsColumnCurrentTime(ZMTableSchema* schema, int32_t index,
                                               uint8_t* answer) {
  return DefaultKindIs(schema, index, answer, ColumnDefaultKind::kCurrentTime);
}

int32_t ZMNativeTableSchemaIsColumnCurrentDate(ZMTableSchema* schema, int32_t index,
                                               uint8_t* answer) {
  return DefaultKindIs(schema, index, answer, ColumnDefaultKind::kCurrentDate);
}

int32_t ZMNativeTableSchemaIsColumnNewUUID(ZMTableSchema* schema, int32_t index, uint8_t* answer) {
  return DefaultKindIs(schema, index, answer, ColumnDefaultKind::kNewId);
}

// The answer is cleared first, so a 0 can mean either not nullable or not answered; the status
// tells which.
int32_t ZMNativeTableSchemaIsColumnNullable(ZMTableSchema* schema, int32_t index, uint8_t* answer) {
  Put(answer, 0);
  return ColumnCall(TableSchemaOf(schema), index, [&](ZMTableSchemaImpl& s, uint16_t column) {
    Put(answer, s.IsColumnNullable(column) ? 1 : 0);
  });
}

int32_t ZMNativeTableSchemaIsInPublication(ZMTableSchema* schema, const char16_t* publication,
                                           uint8_t* answer) {
  Put(answer, 0);
  return Call(TableSchemaOf(schema),
              [&](ZMTableSchemaImpl& s) { Put(answer, s.InPublication(publication) ? 1 : 0); });
}

// This and ZMNativeTableSchemaUploadUnchangedRows test the same sync type against two different
// values. Both never answer 1 for one table, and both answer 0 for a table of any other type.
int32_t ZMNativeTableSchemaIsNeverSynchronized(ZMTableSchema* schema, uint8_t* answer) {
  Put(answer, 0);
  return Call(TableSchemaOf(schema), [&](ZMTableSchemaImpl& s) {
    Put(answer, s.GetTableSyncType() == zm::api::TableSyncType::kNoSync ? 1 : 0);
  });
}

int32_t ZMNativeTableSchemaUploadUnchangedRows(ZMTableSchema* schema, uint8_t* answer) {
  Put(answer, 0);
  return Call(TableSchemaOf(schema), [&](ZMTableSchemaImpl& s) {
    Put(answer, s.GetTableSyncType() == zm::api::TableSyncType::kAllSync ? 1 : 0);
  });
}

void ZMNativeIndexSchemaClose(ZMIndexSchema* schema) {
  zm::api::NoThrowVoid([&] { IndexOf(schema).Close(); });
}

int32_t ZMNativeIndexSchemaGetColumnCount(ZMIndexSchema* schema, uint16_t* count) {
  return Call(IndexOf(schema), [&](ZMIndexSchemaImpl& s) { Put(count, s.GetColumnCount()); });
}

// The position is not shifted by one as column indexes are: it goes to GetColumnName as given, and
// a negative one, such as -3, becomes 0.
int32_t ZMNativeIndexSchemaGetColumnName(ZMIndexSchema* schema, int32_t position, char16_t* buffer,
                                         int32_t capacity) {
  PutText(buffer, capacity, nullptr);
  return Call(IndexOf(schema), [&](ZMIndexSchemaImpl& s) {
    const uint32_t at = position < 0 ? 0 : static_cast<uint32_t>(position);
    PutText(buffer, capacity, s.GetColumnName(at));
  });
}

int32_t ZMNativeIndexSchemaGetName(ZMIndexSchema* schema, char16_t* buffer, int32_t capacity) {
  return Call(IndexOf(schema),
              [&](ZMIndexSchemaImpl& s) { PutText(buffer, capacity, s.GetName()); });
}

// When the index schema returns null for the name, PutText makes the caller's text empty; the same
// holds for the referenced table's name.
int32_t ZMNativeIndexSchemaGetReferencedIndexName(ZMIndexSchema* schema, char16_t* buffer,
                                                  int32_t capacity) {
  return Call(IndexOf(schema),
              [&](ZMIndexSchemaImpl& s) { PutText(buffer, capacity, s.GetReferencedIndexName()); });
}

int32_t ZMNativeIndexSchemaGetReferencedTableName(ZMIndexSchema* schema, char16_t* buffer,
                                                  int32_t capacity) {
  return Call(IndexOf(schema),
              [&](ZMIndexSchemaImpl& s) { PutText(buffer, capacity, s.GetReferencedTableName()); });
}

// Takes a column name, while the index schema answers by position, so the name is looked up first.
int32_t ZMNativeIndexSchemaIsColumnDescending(ZMIndexSchema* schema, const char16_t* column_name,
                                              uint8_t* answer) {
  Put(answer, 0);
  return Call(IndexOf(schema), [&](ZMIndexSchemaImpl& s) {
    const uint16_t position = s.GetColumnID(column_name);
    // Position 0 means the name was not found, and the answer stays 0. A 0 alone therefore does
    // not tell an ascending column from an unknown one.
    if (position != 0) Put(answer, s.IsColumnDescending(position) ? 1 : 0);
  });
}

int32_t ZMNativeIndexSchemaIsPrimaryKey(ZMIndexSchema* schema, uint8_t* answer) {
  return FlagIs(schema, answer, zm::api::kIndexIsPrimaryKey);
}

// Unique key and unique index are two separate flags, so a caller who wants to know about either
// has to ask both questions.
int32_t ZMNativeIndexSchemaIsUniqueKey(ZMIndexSchema* schema, uint8_t* answer) {
  return FlagIs(schema, answer, zm::api::kIndexIsUniqueKey);
}

int32_t ZMNativeIndexSchemaIsUniqueIndex(ZMIndexSchema* schema, uint8_t* answer) {
  return FlagIs(schema, answer, zm::api::kIndexIsUniqueIndex);
}

int32_t ZMNativeIndexSchemaIsForeignKey(ZMIndexSchema* schema, uint8_t* answer) {
  return FlagIs(schema, answer, zm::api::kIndexIsForeignKey);
}

int32_t ZMNativeIndexSchemaIsForeignKeyNullable(ZMIndexSchema* schema, uint8_t* answer) {
  return FlagIs(schema, answer, zm::api::kIndexIsNullableForeignKey);
}

int32_t ZMNativeIndexSchemaIsForeignKeyCheckOnCommit(ZMIndexSchema* schema, uint8_t* answer) {
  return FlagIs(schema, answer, zm::api::kIndexIsCheckedOnCommit);
}

// The result-set schema exports also serve table schemas, since a table schema handle is a
// result-set schema.
int32_t ZMNativeResultSetSchemaGetColumnCount(ZMResultSetSchema* schema, int16_t* count) {
  Put(count, 0);
  return Call(*schema,
              [&](ZMResultSetSchema& s) { Put(count, static_cast<int16_t>(s.GetColumnCount())); });
}

int32_t ZMNativeResultSetSchemaGetColumnID(ZMResultSetSchema* schema, const char16_t* column_name,
                                           int16_t* id) {
  // An answer of 3 becomes 2. An answer of 0 wraps to 4294967295, is cut to 65535 and reaches the
  // caller as -1 in the signed 16-bit id.
  return Call(*schema, [&](ZMResultSetSchema& s) {
    // The 1-based answer less one: an unknown name (0) becomes 65535.
    Put(id, static_cast<int16_t>(static_cast<uint16_t>(s.GetColumnID(column_name) - 1u) &
                                 kUnknownColumnId));
  });
}

// Does not empty the buffer first, unlike the table schema's text getters, because a missing name
// has to leave the caller's text alone. kind is passed on unchanged and selects which name is
// wanted.
int32_t ZMNativeResultSetSchemaGetColumnName(ZMResultSetSchema* schema, int32_t index,
                                             char16_t* buffer, int32_t capacity, int16_t kind) {
  return ColumnCall(*schema, index, [&](ZMResultSetSchema& s, uint16_t column) {
    const char16_t* name = s.GetColumnName(column, kind);
    // No name (a kind without one) leaves the caller's buffer as it was.
    if (name != nullptr) PutText(buffer, capacity, name);
  });
}

int32_t ZMNativeResultSetSchemaGetColumnSize(ZMResultSetSchema* schema, int32_t index,
                                             int32_t* size) {
  // 0 stands until the schema has answered, here and in the scale, precision and type getters
  // below. It may also be a real answer, so the status has to be read with it.
  Put(size, 0);
  return ColumnCall(*schema, index, [&](ZMResultSetSchema& s, uint16_t column) {
    Put(size, s.GetColumnSize(column));
  });
}

int32_t ZMNativeResultSetSchemaGetColumnScale(ZMResultSetSchema* schema, int32_t index,
                                              int32_t* scale) {
  Put(scale, 0);
  return ColumnCall(*schema, index, [&](ZMResultSetSchema& s, uint16_t column) {
    Put(scale, s.GetColumnScale(column));
  });
}

int32_t ZMNativeResultSetSchemaGetColumnPrecision(ZMResultSetSchema* schema, int32_t index,
                                                  int32_t* precision) {
  Put(precision, 0);
  return ColumnCall(*schema, index, [&](ZMResultSetSchema& s, uint16_t column) {
    Put(precision, s.GetColumnPrecision(column));
  });
}

int32_t ZMNativeResultSetSchemaGetColumnType(ZMResultSetSchema* schema, int32_t index,
                                             int16_t* type) {
  Put(type, 0);
  return ColumnCall(*schema, index, [&](ZMResultSetSchema& s, uint16_t column) {
    // The engine's type code is narrowed to the 16 bits of the interface.
    Put(type, static_cast<int16_t>(s.GetColumnSQLType(column)));
  });
}

int32_t ZMNativeResultSetSchemaIsAliased(ZMResultSetSchema* schema, int32_t index,
                                         uint8_t* answer) {
  Put(answer, 0);
  return ColumnCall(*schema, index, [&](ZMResultSetSchema& s, uint16_t column) {
    Put(answer, s.IsAliased(column) ? 1 : 0);
  });
}

}  // extern "C"
