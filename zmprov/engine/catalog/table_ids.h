#pragma once

#include <cstdint>

namespace zm {

// Directory ids address a started database's tables: 0 to count-1 user tables, the catalog
// table, 32 temporary slots (also holding system tables built on demand), and "none".
inline constexpr uint16_t kCatalogTableId = 16384;
inline constexpr uint16_t kFirstTemporaryTableId = 32768;
inline constexpr uint16_t kTemporaryTableSlots = 32;
inline constexpr uint16_t kLastNonUserTableId = 32766;
inline constexpr uint16_t kJournalTableId = 65534;
inline constexpr uint16_t kNoTableId = 65535;

// Persistent table numbers name tables in the catalog; user tables take the smallest free number
// from 21, the catalog table has 11. Storage tags own a table's pages, from 10 upward.
inline constexpr uint16_t kCatalogTableNumber = 11;
inline constexpr uint16_t kFirstUserTableNumber = 21;
inline constexpr uint16_t kFirstStorageTag = 10;

// Column and index numbers: "no such column" from FindColumn.
inline constexpr uint16_t kNoColumn = 32767;

inline constexpr bool IsUserTableId(uint16_t id) { return id < kCatalogTableId; }
inline constexpr bool IsTemporaryTableId(uint16_t id) {
  return id >= kFirstTemporaryTableId && id < kFirstTemporaryTableId + kTemporaryTableSlots;
}

}  // namespace zm
