#pragma once

#include <cstdint>
#include <string>

#include "zmprov/api/objects/connection/child_list.h"
#include "zmprov/api/objects/schema/index_schema.h"
#include "zmprov/api/objects/schema/table_columns_schema.h"

namespace zm::api {

// What a column's default is, by the keyword its default text begins with.
enum class ColumnDefaultKind : uint8_t {
  kNone = 0,
  kAutoIncrement = 1,
  kGlobalAutoIncrement = 2,
  kCurrentTimestamp = 3,
  kCurrentUtcTimestamp = 4,
  kCurrentTime = 5,
  kCurrentDate = 6,
  kNewId = 7,
  kOther = 8,
};

// How a table takes part in synchronization.
enum class TableSyncType : uint8_t { kNormal = 0, kNoSync = 1, kAllSync = 2, kDownloadOnly = 3 };

// The interface of a table schema beside the column descriptions it shares with query results.
class ZMTableSchema : public ZMResultSetSchema {};

// One table's catalog: its columns (through the result-set-schema calls, over an open-table
// handle held for the object's life), their defaults and nullability, its indexes, its
// synchronization type and its publications. A child of the connection: Close releases the
// handle, unlinks and frees it. Column ordinals are 1-based in the table's column order;
// index positions are 1-based in creation order. Text answers stay valid until the next text
// answer of this object.
class ZMTableSchemaImpl final : public ZMTableSchema, public ZMCPPChildObject {
 public:
  // Opens the schema of a table (name in the database character set, cut to 128 bytes) and
  // links it; null with -141 and the name when there is no such table.
  static ZMTableSchemaImpl* Open(ZMConnectionImpl& connection, const std::string& name);
  void Close() override;

  ZMConnectionImpl& GetConnection() override { return connection_; }
  uint16_t GetColumnCount() override { return columns_.GetColumnCount(); }
  uint16_t GetColumnID(const char16_t* name) override { return columns_.GetColumnID(name); }
  const char16_t* GetColumnName(uint16_t column, int32_t kind) override {
    return columns_.GetColumnName(column, kind);
  }
  uint8_t GetColumnType(uint16_t column) override { return columns_.GetColumnType(column); }
  uint16_t GetColumnSQLType(uint16_t column) override { return columns_.GetColumnSQLType(column); }
  int32_t GetColumnSize(uint16_t column) override { return columns_.GetColumnSize(column); }
  int32_t GetColumnScale(uint16_t column) override { return columns_.GetColumnScale(column); }
  int32_t GetColumnPrecision(uint16_t column) override {
    return columns_.GetColumnPrecision(column);
  }
  bool IsAliased(uint16_t column) override { return columns_.IsAliased(column); }

  const std::string& Name() const { return name_; }
  const char16_t* GetName();
  // The default text (empty for none), or null with -143 for a bad ordinal.
  const char16_t* GetColumnDefault(uint16_t column);
  ColumnDefaultKind GetColumnDefaultKind(uint16_t column);
  bool IsColumnNullable(uint16_t column);
  // The single-column index on the column, else the last multi-column index it begins; null
  // with -1101 when it begins none.
  const char16_t* GetOptimalIndex(uint16_t column);
  // True for a global autoincrement default, with its partition size; -735 for a null out.
  bool GetGlobalAutoIncrementPartitionSize(uint16_t column, uint64_t* size);
  TableSyncType GetTableSyncType();
  bool IsColumnInIndex(uint16_t column, const char16_t* index);
  uint16_t GetIndexCount();
  // The index at a 1-based position, advancing the iterator; null with 100 for 0 or past the
  // last.
  ZMIndexSchemaImpl* GetNextIndex(uint32_t& iterator);
  // Null with -183 and the name when there is no such index; -735 for a null name.
  ZMIndexSchemaImpl* GetIndex(const char16_t* name);
  ZMIndexSchemaImpl* GetIndex(const std::string& name);
  ZMIndexSchemaImpl* GetPrimaryKey();
  // -280 with the name for a publication that is unknown or has no tables.
  bool InPublication(const char16_t* publication);
  // The table's row condition in the publication (empty for none), or null.
  const char16_t* GetPublicationPredicate(const char16_t* publication);

 private:
  ZMTableSchemaImpl(ZMConnectionImpl& connection, std::string name);
  // Answers text_ from the column definition through body; null on failure.
  template <typename Body>
  const char16_t* ColumnText(uint16_t column, Body&& body);
  // The article of this table in a publication: found, or not (no error), or an error.
  int FindArticle(const char16_t* publication, std::string* condition);

  ZMConnectionImpl& connection_;
  std::string name_;
  int16_t handle_ = 0;
  TableColumnsSchema columns_;
  std::u16string text_;
};

// The factory that tables share: a table schema for the table of that name.
ZMResultSetSchema* OpenTableSchema(ZMConnectionImpl& connection, const std::string& name);

}  // namespace zm::api
