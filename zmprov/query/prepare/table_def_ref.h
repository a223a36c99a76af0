#pragma once

#include <cstdint>
#include <string_view>

namespace zm {

class TableDefinition;

// A reference to a table definition of the current database by its 16-bit object id: user
// tables 0 to count - 1, the catalog table 16384, temporary and system tables 32768-32799,
// 65535 none. The database owns the definition; the reference is one pointer and is valid
// while the definition is.
class TableDefRef {
 public:
  static constexpr uint16_t kNone = 65535;

  TableDefRef() = default;
  explicit TableDefRef(uint16_t id) { Assign(id); }
  explicit TableDefRef(TableDefinition* table) : table_(table) {}

  // Binds to the definition of object id (none when the id names no table) and returns it.
  TableDefinition* Assign(uint16_t id);
  TableDefinition* Get() const { return table_; }
  explicit operator bool() const { return table_ != nullptr; }

  // The definition's object id; 65535 when the reference is empty.
  uint16_t Id() const;
  // 1-based number of the index, or column, with that name (compared as catalog names, without
  // regard to case); 0 when there is none.
  uint16_t IndexNumberByName(std::string_view name) const;
  uint16_t ColumnByName(std::string_view name) const;
  // 1-based number of the first index whose key is exactly column n (1-based); 0 when none.
  uint16_t SingleColumnIndexOf(uint16_t column) const;

 private:
  TableDefinition* table_ = nullptr;
};

}  // namespace zm
