#pragma once

#include <cstdint>
#include <string>

#include "zmprov/api/objects/table/result_set_interface.h"

namespace zm::api {

// The column descriptions of a table opened by name, answered from the table's definition
// through its open-table handle: what a table and a table schema hand out as their result-set
// schema. Owned by that object (embedded in it) and valid while its handle is open. A text
// answer stays valid until the next text answer of this object.
class TableColumnsSchema final : public ZMResultSetSchema {
 public:
  explicit TableColumnsSchema(ZMConnectionImpl& connection) : connection_(connection) {}
  void Attach(int16_t handle) { handle_ = handle; }
  int16_t Handle() const { return handle_; }

  ZMConnectionImpl& GetConnection() override { return connection_; }
  uint16_t GetColumnCount() override;
  uint16_t GetColumnID(const char16_t* name) override;
  const char16_t* GetColumnName(uint16_t column, int32_t kind) override;
  uint8_t GetColumnType(uint16_t column) override;
  uint16_t GetColumnSQLType(uint16_t column) override;
  int32_t GetColumnSize(uint16_t column) override;
  int32_t GetColumnScale(uint16_t column) override;
  int32_t GetColumnPrecision(uint16_t column) override;
  bool IsAliased(uint16_t column) override;

  // The column ordinal of a name in the database character set; 0 with -143 when none.
  uint16_t GetColumnID(const char* name);
  // The column's name (kind 0) in the database character set; empty with -143 for a bad
  // ordinal. Under no lock of the caller's.
  std::string ColumnName(uint16_t column);

 private:
  ZMConnectionImpl& connection_;
  int16_t handle_ = 0;
  std::u16string text_;
};

}  // namespace zm::api
