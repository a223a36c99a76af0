#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zmprov/api/objects/connection/child_list.h"
#include "zmprov/api/objects/result_set/result_set_schema.h"
#include "zmprov/api/objects/stream/column_stream_table.h"
#include "zmprov/api/objects/table/result_set_interface.h"
#include "zmprov/api/runtime/statements/sqlda.h"
#include "zmprov/engine/error/sqlca.h"

namespace zm::api {

class ZMPreparedStatementImpl;

// The rows of a query behind a runtime cursor: navigation, typed getters of the current row,
// pieces of long values, and changes through the cursor (update mode). Made by a prepared
// statement's ExecuteQuery, linked into the connection's children once its cursor is open, and
// freed by Close (or the connection's close). While its statement lives the two share the
// runtime handle and the output descriptor; a result set whose statement closed first owns
// both and drops the runtime statement when it closes. Column ordinals are 1-based. A query
// result is not a table: the table operations fail with -749. One thread at a time.
class ZMResultSetImpl : public ZMTable, public ZMCPPChildObject, public ColumnStreamSource {
 public:
  ZMResultSetImpl(ZMConnectionImpl& connection, ZMPreparedStatementImpl* owner);
  ~ZMResultSetImpl() override;

  // Opens the cursor on the handle with the input values (null: the bound ones); with no output
  // descriptor the columns are described into one of its own.
  bool OpenCursor(uint16_t handle, const runtime::SQLDA* input, const runtime::SQLDA* output);
  // The statement closed first: the result set takes over its descriptor and handle.
  void TakeOverStatement(std::unique_ptr<runtime::SQLDA> output);

  void Close() override;
  void CloseResultSet() override { Close(); }
  ZMConnectionImpl& GetConnection() override { return connection_; }
  ZMResultSetSchema* GetSchema() override;
  bool IsTable() const override { return false; }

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
  bool DeleteNamed(const char* table);

  bool IsNull(uint16_t column) override;
  int32_t GetInt(uint16_t column) override;
  uint64_t GetIntWithType(uint16_t column, uint8_t kind) override;
  float GetFloat(uint16_t column) override;
  double GetDouble(uint16_t column) override;
  bool GetDateTime(uint16_t column, DateTimeParts* out) override;
  bool GetGuid(uint16_t column, uint8_t* out) override;
  bool GetString(uint16_t column, char16_t* buffer, int32_t capacity) override;
  bool GetString(uint16_t column, char* buffer, int32_t capacity);
  uint64_t GetStringLength(uint16_t column) override;
  uint64_t GetBinaryLength(uint16_t column) override;
  uint32_t GetStringChunk(uint16_t column, char16_t* buffer, uint32_t count,
                          uint32_t offset) override;
  uint32_t GetByteChunk(uint16_t column, uint8_t* buffer, uint32_t count, uint32_t offset) override;
  // By name: the column that name resolves to (-143 when none), remembered per ordinal.
  uint16_t ColumnByName(const char* name);
  uint16_t ColumnByName(const char16_t* name);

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

  // Not a table.
  ZMResultSetSchema* GetTableSchema() override { return nullptr; }
  bool InsertBegin() override { return NotTable(); }
  bool Insert() override { return NotTable(); }
  bool DeleteAllRows() override { return NotTable(); }
  bool TruncateTable() override { return NotTable(); }
  bool LookupBegin() override { return NotTable(); }
  bool LookupForward(int32_t) override { return NotTable(); }
  bool LookupBackward(int32_t) override { return NotTable(); }
  bool FindBegin() override { return NotTable(); }
  bool FindFirst(int32_t) override { return NotTable(); }
  bool FindLast(int32_t) override { return NotTable(); }
  bool FindNext(int32_t) override { return NotTable(); }
  bool FindPrevious(int32_t) override { return NotTable(); }

  std::unique_ptr<ColumnStream> OpenColumnStream(uint16_t ordinal, ColumnStreamKind kind) override;
  // The whole value of a column of the current row as bytes (text in the database character
  // set); false when it cannot be read (the status says why).
  bool ReadWholeValue(uint16_t column, bool text, std::string& bytes);

 private:
  bool NotTable();
  bool Fetch(int32_t direction, int32_t offset);
  // Resets the status and checks the ordinal (-143).
  bool CheckColumn(uint16_t column);
  // Reads the column into the variable; false on failure.
  bool Read(uint16_t column, runtime::HostType type, uint16_t length, void* data,
            int16_t* indicator);
  bool Write(uint16_t column, runtime::HostType type, uint16_t length, const void* data,
             int16_t indicator);
  uint64_t PieceLength(uint16_t column, runtime::HostType piece_type);
  bool DescribeColumns();

  ZMConnectionImpl& connection_;
  SQLCA& sqlca_;
  ZMPreparedStatementImpl* owner_;
  uint16_t handle_ = 0;
  const runtime::SQLDA* output_ = nullptr;
  std::unique_ptr<runtime::SQLDA> owned_output_;
  ColumnStreamTable streams_;
  ZMResultSetSchemaImpl schema_;
  std::vector<std::string> narrow_names_;
  std::vector<std::u16string> wide_names_;
};

inline ZMResultSetImpl& ResultSetOf(ZMResultSet* handle) {
  return *static_cast<ZMResultSetImpl*>(handle);
}

}  // namespace zm::api
