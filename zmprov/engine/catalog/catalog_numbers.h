#pragma once

#include <cstdint>
#include <string_view>

#include "zmprov/engine/catalog/publication.h"

namespace zm {

class DatabaseObject;
class TableDefinition;

// The smallest unused numbers: user tables from 21 (no user or temporary table has it),
// columns and indexes of a table from 1, publications from 1.
uint16_t NewTableNumber(const DatabaseObject& db);
uint16_t NewColumnId(const TableDefinition& table);
uint16_t NewIndexId(const TableDefinition& table);
uint16_t NewPublicationNumber(const DatabaseObject& db);

// A new publication: the next number, the name, never downloaded, no articles.
Publication InitPublication(const DatabaseObject& db, std::string_view name);
// Writes the publication's "pub" row (update or insert).
bool StorePublicationRecord(DatabaseObject& db, const Publication& publication);

}  // namespace zm
