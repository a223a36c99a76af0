#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "zmprov/engine/value/index_key.h"
#include "zmprov/engine/value/row_buffer.h"

namespace zm {

class DatabaseObject;
class TableDefinition;

// The rows of a temporary table while they fit in memory: row images in fixed-size chunks, each
// with the leading key bytes of its index, put in index order when filling ends. Equal keys keep
// their arrival order, as the table's index keeps them by row number. A unique table finds the
// row of a key while it fills (one row per key, the first to arrive). Tables with long columns
// are not held here: their values live in the temporary file.
class DsTempRowStore {
 public:
  static constexpr uint32_t kNoRow = UINT32_MAX;

  explicit DsTempRowStore(const TableDefinition& table);
  DsTempRowStore(const DsTempRowStore&) = delete;
  DsTempRowStore& operator=(const DsTempRowStore&) = delete;

  // Forgets every row; the chunks are kept for the next fill.
  void Clear();
  size_t Count() const { return entries_.size(); }
  // Memory the rows take, the lookup structure included.
  size_t Bytes() const;

  // Adds the row after the others (any key, duplicates kept).
  uint32_t Append(const RowBuffer& row);
  // Unique tables: the stored row whose key equals the row's, or kNoRow.
  uint32_t Find(const RowBuffer& row);
  // Unique tables: adds a row whose key is not present (Find gave kNoRow).
  uint32_t InsertUnique(const RowBuffer& row);

  std::span<uint8_t> Image(uint32_t row);
  // Puts the rows in index order; RowAt then gives the row at each position.
  void Finish();
  uint32_t RowAt(size_t position) const { return order_[position]; }

  static constexpr size_t kKeyBytes = 16;
  // The leading key bytes of a row.
  struct Entry {
    uint8_t key[kKeyBytes];
    uint8_t prefix;  // leading key bytes that decide the order alone
    bool exact;      // the key bytes decide the order and equality
  };
  void MakeEntry(const RowBuffer& row, Entry& entry);
  // The index order of two rows of the table with their entries: -1, 0 or 1.
  int CompareRows(const Entry& x, const RowBuffer& a, const Entry& y, const RowBuffer& b);

 private:
  struct Less {
    DsTempRowStore* store;
    bool operator()(uint32_t a, uint32_t b) const { return store->Compare(a, b) < 0; }
  };
  // The key bytes of an entry that decides by its bytes alone.
  struct ExactKey {
    uint64_t high;
    uint64_t low;
    bool operator==(const ExactKey&) const = default;
  };
  struct ExactKeyHash {
    size_t operator()(const ExactKey& k) const;
  };
  static ExactKey ExactKeyOf(const Entry& entry);
  // The order of two entries by their key bytes; `decided` is false when only the rows can tell.
  static int CompareKeyBytes(const Entry& x, const Entry& y, bool& decided);
  // Leaves the hash of exact keys for the tree, which orders every kind of key.
  void UseTree();

  const Entry& EntryOf(uint32_t row) const { return row == kNoRow ? probe_ : entries_[row]; }
  int Compare(uint32_t a, uint32_t b);

  const RowLayout& layout_;
  IndexLayout index_;
  size_t image_size_;
  size_t rows_per_chunk_;
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> order_;
  // A unique table finds its rows by a hash of their keys while every key is exact, and through
  // a tree ordered by the keys once one is not.
  bool hashed_ = true;
  std::unordered_map<ExactKey, uint32_t, ExactKeyHash> exact_;
  std::set<uint32_t, Less> unique_;
  // The row being looked up, known as kNoRow to the comparison.
  Entry probe_{};
  const RowBuffer* probe_row_ = nullptr;
};

// Memory that one temporary table may hold before its rows move to the temporary file: a
// quarter of the most the database's page cache may hold, and 4 MB at least, unless a bound
// was set.
size_t DsTempTableMemoryBound(DatabaseObject& database);
// The bound set for every database, kDsTempBoundFromCache when it follows each one's cache.
inline constexpr size_t kDsTempBoundFromCache = SIZE_MAX;
size_t DsTempTableMemoryBound();
// Sets that bound and returns the one before.
size_t DsSetTempTableMemoryBound(size_t bytes);

}  // namespace zm
