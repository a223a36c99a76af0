#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "zmprov/engine/rows/row_directory.h"
#include "zmprov/engine/value/row_buffer.h"

namespace zm {

class DatabaseObject;
class TableDefinition;

// Erases the row versions that a commit no longer needs. Each row is taken at its place in the
// commit's walk: its cursors hear of it then, and it leaves the row directory then (or, with a
// cursor still on it, stays dead for the pending row list). Its index entries and its record go
// at the end of the walk, in record order, so that the records of one page are freed together
// and the page is compacted once instead of once a record.
class RowEraseBatch {
 public:
  explicit RowEraseBatch(DatabaseObject& database) : database_(database) {}

  // Takes the row whose entry is open in the table's directory; the entry is released.
  bool Take(TableDefinition& table, RowDirectory& directory, RowDirectoryEntry& entry);
  // Removes the taken rows' index entries and frees their records. False on an error.
  bool Finish();

 private:
  struct Taken {
    TableDefinition* table;
    uint32_t row;
    uint32_t record;
  };
  bool RemoveIndexEntries(const Taken& taken);

  DatabaseObject& database_;
  std::vector<Taken> taken_;
  // The buffer that the key columns of the current table's rows are read into.
  const TableDefinition* buffer_table_ = nullptr;
  std::optional<RowBuffer> buffer_;
  size_t key_prefix_ = 0;
};

}  // namespace zm
