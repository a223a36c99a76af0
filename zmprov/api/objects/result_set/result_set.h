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
// closed by Close (or the connection's close): the statement keeps the closed object for its
// next ExecuteQuery, and one whose statement closed first is freed. While its statement lives the
// two share the runtime handle and the output descriptor; a result set whose statement closed first
// owns both and drops the runtime statement when it closes. Column ordinals are 1-based. A query
// result is not a table: its table operations fail or do nothing (below). One thread at a time.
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
  bool DeleteNamed(const char16_t* table);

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
  // Narrow text in the database character set.
  uint32_t GetStringChunk(uint16_t column, char* buffer, uint32_t count, uint32_t offset);
  bool SetString(uint16_t column, const char* text, int32_t length);
  // Bytes into {u16 length; bytes} with room for capacity bytes; NULL leaves the buffer as it is.
  bool GetBinary(uint16_t column, uint8_t* prefixed, int32_t capacity);
  bool AppendStringChunk(uint16_t column, const char* text, int32_t count);

  // The by-name forms, for a narrow or UTF-16 column name: the ordinal form on the column the
  // name resolves to (0, and so -143, when none). Texts go in the width of the name.
  template <class Char>
  bool IsNull(const Char* name) {
    return IsNull(ColumnByName(name));
  }
  template <class Char>
  int32_t GetInt(const Char* name) {
    return GetInt(ColumnByName(name));
  }
  template <class Char>
  uint64_t GetIntWithType(const Char* name, uint8_t kind) {
    return GetIntWithType(ColumnByName(name), kind);
  }
  template <class Char>
  float GetFloat(const Char* name) {
    return GetFloat(ColumnByName(name));
  }
  template <class Char>
  double GetDouble(const Char* name) {
    return GetDouble(ColumnByName(name));
  }
  template <class Char>
  bool GetDateTime(const Char* name, DateTimeParts* out) {
    return GetDateTime(ColumnByName(name), out);
  }
  template <class Char>
  bool GetGuid(const Char* name, uint8_t* out) {
    return GetGuid(ColumnByName(name), out);
  }
  template <class Char>
  bool GetString(const Char* name, Char* buffer, int32_t capacity) {
    return GetString(ColumnByName(name), buffer, capacity);
  }
  template <class Char>
  bool GetBinary(const Char* name, uint8_t* prefixed, int32_t capacity) {
    return GetBinary(ColumnByName(name), prefixed, capacity);
  }
  template <class Char>
  uint64_t GetStringLength(const Char* name) {
    return GetStringLength(ColumnByName(name));
  }
  template <class Char>
  uint64_t GetBinaryLength(const Char* name) {
    return GetBinaryLength(ColumnByName(name));
  }
  template <class Char>
  uint32_t GetStringChunk(const Char* name, Char* buffer, uint32_t count, uint32_t offset) {
    return GetStringChunk(ColumnByName(name), buffer, count, offset);
  }
  template <class Char>
  uint32_t GetByteChunk(const Char* name, uint8_t* buffer, uint32_t count, uint32_t offset) {
    return GetByteChunk(ColumnByName(name), buffer, count, offset);
  }
  template <class Char>
  bool SetNull(const Char* name) {
    return SetNull(ColumnByName(name));
  }
  template <class Char>
  bool SetDefault(const Char* name) {
    return SetDefault(ColumnByName(name));
  }
  template <class Char>
  bool SetInt(const Char* name, int32_t value) {
    return SetInt(ColumnByName(name), value);
  }
  template <class Char>
  bool SetIntWithType(const Char* name, uint64_t value, uint8_t kind) {
    return SetIntWithType(ColumnByName(name), value, kind);
  }
  template <class Char>
  bool SetFloat(const Char* name, float value) {
    return SetFloat(ColumnByName(name), value);
  }
  template <class Char>
  bool SetDouble(const Char* name, double value) {
    return SetDouble(ColumnByName(name), value);
  }
  template <class Char>
  bool SetDateTime(const Char* name, const DateTimeParts* value) {
    return SetDateTime(ColumnByName(name), value);
  }
  template <class Char>
  bool SetGuid(const Char* name, const uint8_t* value) {
    return SetGuid(ColumnByName(name), value);
  }
  template <class Char>
  bool SetString(const Char* name, const Char* text, int32_t length) {
    return SetString(ColumnByName(name), text, length);
  }
  template <class Char>
  bool SetBinary(const Char* name, const uint8_t* prefixed) {
    return SetBinary(ColumnByName(name), prefixed);
  }
  template <class Char>
  bool AppendStringChunk(const Char* name, const Char* text, int32_t count) {
    return AppendStringChunk(ColumnByName(name), text, count);
  }
  template <class Char>
  bool AppendByteChunk(const Char* name, const uint8_t* data, int32_t count) {
    return AppendByteChunk(ColumnByName(name), data, count);
  }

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

  // Not a table: no schema of one and no emptying (nothing is done or raised), no inserts
  // (-749), and no index to find or look up a key by (-187).
  ZMResultSetSchema* GetTableSchema() override { return nullptr; }
  bool InsertBegin() override { return NotTable(); }
  bool Insert() override { return NotTable(); }
  bool DeleteAllRows() override { return NothingToEmpty(); }
  bool TruncateTable() override { return NothingToEmpty(); }
  bool LookupBegin() override { return NoIndex(); }
  bool LookupForward(int32_t) override { return NoIndex(); }
  bool LookupBackward(int32_t) override { return NoIndex(); }
  bool FindBegin() override { return NoIndex(); }
  bool FindFirst(int32_t) override { return NoIndex(); }
  bool FindLast(int32_t) override { return NoIndex(); }
  bool FindNext(int32_t) override { return NoIndex(); }
  bool FindPrevious(int32_t) override { return NoIndex(); }

  std::unique_ptr<ColumnStream> OpenColumnStream(uint16_t ordinal, ColumnStreamKind kind) override;
  // The whole value of a column of the current row as bytes (text in the database character
  // set); false when it cannot be read (the status says why).
  bool ReadWholeValue(uint16_t column, bool text, std::string& bytes);

 private:
  bool NotTable();
  bool NothingToEmpty();
  bool NoIndex();
  bool Fetch(int32_t direction, int32_t offset);
  // Resets the status and checks the ordinal (-143).
  bool CheckColumn(uint16_t column);
  // Reads the column into the variable; false on failure.
  bool Read(uint16_t column, runtime::HostType type, uint16_t length, void* data,
            int16_t* indicator);
  bool Write(uint16_t column, runtime::HostType type, uint16_t length, const void* data,
             int16_t indicator);
  uint64_t PieceLength(uint16_t column, runtime::HostType piece_type);
  // Write without first closing the column's stream (the stream's own close stores this way).
  bool Store(uint16_t column, runtime::HostType type, uint16_t length, const void* data,
             int16_t indicator);
  bool StoreLongPiece(uint16_t column, bool bytes, const std::string& value);
  bool DescribeColumns();
  // Caches the column that a name found, for the next look-up of the same name.
  template <typename Text, typename Char>
  void RememberName(std::vector<Text>& names, uint16_t column, const Char* name);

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
  // Between a successful OpenCursor and Close; a closed object waits on its statement.
  bool open_ = false;
};

inline ZMResultSetImpl& ResultSetOf(ZMResultSet* handle) {
  return *static_cast<ZMResultSetImpl*>(handle);
}

}  // namespace zm::api
