#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <unordered_set>
#include <vector>

#include "zmprov/engine/rows/row_directory.h"
#include "zmprov/engine/value/row_buffer.h"

namespace zm {

class DatabaseObject;
class TableDefinition;

// Erases the row versions that a commit no longer needs. Each row is taken at its place in the
// commit's walk: its cursors hear of it then (with a cursor still on it, it stays dead for the
// pending row list instead), and from then on the walk treats it as gone. Its index entries, its
// directory entry and its record go at the end of the walk, in record order, so that the
// records of one page are freed together and the page is compacted once instead of once a
// record. Index entries go first, while every row is still readable: inexact keys are told
// apart by the rows' key columns.
class RowEraseBatch {
 public:
  explicit RowEraseBatch(DatabaseObject& database) : database_(database) {}

  // Takes the row whose entry is open in the table's directory; the entry is released.
  bool Take(TableDefinition& table, RowDirectory& directory, RowDirectoryEntry& entry);
  // Whether the row was taken: the walk passes over it as over a row that is gone.
  bool Taken(uint16_t table, uint32_t row) const {
    return !taken_rows_.empty() && taken_rows_.count(Key(table, row)) != 0;
  }
  // Removes the taken rows' index entries and directory entries and frees their records.
  // False on an error.
  bool Finish();

 private:
  struct Row {
    // Table id, then record id: the order of the work at the end.
    uint64_t order;
    TableDefinition* table;
    uint32_t row;
    uint32_t record;
  };
  // A table id with a row or record id of the table.
  static uint64_t Key(uint16_t table, uint32_t id) { return (uint64_t{table} << kTableShift) | id; }
  bool RemoveIndexEntries(const Row& taken);
  bool RemoveAndFree(size_t i);

  static constexpr unsigned kTableShift = 32;

  DatabaseObject& database_;
  std::vector<Row> taken_;
  // The batch lives for one commit: its set takes memory from a pool that goes with it, instead
  // of one allocation a row.
  std::pmr::monotonic_buffer_resource taken_memory_;
  std::pmr::unordered_set<uint64_t> taken_rows_{&taken_memory_};
  // The buffer that the key columns of the current table's rows are read into.
  const TableDefinition* buffer_table_ = nullptr;
  std::optional<RowBuffer> buffer_;
  size_t key_prefix_ = 0;
  // The directory of the current table's rows.
  const TableDefinition* directory_table_ = nullptr;
  std::optional<RowDirectory> directory_;
};

}  // namespace zm
