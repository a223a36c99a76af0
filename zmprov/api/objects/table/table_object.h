#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zmprov/api/objects/connection/child_list.h"
#include "zmprov/api/objects/schema/table_columns_schema.h"
#include "zmprov/api/objects/stream/column_stream_table.h"
#include "zmprov/api/objects/table/result_set_interface.h"
#include "zmprov/engine/error/sqlca.h"

namespace zm::api {

class ZMConnectionImpl;

// A table opened by name: walked in the order of its primary key, of a named index, or of its
// rows (an empty index name; no key then), positioned by key, and changed through its row
// buffer without SQL. It answers every result-set call; the row buffer holds the current row,
// and also the values of a row being inserted or the key of a find. A child of its connection:
// Close unlinks and frees it, and closing the connection closes it first. One thread at a time.
class ZMTableImpl final : public ZMTable, public ZMCPPChildObject, public ColumnStreamSource {
 public:
  // Opens the table (names in the database character set; a null index is the primary key)
  // and links it to the connection; null with the reason in the connection's SQLCA.
  static ZMTableImpl* Open(ZMConnectionImpl& connection, const char* table, const char* index);
  static ZMTableImpl* Open(ZMConnectionImpl& connection, const char16_t* table,
                           const char16_t* index);
  ~ZMTableImpl() override = default;

  void Close() override;
  void CloseResultSet() override { Close(); }
  ZMConnectionImpl& GetConnection() override { return connection_; }
  ZMResultSetSchema* GetSchema() override;
  bool IsTable() const override { return true; }
  const std::string& Name() const { return name_; }

  bool Next() override;
  bool Previous() override;
  bool BeforeFirst() override;
  bool First() override;
  bool Last() override;
  bool AfterLast() override;
  bool Relative(int32_t offset) override;
  int16_t GetState() override;
  uint32_t GetRowCount(uint32_t threshold) override;
  bool UpdateBegin() override;
  bool Update() override;
  bool Delete() override;

  bool IsNull(uint16_t column) override;
  int32_t GetInt(uint16_t column) override;
  uint64_t GetIntWithType(uint16_t column, uint8_t kind) override;
  float GetFloat(uint16_t column) override;
  double GetDouble(uint16_t column) override;
  bool GetDateTime(uint16_t column, DateTimeParts* out) override;
  bool GetGuid(uint16_t column, uint8_t* out) override;
  bool GetString(uint16_t column, char16_t* buffer, int32_t capacity) override;
  uint64_t GetStringLength(uint16_t column) override;
  uint64_t GetBinaryLength(uint16_t column) override;
  uint32_t GetStringChunk(uint16_t column, char16_t* buffer, uint32_t count,
                          uint32_t offset) override;
  uint32_t GetByteChunk(uint16_t column, uint8_t* buffer, uint32_t count, uint32_t offset) override;

  bool SetNull(uint16_t column) override;
  bool SetDefault(uint16_t column) override;
  bool SetInt(uint16_t column, int32_t value) override;
  bool SetIntWithType(uint16_t column, uint64_t value, uint8_t kind) override;
  bool SetFloat(uint16_t column, float value) override;
  bool SetDouble(uint16_t column, double value) override;
  bool SetDateTime(uint16_t column, const DateTimeParts* value) override;
  bool SetGuid(uint16_t column, const uint8_t* value) override;
  bool SetString(uint16_t column, const char16_t* text, int32_t length) override;
  bool SetBinary(uint16_t column, const uint8_t* prefixed) override;
  bool AppendStringChunk(uint16_t column, const char16_t* text, int32_t count) override;
  bool AppendByteChunk(uint16_t column, const uint8_t* data, int32_t count) override;

  ZMResultSetSchema* GetTableSchema() override;
  bool InsertBegin() override;
  bool Insert() override;
  bool DeleteAllRows() override;
  bool TruncateTable() override;
  bool LookupBegin() override;
  bool LookupForward(int32_t key_columns) override;
  bool LookupBackward(int32_t key_columns) override;
  bool FindBegin() override;
  bool FindFirst(int32_t key_columns) override;
  bool FindLast(int32_t key_columns) override;
  bool FindNext(int32_t key_columns) override;
  bool FindPrevious(int32_t key_columns) override;

  // The narrow forms, in the database character set: lengths and capacities count bytes.
  bool GetString(uint16_t column, char* buffer, int32_t capacity);
  bool SetString(uint16_t column, const char* text, int32_t length);
  uint32_t GetStringChunk(uint16_t column, char* buffer, uint32_t count, uint32_t offset);
  bool AppendStringChunk(uint16_t column, const char* text, int32_t count);

  // The ordinal of a column by name (compared as the catalog compares names); 0 with -143 when
  // there is none. The narrow form takes the database character set.
  uint16_t ColumnByName(const char16_t* name) { return schema_.GetColumnID(name); }
  uint16_t ColumnByName(const char* name) { return schema_.GetColumnID(name); }

  std::unique_ptr<ColumnStream> OpenColumnStream(uint16_t ordinal, ColumnStreamKind kind) override;

 private:
  explicit ZMTableImpl(ZMConnectionImpl& connection);
  SQLCA& Sqlca();
  // Closes the streams before the handle moves or its row changes; false when finishing an
  // append failed.
  bool CloseStreams();
  template <typename Result, typename Body>
  Result Read(uint16_t column, Result fallback, Body&& body);
  template <typename Body>
  bool Write(uint16_t column, Body&& body);
  template <typename Body>
  bool SetValue(uint16_t column, Body&& body);
  bool Navigate(int move, int32_t offset);
  bool EmptyTable(bool truncate);
  bool KeyedFind(bool lookup, int direction, int32_t key_columns, bool from_end);

  ZMConnectionImpl& connection_;
  int16_t handle_ = 0;
  std::string name_;
  TableColumnsSchema schema_;
  ColumnStreamTable streams_;
};

}  // namespace zm::api
