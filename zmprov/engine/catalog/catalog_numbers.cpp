#include "zmprov/engine/catalog/catalog_numbers.h"

#include <algorithm>
#include <string>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/catalog/table_stream.h"
#include "zmprov/engine/database/database_object.h"

namespace zm {
namespace {

template <typename Used>
uint16_t SmallestFrom(uint16_t first, Used used) {
  uint16_t n = first;
  while (used(n)) ++n;
  return n;
}

}  // namespace

uint16_t NewTableNumber(const DatabaseObject& db) {
  return SmallestFrom(kFirstUserTableNumber, [&db](uint16_t number) {
    const auto same = [number](const std::unique_ptr<TableDefinition>& t) {
      return t != nullptr && t->number == number;
    };
    return std::any_of(db.tables.begin(), db.tables.end(), same) ||
           std::any_of(db.temporary_tables.begin(), db.temporary_tables.end(), same);
  });
}

uint16_t NewColumnId(const TableDefinition& table) {
  return SmallestFrom(1, [&table](uint16_t id) {
    return std::any_of(table.columns.begin(), table.columns.end(),
                       [id](const ColumnDefinition& c) { return c.id == id; });
  });
}

uint16_t NewIndexId(const TableDefinition& table) {
  return SmallestFrom(1, [&table](uint16_t id) {
    return std::any_of(table.indexes.begin(), table.indexes.end(),
                       [id](const IndexDefinition& i) { return i.id == id; });
  });
}

uint16_t NewPublicationNumber(const DatabaseObject& db) {
  return SmallestFrom(1, [&db](uint16_t number) {
    return std::any_of(db.publications.begin(), db.publications.end(),
                       [number](const Publication& p) { return p.number == number; });
  });
}

Publication InitPublication(const DatabaseObject& db, std::string_view name) {
  Publication p;
  p.number = NewPublicationNumber(db);
  p.name = std::string(name);
  return p;
}

bool StorePublicationRecord(DatabaseObject& db, const Publication& publication) {
  return SaveCatalogEntryStream(db, std::to_string(publication.number), kTypePublication,
                                WritePublicationStream(publication));
}

}  // namespace zm
