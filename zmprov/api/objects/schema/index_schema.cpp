/*
 * Answers questions about one index by keeping its table's name and its own, and looking both up
 * in the catalog at each query that needs the definition. Locate does that lookup inside a
 * WithCatalog body, and the pointers it finds are used there and not kept. Text answers are
 * converted into text_, so each one replaces the last. A failed lookup sets an error and comes
 * back as null, 0 or false.
 */
#include "zmprov/api/objects/schema/index_schema.h"

#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/schema/catalog_access.h"
#include "zmprov/engine/value/index_key.h"

namespace zm::api {
namespace {

// Both pointers lead into the catalog's own objects, so they are for use inside the WithCatalog
// body that found them. A null index means the lookup failed; table may still be set then.
struct IndexPlace {
  TableDefinition* table = nullptr;
  IndexDefinition* index = nullptr;
};

// The index as the catalog holds it now; -141 or -183 when it went.
IndexPlace Locate(DatabaseObject& database, const std::string& table, const std::string& index) {
  IndexPlace place;
  place.table = FindTableByName(database, table);
  if (place.table == nullptr) return place;
  const int n = database.FindIndexOrRaise(place.table->table_id, index);
  if (n >= 0) place.index = &place.table->indexes[static_cast<size_t>(n)];
  return place;
}

bool IsPrimaryName(const std::string& name) { return CatalogNamesEqual(name, "primary"); }

}  // namespace

ZMIndexSchemaImpl::ZMIndexSchemaImpl(ZMConnectionImpl& connection, std::string table,
                                     std::string index)
    : connection_(connection), table_(std::move(table)), index_(std::move(index)) {
  connection.LinkChild(*this);
}

// Unlinks first, while the object still exists, then deletes it, so the object must come from new
// and no member may be touched after this call.
void ZMIndexSchemaImpl::Close() {
  if (Parent() != nullptr) Parent()->UnlinkChild(*this);
  delete this;
}

const char16_t* ZMIndexSchemaImpl::GetName() {
  ResetSqlcaStatus(connection_.GetSQLCA());
  text_ = WideOf(index_);
  return text_.c_str();
}

const char16_t* ZMIndexSchemaImpl::GetTableName() {
  ResetSqlcaStatus(connection_.GetSQLCA());
  text_ = WideOf(table_);
  return text_.c_str();
}

uint16_t ZMIndexSchemaImpl::GetColumnCount() {
  return WithCatalog<uint16_t>(connection_.GetSQLCA(), 0, [&](DatabaseObject& database) {
    const IndexPlace place = Locate(database, table_, index_);
    return place.index == nullptr ? uint16_t{0}
                                  : static_cast<uint16_t>(place.index->key_columns.size());
  });
}

const char16_t* ZMIndexSchemaImpl::GetColumnName(uint32_t position) {
  const bool ok = WithCatalog<bool>(connection_.GetSQLCA(), false, [&](DatabaseObject& database) {
    const IndexPlace place = Locate(database, table_, index_);
    if (place.index == nullptr) return false;
    if (position == 0 || position > place.index->key_columns.size()) {
      SetErrorInt(SqlCode::kColumnNotFound, position);
      return false;
    }
    // A key entry packs the table's zero-based column number with the direction bit, so it must be
    // masked before it indexes columns. Position 2 reads entry 1; if that masks to 4, the answer
    // is the name of the table's fifth column.
    const size_t column = place.index->key_columns[position - 1] & kKeyColumnMask;
    text_ = WideOf(place.table->columns[column].name);
    return true;
  });
  return ok ? text_.c_str() : nullptr;
}

// Answers the place within the key, not the column's ordinal in the table: for a key on (city,
// name), name gives 2 wherever it stands in the table.
uint16_t ZMIndexSchemaImpl::GetColumnID(const char16_t* name) {
  return WithCatalog<uint16_t>(
      connection_.GetSQLCA(), 0, [&](DatabaseObject& database) -> uint16_t {
        if (name == nullptr) {
          SetError(SqlCode::kBadArgument);
          return 0;
        }
        const runtime::DatabaseCopy narrow(name);
        const IndexPlace place = Locate(database, table_, index_);
        if (place.index == nullptr) return 0;
        const auto& keys = place.index->key_columns;
        for (size_t n = 0; n < keys.size(); ++n) {
          const std::string& column = place.table->columns[keys[n] & kKeyColumnMask].name;
          if (CatalogNamesEqual(column, narrow.View())) return static_cast<uint16_t>(n + 1);
        }
        SetErrorStr(SqlCode::kColumnNotFound, narrow.CStr());
        return 0;
      });
}

bool ZMIndexSchemaImpl::IsColumnDescending(uint32_t position) {
  return WithCatalog<bool>(connection_.GetSQLCA(), false, [&](DatabaseObject& database) {
    if (position == 0) {
      SetErrorInt(SqlCode::kColumnNotFound, 0);
      return false;
    }
    const IndexPlace place = Locate(database, table_, index_);
    if (place.index == nullptr || place.index->IsForeignKey()) return false;
    if (position > place.index->key_columns.size()) {
      SetErrorInt(SqlCode::kColumnNotFound, position);
      return false;
    }
    return (place.index->key_columns[position - 1] & kKeyDescendingBit) != 0;
  });
}

uint8_t ZMIndexSchemaImpl::GetIndexFlags() {
  return WithCatalog<uint8_t>(connection_.GetSQLCA(), 0, [&](DatabaseObject& database) -> uint8_t {
    // The primary key is answered from its name alone: 1 + 2 + 4 = 7.
    if (IsPrimaryName(index_)) return kPrimaryKeyFlags;
    const IndexPlace place = Locate(database, table_, index_);
    if (place.index == nullptr) return 0;
    const uint16_t flags = place.index->flags;
    // A plain foreign key gives 16 + 2 = 18; one that is nullable and checked on commit gives 18 +
    // 32 + 64 = 114.
    if (place.index->IsForeignKey()) {
      uint8_t answer = kForeignKeyFlags;
      if ((flags & kIndexNullableForeignKey) != 0) answer |= kIndexIsNullableForeignKey;
      if ((flags & kIndexCheckOnCommit) != 0) answer |= kIndexIsCheckedOnCommit;
      return answer;
    }
    // The unique-key test comes first, so an index with both bits answers 2, not 4 or 6.
    if ((flags & kIndexUniqueKey) != 0) return kIndexIsUniqueKey;
    if ((flags & kIndexUnique) != 0) return kIndexIsUniqueIndex;
    return 0;
  });
}

const char16_t* ZMIndexSchemaImpl::GetReferencedIndexName() {
  const bool ok = WithCatalog<bool>(connection_.GetSQLCA(), false, [&](DatabaseObject& database) {
    const IndexPlace place = Locate(database, table_, index_);
    if (place.index == nullptr) return false;
    if (!place.index->IsForeignKey()) {
      SetErrorStr(SqlCode::kIndexNotFoundForTable, index_.c_str());
      return false;
    }
    TableDefinition* parent = database.Table(place.index->referenced_table);
    // The foreign key stores the parent index as a position in the parent's list, so it is checked
    // against that list's size before use.
    if (parent == nullptr || place.index->referenced_index >= parent->indexes.size()) {
      SetErrorStr(SqlCode::kIndexNotFoundForTable, index_.c_str());
      return false;
    }
    text_ = WideOf(parent->indexes[place.index->referenced_index].name);
    return true;
  });
  return ok ? text_.c_str() : nullptr;
}

const char16_t* ZMIndexSchemaImpl::GetReferencedTableName() {
  const bool ok = WithCatalog<bool>(connection_.GetSQLCA(), false, [&](DatabaseObject& database) {
    const IndexPlace place = Locate(database, table_, index_);
    if (place.index == nullptr) return false;
    TableDefinition* parent =
        place.index->IsForeignKey() ? database.Table(place.index->referenced_table) : nullptr;
    // Null here covers two cases under one error: the index is no foreign key, or its parent table
    // is not found.
    if (parent == nullptr) {
      SetErrorStr(SqlCode::kIndexNotFoundForTable, index_.c_str());
      return false;
    }
    text_ = WideOf(parent->name);
    return true;
  });
  return ok ? text_.c_str() : nullptr;
}

}  // namespace zm::api
