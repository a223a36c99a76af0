#pragma once

#include <cstdint>
#include <string_view>

#include "zmprov/api/runtime/statements/compiled_statement.h"
#include "zmprov/api/runtime/statements/sqlda.h"
#include "zmprov/engine/registry/statement_registry.h"

namespace zm::runtime {

// A table opened directly behind a handle: the table forms of the runtime's cursor operations.
// The statement operations look a handle up among the open tables first and hand a table's to
// it. The table layer derives from this and links the record in the registry while it is open.
// Each runs under the engine lock and raises its failures in the current SQLCA.
class RuntimeTableHandle : public OpenTableRecord {
 public:
  // Directions 1 absolute, 3 before the first row, 4 after the last, else relative.
  virtual void Fetch(int32_t direction, int32_t offset, SQLDA* output, bool* ok) = 0;
  virtual void Close() = 0;
  virtual void Describe(SQLDA& descriptor, uint8_t kinds, bool host_types) = 0;
  virtual uint32_t ColumnIndex(std::string_view name) = 0;
  virtual void GetColumnInfo(uint32_t column, int32_t item, SqlVariable& variable) = 0;
  virtual void GetColumn(uint32_t column, SqlVariable& variable) = 0;
  virtual void GetInfo(int32_t item, const SqlVariable* input, SqlVariable& output) = 0;
  virtual void SetColumn(uint32_t column, const SqlVariable& variable) = 0;
  virtual void Update(const SQLDA* descriptor) = 0;
  virtual void DeleteCurrent() = 0;
};

}  // namespace zm::runtime
