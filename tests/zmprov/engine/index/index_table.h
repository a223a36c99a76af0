#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tests/zmprov/engine/rows/access_fixture.h"
#include "zmprov/engine/index/index_tree.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/engine/value/row_store.h"

namespace zm {

// A table of real rows (row records and a row directory) under one index, as the table layer
// would wire them: ties are broken by reading the stored rows.
class IndexedTable : public IndexRowSource {
 public:
  IndexedTable(RowLayout layout, IndexSpec spec, DatabaseStorage& db, RowDirectoryTable directory)
      : layout_(std::move(layout)), db_(db), directory_(directory) {
    spec.page_size = directory.page_size;
    tree_ = std::make_unique<IndexTree>(db, layout_, *this, std::move(spec));
  }

  bool ReadRow(uint32_t row, RowBuffer& out, size_t columns) override {
    RowDirectory dir(directory_);
    const uint32_t record = dir.Lookup(row);
    return record != 0 && LoadRow(out, db_, record, columns);
  }
  uint16_t RowWord(uint32_t row, bool& exists) override {
    RowDirectory dir(directory_);
    uint16_t word = 0;
    exists = dir.Lookup(row, &word) != 0;
    return word;
  }
  bool RowVisible(uint32_t, uint16_t) override { return true; }
  uint8_t CurrentSlot() override { return 0; }

  // Stores the row, gives it a row id and indexes it; 0 when the index refused it.
  uint32_t Insert(RowBuffer& row, uint8_t slot = kNoSlot, uint16_t state = 0) {
    const uint32_t record = StoreRow(row, db_);
    if (record == 0) return 0;
    RowDirectory dir(directory_);
    const uint32_t id = dir.AddEntry(record, slot, state);
    if (id == 0) return 0;
    if (!tree_->InsertRow(id, row)) {
      dir.Remove(id);
      db_.FreeRecord(record);
      return 0;
    }
    return id;
  }
  bool Delete(uint32_t id) {
    RowBuffer row(layout_);
    if (!ReadRow(id, row, layout_.columns.size())) return false;
    if (!tree_->DeleteRow(id, row)) return false;
    RowDirectory dir(directory_);
    return db_.FreeRecord(dir.Remove(id));
  }

  IndexTree& Tree() { return *tree_; }
  const RowLayout& Layout() const { return layout_; }

 private:
  RowLayout layout_;
  DatabaseStorage& db_;
  RowDirectoryTable directory_;
  std::unique_ptr<IndexTree> tree_;
};

}  // namespace zm
