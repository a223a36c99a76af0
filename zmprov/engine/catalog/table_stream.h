#pragma once

#include <cstdint>
#include <vector>

#include "zmprov/engine/catalog/publication.h"
#include "zmprov/engine/catalog/table_definition.h"

namespace zm {

class DatabaseObject;

// The stored forms of the catalog's structured rows, as serial streams (docs/catalog.md).
// Readers take untrusted bytes: every count and id is bounded, and a reader answers false for
// a damaged stream (the caller raises the damaged-catalog error).

// "tbl" rows. Columns and indexes whose id is 0 are left out.
std::vector<uint8_t> WriteTableDefinitionStream(const TableDefinition& table);
bool ReadTableDefinitionStream(std::vector<uint8_t> bytes, TableDefinition& table);

// "pub" rows. extra_articles is added to the article count item, for articles the caller
// appends or removes (table number 0) itself.
std::vector<uint8_t> WritePublicationStream(const Publication& publication, int extra_articles = 0);
bool ReadPublicationStream(std::vector<uint8_t> bytes, Publication& publication);

// The boot record ("Options", type "boot"): collation tables and format settings.
std::vector<uint8_t> WriteBootRecordStream(const DatabaseObject& db);
bool ReadBootRecordStream(std::vector<uint8_t> bytes, DatabaseObject& db);

}  // namespace zm
