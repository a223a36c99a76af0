/*
 * Resolves a table id through the database of the current engine context and answers name and key
 * lookups by walking the definition's vectors. Each lookup returns the position plus one, which
 * leaves 0 free to mean no match or an empty reference.
 */
#include "zmprov/query/prepare/table_def_ref.h"

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/value/index_key.h"

namespace zm {

TableDefinition* TableDefRef::Assign(uint16_t id) {
  DatabaseObject* database = engine_context.database;
  table_ = database == nullptr || id == kNone ? nullptr : database->Table(id);
  return table_;
}

uint16_t TableDefRef::Id() const { return table_ == nullptr ? kNone : table_->table_id; }

uint16_t TableDefRef::IndexNumberByName(std::string_view name) const {
  if (table_ == nullptr) return 0;
  for (size_t i = 0; i < table_->indexes.size(); ++i) {
    if (CatalogNamesEqual(table_->indexes[i].name, name)) return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

uint16_t TableDefRef::ColumnByName(std::string_view name) const {
  if (table_ == nullptr) return 0;
  for (size_t i = 0; i < table_->columns.size(); ++i) {
    if (CatalogNamesEqual(table_->columns[i].name, name)) return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

uint16_t TableDefRef::SingleColumnIndexOf(uint16_t column) const {
  if (table_ == nullptr || column == 0) return 0;
  for (size_t i = 0; i < table_->indexes.size(); ++i) {
    const std::vector<uint16_t>& keys = table_->indexes[i].key_columns;
    // Key entries hold 0-based column numbers under kKeyColumnMask, so column 3 matches an index
    // whose single entry masks to 2. An index over columns 3 and 4 has two entries and is passed
    // over.
    if (keys.size() == 1 && (keys.front() & kKeyColumnMask) == column - 1u) {
      return static_cast<uint16_t>(i + 1);
    }
  }
  return 0;
}

}  // namespace zm
