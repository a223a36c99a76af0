#pragma once

#include <cstdint>
#include <memory>

#include "zmprov/api/objects/connection/child_list.h"
#include "zmprov/api/objects/result_set/result_set_schema.h"
#include "zmprov/api/objects/stream/column_stream_table.h"
#include "zmprov/api/runtime/statements/sqlda.h"
#include "zmprov/engine/datetime/calendar.h"
#include "zmprov/engine/error/sqlca.h"

// The base of every prepared-statement handle the library hands out (opaque in the header).
struct ZMPrepStmt {
  virtual ~ZMPrepStmt() = default;
};

namespace zm::api {

class ZMConnectionImpl;
class ZMResultSetImpl;

// One compiled SQL statement of a connection behind a runtime handle: its parameter and
// result-column descriptors, the values bound to its parameters, and the result set it has
// open (at most one). Made by Prepare and linked into the connection's children; Close (or the
// connection's close) frees it. A result set still open when the statement closes takes over
// the runtime statement and drops it when it closes itself. Parameter ordinals are 1-based.
// Every operation leaves its outcome in the connection's SQLCA; a bool is true when the SQLCODE
// afterwards is not negative. One thread at a time.
class ZMPreparedStatementImpl final : public ZMPrepStmt,
                                      public ZMCPPChildObject,
                                      public ColumnStreamSource {
 public:
  // The new statement, linked to the connection; null on failure (the status says why).
  static ZMPreparedStatementImpl* Prepare(ZMConnectionImpl& connection, const char16_t* sql);
  static ZMPreparedStatementImpl* Prepare(ZMConnectionImpl& connection, const char* sql);
  ~ZMPreparedStatementImpl() override;

  void Close() override;
  ZMConnectionImpl& GetConnection() { return connection_; }
  ZMResultSetSchema* GetResultSetSchema();
  // Runs a statement without a result set; false also for a query (111).
  bool ExecuteStatement();
  // A new result set before its first row; null on failure (-172 while one is open, 111 for a
  // statement that is not a query).
  ZMResultSetImpl* ExecuteQuery();
  bool HasResultSet();
  int32_t GetRowsAffectedCount();
  uint16_t GetParameterCount() const { return input_.Allocated(); }
  // The 1-based ordinal of the named parameter, 0 when there is none (-155).
  uint16_t GetParameterID(const char16_t* name);
  uint16_t GetParameterID(const char* name);
  // The exchange type of a parameter; 0 with -689 for a bad ordinal.
  uint8_t GetParameterType(uint16_t ordinal);

  bool SetParameterNull(uint16_t ordinal);
  bool SetParameterInt(uint16_t ordinal, int32_t value);
  // The value narrowed to the kind's width (kinds 1-8, else -624).
  bool SetParameterIntWithType(uint16_t ordinal, uint64_t value, uint8_t kind);
  bool SetParameterFloat(uint16_t ordinal, float value);
  bool SetParameterDouble(uint16_t ordinal, double value);
  // A null record, UUID, text or byte string sets NULL.
  bool SetParameterDateTime(uint16_t ordinal, const DateTimeParts* value);
  bool SetParameterGuid(uint16_t ordinal, const uint8_t* guid);
  // length in characters (bytes for narrow text), -1 up to the terminator; 32,768 or more is
  // -735 and leaves the bound value.
  bool SetParameterString(uint16_t ordinal, const char16_t* text, int32_t length);
  bool SetParameterString(uint16_t ordinal, const char* text, int32_t length);
  // {u16 length; bytes}.
  bool SetParameterBytes(uint16_t ordinal, const uint8_t* prefixed);
  // Pieces of a parameter's value, from empty, until the next execution.
  bool AppendParameterStringChunk(uint16_t ordinal, const char16_t* text, int32_t length);
  bool AppendParameterStringChunk(uint16_t ordinal, const char* text, int32_t length);
  bool AppendParameterByteChunk(uint16_t ordinal, const uint8_t* data, int32_t length);
  // Narrow: the plan cut to capacity bytes; its full length. UTF-16: the characters written, or
  // with no buffer those the plan needs with its terminator.
  uint32_t GetPlan(char16_t* buffer, uint32_t capacity);
  uint32_t GetPlan(char* buffer, uint32_t capacity);

  // The result set's close ends its link to the statement, which keeps the closed object for
  // its next ExecuteQuery instead of freeing it.
  void ResultSetClosed(ZMResultSetImpl* result_set);

  std::unique_ptr<ColumnStream> OpenColumnStream(uint16_t ordinal, ColumnStreamKind kind) override;
  // Binds a finished piecewise value (the append streams call it when they close).
  bool BindPieces(uint16_t ordinal, ColumnStreamKind kind, const std::string& bytes);
  bool BindLongPieces(uint16_t ordinal, ColumnStreamKind kind, const std::string& bytes);

 private:
  explicit ZMPreparedStatementImpl(ZMConnectionImpl& connection);
  template <typename Char>
  static ZMPreparedStatementImpl* Make(ZMConnectionImpl& connection, const Char* sql);
  template <typename Char>
  bool PrepareText(const Char* sql);
  template <typename Char>
  uint16_t ParameterId(const Char* name);
  // Resets the status and checks the ordinal (-689).
  bool CheckOrdinal(uint16_t ordinal);
  bool Bind(uint16_t ordinal, runtime::HostType type, uint16_t length, const void* data);
  void ReleaseDescriptorsAndStatement();

  ZMConnectionImpl& connection_;
  SQLCA& sqlca_;
  uint16_t handle_ = 0;
  ZMResultSetImpl* result_set_ = nullptr;
  // A closed result set, ready to open again (it holds no cursor).
  std::unique_ptr<ZMResultSetImpl> spare_result_set_;
  runtime::SQLDA input_;
  std::unique_ptr<runtime::SQLDA> output_;
  ColumnStreamTable streams_;
  ZMResultSetSchemaImpl schema_;
};

inline ZMPreparedStatementImpl& StatementOf(ZMPrepStmt* handle) {
  return *static_cast<ZMPreparedStatementImpl*>(handle);
}

}  // namespace zm::api
