#pragma once

#include <cstdint>
#include <string>

#include "zmprov/api/objects/table/result_set_interface.h"
#include "zmprov/api/runtime/statements/sqlda.h"

namespace zm::api {

// The columns of a query or of a table, as the owner's output descriptor and the runtime's
// column information give them. Embedded in its owner (a prepared statement, a result set or a
// table), which attaches its handle and descriptor; the schema never frees the descriptor.
// Ordinals are 1-based; a bad one is -143 with the ordinal. A name answer lives in this object
// until the next name answer of the same width. One thread at a time.
class ZMResultSetSchemaImpl : public ZMResultSetSchema {
 public:
  // Name kinds.
  static constexpr int32_t kNameAsQueried = 0;
  static constexpr int32_t kNameLabel = 1;
  static constexpr int32_t kNameTable = 2;
  static constexpr int32_t kNameColumn = 3;
  static constexpr int32_t kNameQualifiedNarrow = 4;
  static constexpr int32_t kNameTableAndColumn = 5;

  explicit ZMResultSetSchemaImpl(ZMConnectionImpl& connection) : connection_(connection) {}
  ~ZMResultSetSchemaImpl() override = default;
  ZMResultSetSchemaImpl(const ZMResultSetSchemaImpl&) = delete;
  ZMResultSetSchemaImpl& operator=(const ZMResultSetSchemaImpl&) = delete;

  // Points the schema at the owner's handle and descriptor (null: no result columns).
  void Attach(uint16_t handle, const runtime::SQLDA* descriptor);

  ZMConnectionImpl& GetConnection() override { return connection_; }
  uint16_t GetColumnCount() override;
  uint16_t GetColumnID(const char16_t* name) override;
  uint16_t GetColumnID(const char* name);
  // Kinds 0-3 and 5; kind 4 and kinds out of range answer null without an error.
  const char16_t* GetColumnName(uint16_t column, int32_t kind) override;
  // Kinds 0-5.
  const char* GetColumnNameNarrow(uint16_t column, int32_t kind);
  uint8_t GetColumnType(uint16_t column) override;
  uint16_t GetColumnSQLType(uint16_t column) override;
  int32_t GetColumnSize(uint16_t column) override;
  int32_t GetColumnScale(uint16_t column) override;
  int32_t GetColumnPrecision(uint16_t column) override;
  bool IsAliased(uint16_t column) override;

 private:
  // The descriptor variable of a good ordinal, with the status reset; else -143 and null.
  const runtime::SqlVariable* Column(uint16_t column);
  template <typename Char>
  const Char* Name(uint16_t column, int32_t runtime_kind, std::basic_string<Char>& buffer);

  ZMConnectionImpl& connection_;
  uint16_t handle_ = 0;
  const runtime::SQLDA* descriptor_ = nullptr;
  std::string narrow_name_;
  std::u16string wide_name_;
};

}  // namespace zm::api
