#pragma once

#include <cstdint>

#include "zmprov/engine/datetime/calendar.h"

// The objects behind the result-set and result-set-schema handles of the public header. Query
// results and tables opened by name answer the same calls, so the ResultSet exports work on
// both; a table schema answers the ResultSetSchema calls for the table's columns. Column
// ordinals are 1-based here (the exports add 1 to the caller's); positions of tables, indexes
// and index columns are 1-based on both sides. Every operation leaves its outcome in the owning
// connection's SQLCA; a bool result is true when the SQLCODE afterwards is not negative, and a
// navigation or find result is false also for 100 (no row).

namespace zm::api {
class ZMConnectionImpl;
}  // namespace zm::api

struct ZMResultSetSchema {
  virtual ~ZMResultSetSchema() = default;
  virtual zm::api::ZMConnectionImpl& GetConnection() = 0;
  virtual uint16_t GetColumnCount() = 0;
  // The ordinal of the named column, or 0 with -143.
  virtual uint16_t GetColumnID(const char16_t* name) = 0;
  // The name of the given kind in the connection's UTF-16 buffer, or null.
  virtual const char16_t* GetColumnName(uint16_t column, int32_t kind) = 0;
  // The exchange type of the column (ExchangeType).
  virtual uint8_t GetColumnType(uint16_t column) = 0;
  // The interface SQL type number (ApiSqlType).
  virtual uint16_t GetColumnSQLType(uint16_t column) = 0;
  virtual int32_t GetColumnSize(uint16_t column) = 0;
  virtual int32_t GetColumnScale(uint16_t column) = 0;
  virtual int32_t GetColumnPrecision(uint16_t column) = 0;
  virtual bool IsAliased(uint16_t column) = 0;
};

struct ZMResultSet {
  virtual ~ZMResultSet() = default;
  // Closes and frees the object: the handle is dead afterwards.
  virtual void CloseResultSet() = 0;
  virtual zm::api::ZMConnectionImpl& GetConnection() = 0;
  // The schema belongs to the result set and lives as long as it.
  virtual ZMResultSetSchema* GetSchema() = 0;
  virtual bool IsTable() const = 0;

  virtual bool Next() = 0;
  virtual bool Previous() = 0;
  virtual bool BeforeFirst() = 0;
  virtual bool First() = 0;
  virtual bool Last() = 0;
  virtual bool AfterLast() = 0;
  virtual bool Relative(int32_t offset) = 0;
  // 1 on a row, 2 before the first row, 3 after the last; -1 when the call failed.
  virtual int16_t GetState() = 0;
  // Rows up to the threshold (0: all); the position is kept.
  virtual uint32_t GetRowCount(uint32_t threshold) = 0;

  virtual bool UpdateBegin() = 0;
  virtual bool Update() = 0;
  virtual bool Delete() = 0;

  // Getters of the current row's columns. A NULL column gives 0 (false for the bool results
  // of the record getters, which then leave the record zeroed).
  virtual bool IsNull(uint16_t column) = 0;
  virtual int32_t GetInt(uint16_t column) = 0;
  // kind: the integer ExchangeType kinds 1-8; others give -624.
  virtual uint64_t GetIntWithType(uint16_t column, uint8_t kind) = 0;
  virtual float GetFloat(uint16_t column) = 0;
  virtual double GetDouble(uint16_t column) = 0;
  virtual bool GetDateTime(uint16_t column, zm::DateTimeParts* out) = 0;
  // 16 bytes, the first three fields byte-reversed from the stored order.
  virtual bool GetGuid(uint16_t column, uint8_t* out) = 0;
  // Capacity in characters, terminator included; 32,768 or more gives -735.
  virtual bool GetString(uint16_t column, char16_t* buffer, int32_t capacity) = 0;
  // The length as narrow text in bytes, and in bytes as binary (16 for a uniqueidentifier).
  virtual uint64_t GetStringLength(uint16_t column) = 0;
  virtual uint64_t GetBinaryLength(uint16_t column) = 0;
  // Pieces from an offset (kContinueOffset: on from the last piece); a text piece is at most
  // count - 1 characters and a terminator. A null buffer measures what is left.
  virtual uint32_t GetStringChunk(uint16_t column, char16_t* buffer, uint32_t count,
                                  uint32_t offset) = 0;
  virtual uint32_t GetByteChunk(uint16_t column, uint8_t* buffer, uint32_t count,
                                uint32_t offset) = 0;

  // Setters of the row being inserted or changed.
  virtual bool SetNull(uint16_t column) = 0;
  virtual bool SetDefault(uint16_t column) = 0;
  virtual bool SetInt(uint16_t column, int32_t value) = 0;
  virtual bool SetIntWithType(uint16_t column, uint64_t value, uint8_t kind) = 0;
  virtual bool SetFloat(uint16_t column, float value) = 0;
  virtual bool SetDouble(uint16_t column, double value) = 0;
  // A null record or UUID sets NULL.
  virtual bool SetDateTime(uint16_t column, const zm::DateTimeParts* value) = 0;
  virtual bool SetGuid(uint16_t column, const uint8_t* value) = 0;
  // length in characters, -1 up to the terminator; a null text sets NULL.
  virtual bool SetString(uint16_t column, const char16_t* text, int32_t length) = 0;
  // {u16 length; bytes}; null sets NULL.
  virtual bool SetBinary(uint16_t column, const uint8_t* prefixed) = 0;
  virtual bool AppendStringChunk(uint16_t column, const char16_t* text, int32_t count) = 0;
  virtual bool AppendByteChunk(uint16_t column, const uint8_t* data, int32_t count) = 0;
};

namespace zm::api {

class ZMTableSchema;

// The operations a table opened by name adds to those of a result set. A key column count of
// 32,767 compares every column of the index.
class ZMTable : public ZMResultSet {
 public:
  // Null without an error when the object is not a table.
  virtual ZMResultSetSchema* GetTableSchema() = 0;
  virtual bool InsertBegin() = 0;
  virtual bool Insert() = 0;
  virtual bool DeleteAllRows() = 0;
  virtual bool TruncateTable() = 0;
  virtual bool LookupBegin() = 0;
  virtual bool LookupForward(int32_t key_columns) = 0;
  virtual bool LookupBackward(int32_t key_columns) = 0;
  virtual bool FindBegin() = 0;
  virtual bool FindFirst(int32_t key_columns) = 0;
  virtual bool FindLast(int32_t key_columns) = 0;
  virtual bool FindNext(int32_t key_columns) = 0;
  virtual bool FindPrevious(int32_t key_columns) = 0;
};

// The objects behind handles (the caller guarantees a live one of the right family).
inline ZMTable& TableOf(ZMResultSet* handle) { return *static_cast<ZMTable*>(handle); }

}  // namespace zm::api
