#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zmprov/engine/catalog/table_ids.h"
#include "zmprov/engine/index/index_tree.h"
#include "zmprov/engine/rows/row_directory.h"
#include "zmprov/engine/value/row_layout.h"
#include "zmprov/engine/value/sql_type.h"

namespace zm {

class DatabaseObject;

// How a column gets a value when a new row gives none. Other values in a stored definition mean
// a damaged catalog.
enum class DefaultKind : uint8_t {
  kNone = 0,
  kAutoIncrement = 1,
  kGlobalAutoIncrement = 2,
  kCurrentDate = 3,
  kCurrentTime = 4,
  kCurrentTimestamp = 5,
  kNewId = 6,
  // DEFAULT NULL as the SQL compiler hands it over; stored as kNone.
  kExplicitNull = 7,
  kCurrentUtcTimestamp = 8,
  kLiteral = 255,
};
bool IsKnownDefaultKind(uint8_t kind);
// A literal default is kept as text of at most this many bytes (longer text is cut).
inline constexpr size_t kMaxDefaultText = 126;
inline constexpr size_t kMaxTableName = 128;

// Bits of a column's type byte beside the type code (kTypeCodeMask) and kColumnNullableBit.
inline constexpr uint8_t kColumnOtherKeyBit = 0x20;
inline constexpr uint8_t kColumnPrimaryKeyBit = 0x40;

// Table flags. Only kStoredTableFlags reach the catalog.
enum TableFlag : uint8_t {
  kTableNoSync = 1,
  kTableAllSync = 2,
  kTableReferencedAtOnce = 4,
  kTableMarked = 8,
  kTableHasForeignKey = 16,
  kTableHasImmediateForeignKey = 32,
  kTableDownloadOnly = 128,
};
inline constexpr uint8_t kStoredTableFlags = kTableNoSync | kTableAllSync | kTableDownloadOnly;
inline constexpr uint8_t kTableSyncBits = kStoredTableFlags;
inline constexpr uint8_t kSystemTableFlag = 1;

// Index flags beside kIndexUnique, kIndexUniqueKey and kIndexForeignKey (index_tree.h).
inline constexpr uint16_t kIndexCheckOnCommit = 16;
inline constexpr uint16_t kIndexNullableForeignKey = 32;
inline constexpr uint16_t kIndexLoaded = 0x200;
inline constexpr uint16_t kIndexCarriedOver = 0x800;
inline constexpr uint16_t kStoredIndexFlags = 0x37;
// The flag bits two indexes must share for one's pages to serve the other.
inline constexpr uint16_t kIndexShapeFlags = 0x3F;

struct ColumnDefinition {
  uint16_t id = 0;  // 0: dropped, not written
  DefaultKind default_kind = DefaultKind::kNone;
  uint8_t type_byte = 0;  // type code, key bits, nullable bit
  uint16_t width = 0;     // the declared size word
  uint16_t position = 0;  // place in the row's storage order (derived)
  uint16_t offset = 0;    // offset in the row image (derived)
  std::string name;
  std::string default_text;  // kLiteral only

  SqlType Type() const { return TypeOfFlags(type_byte); }
  bool Nullable() const { return (type_byte & kColumnNullableBit) != 0; }
  bool InPrimaryKey() const { return (type_byte & kColumnPrimaryKeyBit) != 0; }
  bool InOtherKey() const { return (type_byte & kColumnOtherKeyBit) != 0; }
};

// A foreign key elsewhere that refers to a table: the referencing table and its index number.
struct ForeignKeyRef {
  uint16_t table_id = kNoTableId;
  uint8_t index = 0;
};

struct IndexDefinition {
  uint16_t id = 0;  // 0: dropped, not written
  uint16_t table_id = kNoTableId;
  uint8_t number = 0;  // position in the table's index array; 0 is the primary key
  uint16_t flags = 0;
  // Per key column: the column number in bits 0-13 (kKeyColumnMask), kKeyDescendingBit.
  std::vector<uint16_t> key_columns;
  std::string name;
  // Foreign keys: the referenced table and index, stored as table number and index id.
  uint16_t referenced_table = kNoTableId;
  uint8_t referenced_index = 0;
  uint16_t referenced_table_number = 0;
  uint16_t referenced_index_id = 0;
  // The index header record (its root page inside) and the key bytes per entry.
  uint32_t header_record = 0;
  uint8_t hash_size = 0;
  // The tree over the index's pages, once the table has storage.
  std::unique_ptr<IndexTree> tree;

  bool IsForeignKey() const { return (flags & kIndexForeignKey) != 0; }
  bool IsUnique() const { return (flags & (kIndexUnique | kIndexUniqueKey)) != 0; }
  bool CheckedAtOnce() const { return IsForeignKey() && (flags & kIndexCheckOnCommit) == 0; }
};

// The 88-byte table header record, kept in memory while the table is loaded: the row
// directory header, the autoincrement counter, the count of rows to upload and the storage tag.
inline constexpr uint32_t kTableHeaderRecordSize = 88;
struct TableHeader {
  static constexpr size_t kDirectoryOffset = 20;
  static constexpr size_t kCounterOffset = 56;
  static constexpr size_t kUploadCountOffset = 64;
  static constexpr size_t kStorageTagOffset = 68;

  std::array<std::byte, kDirectoryHeaderSize> directory{};
  uint64_t autoincrement = 0;
  uint32_t upload_count = 0;
  uint16_t storage_tag = 0;

  bool operator==(const TableHeader&) const = default;
};

// One table of a started database: its definition as the catalog stores it, the derived row
// layout, and its storage (header record, row directory, index trees). The database object owns
// every definition; a definition knows its database and directory id while it is in the
// directory. Used under the engine lock.
class TableDefinition : public IndexRowSource {
 public:
  TableDefinition() = default;
  ~TableDefinition() override;
  TableDefinition(const TableDefinition&) = delete;
  TableDefinition& operator=(const TableDefinition&) = delete;

  // The stored part of the definition.
  std::string name;
  std::vector<ColumnDefinition> columns;
  std::vector<IndexDefinition> indexes;
  uint16_t number = 0;
  uint8_t flags = 0;
  uint8_t system_flag = 0;
  uint64_t partition_size = 0;
  uint32_t header_record = 0;

  // Derived and in-memory state.
  uint16_t table_id = kNoTableId;
  DatabaseObject* database = nullptr;
  std::vector<ForeignKeyRef> referencing_keys;
  uint32_t order_slot = kNoTableId;
  uint64_t publication_mask = 1;
  TableHeader header;
  // The header as it was last loaded or saved, so that a save writes only a changed one;
  // nothing when the record must be written at the next save.
  std::optional<TableHeader> saved_header;
  bool header_loaded = false;
  uint16_t free_hint = 0;
  // The directory's leaf pages by number as lookups found them (RowDirectoryTable::leaf_pages).
  std::vector<uint32_t> directory_leaves;
  RowLayout layout;
  uint16_t long_columns = 0;
  uint16_t spatial_columns = 0;
  // Grows with every change of the table's row directory or index entries (memory only): a
  // reader that kept rows can tell that none of them changed, moved or went since.
  uint64_t row_changes = 0;

  bool Synchronizes() const { return (flags & (kTableNoSync | kTableDownloadOnly)) == 0; }
  bool IsSystem() const { return (system_flag & kSystemTableFlag) != 0; }
  // A system table made on demand (not the catalog table): its rows come from a producer over
  // the catalog in memory, and it has no storage.
  bool IsProducedSystemTable() const { return IsSystem() && IsTemporaryTableId(table_id); }
  // The column with that name (collation comparison); kNoColumn when none.
  uint16_t FindColumn(std::string_view column_name) const;
  // The index with that name (collation comparison); -1 when none.
  int FindIndex(std::string_view index_name) const;
  uint16_t RowSize() const { return static_cast<uint16_t>(layout.image_size); }

  // Storage objects of the table's pages and records.
  uint32_t RowObject() const;
  uint32_t HeaderObject() const;
  RowDirectoryTable DirectoryTable();
  RowDirectory Directory() { return RowDirectory(DirectoryTable()); }

  // Row primitives shared by cursors, transactions, recovery and schema changes. Each works on
  // the stored row and its index entries and keeps the row cache in step.
  // Reads the first `columns` columns of a row, through the row cache when it serves the table.
  bool FetchRow(uint32_t row, RowBuffer& out, size_t column_count);
  // The same for a row whose directory entry the caller has read already.
  bool FetchRow(const RowEntry& entry, RowBuffer& out, size_t column_count);
  // Stores a new row version (record and directory entry); its row id, or 0.
  uint32_t StoreRowVersion(const RowBuffer& row, uint8_t slot, uint16_t state);
  // The same from the row's packed bytes (RowBuffer::Pack of a buffer with the table's layout).
  uint32_t StoreRowVersion(std::span<const uint8_t> packed, uint8_t slot, uint16_t state);
  // Enters the row into every index, in index order; on failure the entries already made are
  // removed again (errors held back meanwhile) and the error stands. Unchecked entries skip the
  // uniqueness check; pending_equal reports an equal key of a pending row in the primary key.
  bool InsertRowIntoIndexes(uint32_t row, const RowBuffer& buffer, bool checked,
                            bool* pending_equal = nullptr);
  bool RemoveRowFromIndexes(uint32_t row, const RowBuffer& buffer);
  // The leading columns, in storage order, that hold every key column of the indexes: finding
  // or making a row's index entries needs no more of it unpacked (all columns without indexes).
  size_t IndexedColumnPrefix() const;
  // Removes the row from every index and the directory, and frees its record and long values.
  bool EraseRow(uint32_t row);
  // Frees a stored row record with its long values; nothing for record 0.
  bool FreeRowRecord(uint32_t record);
  // The old state word, 0 when the row cannot be reached.
  uint16_t SetRowState(uint32_t row, uint8_t slot, uint16_t state);

  // IndexRowSource: what the index trees read of this table.
  bool ReadRow(uint32_t row, RowBuffer& out, size_t column_count) override;
  uint16_t RowWord(uint32_t row, bool& exists) override;
  bool RowVisible(uint32_t row, uint16_t word) override;
  uint8_t CurrentSlot() override;
  SeenRow ReadSeenRow(uint32_t row, RowBuffer& out, size_t column_count, bool unfiltered) override;

 private:
  // Gives a stored record its directory entry, adopting its long values; frees the record when
  // no entry can be had. 0 for record 0.
  uint32_t AddRowVersion(uint32_t record, uint8_t slot, uint16_t state);
};

// Derives a table after loading or a definition change: long and spatial column counts, the key
// bits of the type bytes, the foreign-key flags, the row layout and the index numbers. False
// with -1132 raised when the row would be too large (the size is then recorded as 65535).
bool DeriveTable(TableDefinition& table);
bool ComputeRowLayout(TableDefinition& table);
// The tree's view of an index definition.
IndexSpec MakeIndexSpec(const TableDefinition& table, const IndexDefinition& index);
// Names compare under the database collation, ignoring case, and must match in length.
bool CatalogNamesEqual(std::string_view a, std::string_view b);

// The table header record: a table with no record gets a new one (empty directory, a fresh
// storage tag); loading copies it in and keeps its digest, saving writes it back when the
// digest changed. False when the record cannot be had or is damaged.
bool LoadTableHeader(TableDefinition& table, uint16_t storage_tag_if_new);
bool SaveTableHeader(TableDefinition& table);
void EncodeTableHeader(const TableHeader& header, std::span<std::byte, kTableHeaderRecordSize> out);

}  // namespace zm
