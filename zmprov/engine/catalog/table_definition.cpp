/*
 * Derives a table's key bits, flags and row layout from its columns and indexes, loads and saves
 * its header record, and carries out the row operations that keep records, directory entries,
 * index entries and the row cache in step. DeriveTable rebuilds the key bits first, because
 * ComputeRowLayout orders the columns by them. Row operations reach storage through the
 * definition's database pointer and the directory header held in memory, so both must be in place
 * before a row is touched. Directory changes alter that header in memory, and SaveTableHeader
 * later writes it back if it differs from the last loaded or saved copy.
 */
#include "zmprov/engine/catalog/table_definition.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/cursor/cursor_flags.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/database/transaction_hooks.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/file/little_endian.h"
#include "zmprov/engine/longvalue/long_value_access.h"
#include "zmprov/engine/rows/page_ref.h"
#include "zmprov/engine/rows/row_read.h"
#include "zmprov/engine/value/row_store.h"

namespace zm {
namespace {

constexpr uint32_t kHeaderKindShift = 16;
// Caps the alignment that TypeStorageSize reports for a column.
constexpr uint32_t kMaxAlignment = 8;
// The largest value a 16-bit size or offset can hold, which ColumnDefinition::offset and RowSize()
// depend on.
constexpr uint32_t kMaxRowSize = 65535;
constexpr const char* kUnnamedTemporary = "TEMPORARY";

}  // namespace

// Takes any byte from a stored definition. A value that matches no enumerator, such as 9, passes
// through the switch to the last return.
bool IsKnownDefaultKind(uint8_t kind) {
  switch (static_cast<DefaultKind>(kind)) {
    case DefaultKind::kNone:
    case DefaultKind::kAutoIncrement:
    case DefaultKind::kGlobalAutoIncrement:
    case DefaultKind::kCurrentDate:
    case DefaultKind::kCurrentTime:
    case DefaultKind::kCurrentTimestamp:
    case DefaultKind::kNewId:
    case DefaultKind::kCurrentUtcTimestamp:
    case DefaultKind::kLiteral:
      return true;
    // An explicit null default is stored as kNone, so 7 is not accepted as a stored kind.
    case DefaultKind::kExplicitNull:
      return false;
  }
  return false;
}

// The byte lengths are compared first, so names of different length are unequal whatever the
// collation would say of them.
bool CatalogNamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         CollationCompareNames(reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                               reinterpret_cast<const uint8_t*>(b.data()), b.size()) == 0;
}

TableDefinition::~TableDefinition() {
  // Trees unregister their cursors; they go before the layout they read.
  for (IndexDefinition& index : indexes) index.tree.reset();
}

uint16_t TableDefinition::FindColumn(std::string_view column_name) const {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (CatalogNamesEqual(columns[i].name, column_name)) return static_cast<uint16_t>(i);
  }
  return kNoColumn;
}

// The result is signed because 0 is a real answer, the primary key. Test for a negative value, not
// for zero.
int TableDefinition::FindIndex(std::string_view index_name) const {
  for (size_t i = 0; i < indexes.size(); ++i) {
    if (CatalogNamesEqual(indexes[i].name, index_name)) return static_cast<int>(i);
  }
  return -1;
}

uint32_t TableDefinition::RowObject() const { return kTableObjectBase + table_id; }

// The kind goes in the upper 16 bits and the 16-bit table id in the lower, so the two cannot
// overlap: table 5 gives kIndexHeaderKind * 65536 + 5.
uint32_t TableDefinition::HeaderObject() const {
  return (kIndexHeaderKind << kHeaderKindShift) | table_id;
}

// The result points into this definition (directory header, free hint, change counter, leaf list),
// so it must not outlive it. Work done through it changes those members directly, and the header
// must have been loaded first.
RowDirectoryTable TableDefinition::DirectoryTable() {
  RowDirectoryTable t;
  t.storage = &database->Storage();
  t.table_id = table_id;
  t.page_object = RowObject();
  t.page_size = database->Storage().Storage().PageSize();
  t.header = header.directory.data();
  t.free_hint = &free_hint;
  t.observer = database;
  t.changes = &row_changes;
  t.leaf_pages = &directory_leaves;
  return t;
}

bool TableDefinition::FetchRow(uint32_t row, RowBuffer& out, size_t column_count) {
  return database->row_cache.FetchThrough(table_id, row, out, column_count, *database);
}

// The reader is built from the entry at hand, where the other overload passes the database itself.
// The entry must still be current for the row.
bool TableDefinition::FetchRow(const RowEntry& entry, RowBuffer& out, size_t column_count) {
  KnownEntryReader reader(database->Storage(), entry);
  return database->row_cache.FetchThrough(table_id, entry.row, out, column_count, reader);
}

uint32_t TableDefinition::StoreRowVersion(const RowBuffer& row, uint8_t slot, uint16_t state) {
  return AddRowVersion(StoreRow(row, database->Storage()), slot, state);
}

uint32_t TableDefinition::StoreRowVersion(std::span<const uint8_t> packed, uint8_t slot,
                                          uint16_t state) {
  return AddRowVersion(StorePackedRow(table_id, packed, database->Storage()), slot, state);
}

uint32_t TableDefinition::AddRowVersion(uint32_t record, uint8_t slot, uint16_t state) {
  // A store that failed hands in record 0, which passes straight through as row id 0, so neither
  // caller needs a check of its own.
  if (record == 0) return 0;
  DatabaseStorage& storage = database->Storage();
  if (layout.HasLongColumns()) {
    RecordPin pin;
    if (storage.GetRecord(record, false, pin) != nullptr) {
      AdoptRowLongValues({reinterpret_cast<const uint8_t*>(pin.data), pin.length},
                         database->PendingValues());
      storage.ReleaseRecord(pin);
    }
  }
  const uint32_t id = Directory().AddEntry(record, slot, state);
  if (id == 0) {
    // Without a directory entry nothing would lead to the record again, so it is freed here.
    storage.FreeRecord(record);
    return 0;
  }
  return id;
}

bool TableDefinition::InsertRowIntoIndexes(uint32_t row, const RowBuffer& buffer, bool checked,
                                           bool* pending_equal) {
  // Counted before any tree is touched, so readers that kept rows notice even an attempt that is
  // undone below.
  ++row_changes;
  for (size_t i = 0; i < indexes.size(); ++i) {
    IndexTree* tree = indexes[i].tree.get();
    if (tree == nullptr) continue;
    // Only the primary key, index 0, receives pending_equal. With checked false the pointer is not
    // passed on at all, so the caller's value stays as it was.
    const bool ok = checked ? tree->InsertRow(row, buffer, i == 0 ? pending_equal : nullptr)
                            : tree->InsertRowUnchecked(row, buffer);
    if (ok && !ErrorPending()) continue;
    // The error is set aside so that the deletions run with none pending, then put back as the one
    // the caller sees. Only indexes before i are undone: a failure at index 2 removes the entries
    // from 0 and 1.
    SaveAndClearError();
    for (size_t j = 0; j < i; ++j) {
      if (indexes[j].tree != nullptr) indexes[j].tree->DeleteRow(row, buffer);
    }
    RestoreSavedError();
    return false;
  }
  return true;
}

bool TableDefinition::RemoveRowFromIndexes(uint32_t row, const RowBuffer& buffer) {
  ++row_changes;
  bool ok = true;
  // A failure does not stop the loop. The remaining trees still lose their entries, and the result
  // tells that at least one deletion failed.
  for (IndexDefinition& index : indexes) {
    if (index.tree != nullptr && !index.tree->DeleteRow(row, buffer)) ok = false;
  }
  return ok;
}

bool TableDefinition::FreeRowRecord(uint32_t record) {
  if (record == 0) return true;
  DatabaseStorage& storage = database->Storage();
  if (layout.HasLongColumns()) {
    RecordPin pin;
    if (storage.GetRecord(record, false, pin) == nullptr) return false;
    // The bytes are copied so that the pin can be given back before the long values are released.
    // The record itself is freed last, because its bytes are what lead to those values.
    const std::vector<uint8_t> copy(reinterpret_cast<const uint8_t*>(pin.data),
                                    reinterpret_cast<const uint8_t*>(pin.data) + pin.length);
    storage.ReleaseRecord(pin);
    if (!ReleaseRowLongValues(storage, copy)) return false;
  }
  return storage.FreeRecord(record);
}

// Turns each key column into its place in storage order and keeps the furthest. With storage order
// {1, 2, 0} and a key on column 2, the place is 1 and the prefix is 2 columns.
size_t TableDefinition::IndexedColumnPrefix() const {
  size_t needed = 0;
  for (const IndexDefinition& index : indexes) {
    for (const uint16_t word : index.key_columns) {
      const size_t column = word & kKeyColumnMask;
      size_t place = 0;
      // Where storage_order has no entry, a place stands for the column of the same number. A
      // column that is not found ends one past the last place, which the final min brings back to
      // the column count.
      while (place < layout.columns.size() &&
             (place < layout.storage_order.size() ? layout.storage_order[place] : place) !=
                 column) {
        ++place;
      }
      needed = std::max(needed, place + 1);
    }
  }
  return needed == 0 ? layout.columns.size() : std::min(needed, layout.columns.size());
}

bool TableDefinition::EraseRow(uint32_t row) {
  TransactionHooks& hooks = InstalledTransactionHooks();
  // When the hook is installed and returns true, the row is only marked dead. Its record,
  // directory entry and index entries all stay.
  if (hooks.notify_cursors_row_moved &&
      hooks.notify_cursors_row_moved(*database, table_id, row, 0, kRowNoticeDeleted)) {
    SetRowState(row, kNoSlot, kDeadRowState);
    return !ErrorPending();
  }
  RowDirectory directory = Directory();
  const uint32_t stored = directory.Lookup(row);
  // A row with no directory entry counts as erased already, unless the lookup left an error
  // pending.
  if (stored == 0) return !ErrorPending();
  if (!indexes.empty()) {
    // The index entries are found by the key columns alone.
    RowBuffer buffer(layout);
    if (!LoadRow(buffer, database->Storage(), stored, IndexedColumnPrefix())) return false;
    if (!RemoveRowFromIndexes(row, buffer)) return false;
  }
  // From here the order matters: index entries went first because finding them needs the stored
  // key values. The cached copy and the directory entry go next, and the record is freed only when
  // nothing refers to it.
  database->row_cache.Remove(table_id, row);
  const uint32_t record = directory.Remove(row);
  return FreeRowRecord(record) && !ErrorPending();
}

uint16_t TableDefinition::SetRowState(uint32_t row, uint8_t slot, uint16_t state) {
  return Directory().SetState(row, slot, state);
}

bool TableDefinition::ReadRow(uint32_t row, RowBuffer& out, size_t column_count) {
  return FetchRow(row, out, column_count);
}

// The record number decides whether the row exists, so callers must look at exists before they use
// the word.
uint16_t TableDefinition::RowWord(uint32_t row, bool& exists) {
  uint16_t word = 0;
  exists = Directory().Lookup(row, &word) != 0;
  return word;
}

// The row number plays no part: the state word, the current slot and the connection's read mode
// decide. Having no current connection counts as not reading uncommitted rows.
bool TableDefinition::RowVisible(uint32_t, uint16_t word) {
  const uint8_t slot = CurrentSlot();
  const ConnectionSlot* connection = database->CurrentConnectionSlot();
  return RowIsVisible(word, slot, connection != nullptr && connection->ReadUncommitted());
}

uint8_t TableDefinition::CurrentSlot() { return database->CurrentConnectionNumber(); }

// One directory lookup yields both the record and the state word, and the fetch reuses that entry.
// A missing or invisible row is kSkipped, while kFailed means a visible row could not be read.
IndexRowSource::SeenRow TableDefinition::ReadSeenRow(uint32_t row, RowBuffer& out,
                                                     size_t column_count, bool unfiltered) {
  RowEntry entry;
  entry.row = row;
  entry.record = Directory().Lookup(row, &entry.word);
  if (entry.record == 0 || (!unfiltered && !RowVisible(row, entry.word))) {
    return SeenRow::kSkipped;
  }
  return FetchRow(entry, out, column_count) ? SeenRow::kRead : SeenRow::kFailed;
}

// Needs the key bits of the type bytes to be current. It replaces the whole layout and also writes
// each column's position and offset.
bool ComputeRowLayout(TableDefinition& table) {
  RowLayout& layout = table.layout;
  layout = RowLayout{};
  layout.table_name = table.name;
  layout.table_id = table.table_id;
  const size_t count = table.columns.size();
  // Primary-key columns, then other key columns, then the rest, each group in column order.
  std::vector<uint16_t> order;
  order.reserve(count);
  // One pass per group keeps column order within it. If column 1 is in the primary key, column 2
  // in another key and column 0 in none, the order becomes {1, 2, 0}.
  for (int group = 0; group < 3; ++group) {
    for (size_t i = 0; i < count; ++i) {
      const ColumnDefinition& c = table.columns[i];
      const int g = c.InPrimaryKey() ? 0 : (c.InOtherKey() ? 1 : 2);
      if (g == group) order.push_back(static_cast<uint16_t>(i));
    }
  }
  layout.columns.resize(count);
  // Rounds up with at least one bit to spare: 7 columns take 1 byte, 8 columns take 2.
  layout.null_bitmap_size = static_cast<uint16_t>((count + 8) / 8);
  uint32_t offset = kRowImageHeaderSize + layout.null_bitmap_size;
  uint32_t largest = 1;
  for (size_t place = 0; place < order.size(); ++place) {
    ColumnDefinition& c = table.columns[order[place]];
    ColumnLayout& cl = layout.columns[order[place]];
    cl.name = c.name;
    cl.size = c.width;
    // The key bits are left out, so the layout's type flags hold only the type code and
    // nullability.
    cl.type_flags = static_cast<uint8_t>(c.type_byte & (kTypeCodeMask | kColumnNullableBit));
    // Null bits follow storage order, not column number.
    cl.null_bit = static_cast<uint16_t>(place);
    uint32_t alignment = 1;
    const uint32_t size = TypeStorageSize(c.Type(), c.width, &alignment);
    alignment = std::max<uint32_t>(1, std::min(alignment, kMaxAlignment));
    largest = std::max(largest, alignment);
    // Rounds up to the next multiple of the alignment: offset 13 with alignment 4 becomes (13 + 3)
    // / 4 * 4 = 16.
    offset = (offset + alignment - 1) / alignment * alignment;
    cl.offset = offset;
    c.position = static_cast<uint16_t>(place);
    // The sum runs in 32 bits, so an oversized row is capped here instead of wrapping to a small
    // offset. The size check below then rejects it.
    c.offset = static_cast<uint16_t>(std::min(offset, kMaxRowSize));
    offset += size;
    if (IsLongType(c.Type())) ++layout.long_columns;
  }
  layout.storage_order = order;
  // The row size is padded to the strictest column alignment: 21 bytes with a largest alignment of
  // 8 become 24.
  uint32_t size = (offset + largest - 1) / largest * largest;
  layout.flag_bytes = TableComputePackedFlagBytes(layout);
  IndexStoredColumns(layout);
  if (size > kMaxRowSize) {
    layout.image_size = kMaxRowSize;
    const std::string& shown = table.name.empty() ? std::string(kUnnamedTemporary) : table.name;
    SetErrorStr(SqlCode::kRowTooLarge, shown.c_str());
    return false;
  }
  layout.image_size = size;
  return true;
}

// Can be run again after any definition change, since counts, key bits and foreign-key flags are
// cleared before they are rebuilt. The other table flags are kept.
bool DeriveTable(TableDefinition& table) {
  table.long_columns = 0;
  table.spatial_columns = 0;
  for (ColumnDefinition& c : table.columns) {
    if (IsLongType(c.Type())) ++table.long_columns;
    if (c.Type() == SqlType::kGeometry) ++table.spatial_columns;
    c.type_byte = static_cast<uint8_t>(c.type_byte & ~(kColumnOtherKeyBit | kColumnPrimaryKeyBit));
  }
  table.flags =
      static_cast<uint8_t>(table.flags & ~(kTableHasForeignKey | kTableHasImmediateForeignKey));
  for (size_t i = 0; i < table.indexes.size(); ++i) {
    IndexDefinition& index = table.indexes[i];
    if (index.IsForeignKey()) {
      table.flags = static_cast<uint8_t>(table.flags | kTableHasForeignKey);
      if (index.CheckedAtOnce()) {
        table.flags = static_cast<uint8_t>(table.flags | kTableHasImmediateForeignKey);
      }
    }
    for (uint16_t key : index.key_columns) {
      const uint16_t column = key & kKeyColumnMask;
      // Key words that name a column outside the table are passed over here without an error.
      if (column >= table.columns.size()) continue;
      ColumnDefinition& c = table.columns[column];
      if (i == 0) {
        c.type_byte = static_cast<uint8_t>(c.type_byte | kColumnPrimaryKeyBit);
      } else if (!c.InPrimaryKey()) {
        // Index 0 is handled first, so its columns are already marked and do not get the other-key
        // bit as well.
        c.type_byte = static_cast<uint8_t>(c.type_byte | kColumnOtherKeyBit);
      }
    }
  }
  // A later index may have set bit 5 on a column before index 0 claimed it.
  for (ColumnDefinition& c : table.columns) {
    if (c.InPrimaryKey()) c.type_byte = static_cast<uint8_t>(c.type_byte & ~kColumnOtherKeyBit);
  }
  // A row that is too large does not stop the work: the indexes still get their table id and
  // numbers, and the failure is returned at the end.
  const bool ok = ComputeRowLayout(table);
  for (size_t i = 0; i < table.indexes.size(); ++i) {
    table.indexes[i].table_id = table.table_id;
    table.indexes[i].number = static_cast<uint8_t>(i);
  }
  return ok;
}

// The index's pages belong to the table's row object, its header record to the header object.
// Without a database the page size keeps the default of IndexSpec.
IndexSpec MakeIndexSpec(const TableDefinition& table, const IndexDefinition& index) {
  IndexSpec spec;
  spec.table_name = table.name;
  spec.name = index.name;
  spec.number = index.number;
  spec.flags = index.flags;
  spec.layout.key_capacity = index.hash_size;
  spec.layout.key_columns = index.key_columns;
  spec.key_length = index.hash_size;
  spec.page_object = table.RowObject();
  spec.header_object = table.HeaderObject();
  spec.header_record = index.header_record;
  if (table.database != nullptr) spec.page_size = table.database->Storage().Storage().PageSize();
  return spec;
}

void EncodeTableHeader(const TableHeader& header,
                       std::span<std::byte, kTableHeaderRecordSize> out) {
  // Clears the record first, so bytes that no field covers, such as the 20 before the directory
  // header, are written as zero and not as leftovers.
  std::fill(out.begin(), out.end(), std::byte{0});
  std::memcpy(out.data() + TableHeader::kDirectoryOffset, header.directory.data(),
              header.directory.size());
  StoreLittle(out, TableHeader::kCounterOffset, header.autoincrement);
  StoreLittle(out, TableHeader::kUploadCountOffset, header.upload_count);
  StoreLittle(out, TableHeader::kStorageTagOffset, header.storage_tag);
}

bool LoadTableHeader(TableDefinition& table, uint16_t storage_tag_if_new) {
  DatabaseStorage& storage = table.database->Storage();
  RecordPin pin;
  // The directory the header names may lie elsewhere than the one the leaves were noted for.
  table.directory_leaves.clear();
  // A table without a record gets one that is filled at once. Its number goes into header_record,
  // part of the stored definition, so later loads take the reading path below.
  if (table.header_record == 0) {
    const uint32_t record =
        storage.AllocateRecord(table.HeaderObject(), kTableHeaderRecordSize, pin);
    if (record == 0) return false;
    table.header = TableHeader{};
    InitDirectoryHeader(table.header.directory);
    table.header.storage_tag = storage_tag_if_new;
    std::span<std::byte> bytes(pin.data, pin.length);
    std::array<std::byte, kTableHeaderRecordSize> encoded{};
    EncodeTableHeader(table.header, encoded);
    std::memcpy(bytes.data(), encoded.data(), std::min<size_t>(bytes.size(), encoded.size()));
    storage.ReleaseRecord(pin);
    table.header_record = record;
    // Memory and record now agree, so the next save writes nothing until the header changes.
    table.saved_header = table.header;
    table.header_loaded = true;
    return true;
  }
  if (storage.GetRecord(table.header_record, false, pin) == nullptr) return false;
  // The length is checked before any field is read, since a shorter record would be read past its
  // end. The pin must be released on this path too.
  if (pin.length < kTableHeaderRecordSize) {
    storage.ReleaseRecord(pin);
    RaiseStorageFailure(kDamagedStructureReason);
    return false;
  }
  std::span<const std::byte> bytes(pin.data, pin.length);
  std::memcpy(table.header.directory.data(), bytes.data() + TableHeader::kDirectoryOffset,
              table.header.directory.size());
  table.header.autoincrement = LoadLittle<uint64_t>(bytes, TableHeader::kCounterOffset);
  table.header.upload_count = LoadLittle<uint32_t>(bytes, TableHeader::kUploadCountOffset);
  table.header.storage_tag = LoadLittle<uint16_t>(bytes, TableHeader::kStorageTagOffset);
  storage.ReleaseRecord(pin);
  table.saved_header = table.header;
  table.header_loaded = true;
  return true;
}

bool SaveTableHeader(TableDefinition& table) {
  // With no header loaded or no record there is nothing to write, and that counts as success.
  if (!table.header_loaded || table.header_record == 0) return true;
  // An empty saved_header equals no header, so clearing it forces the next save to write.
  if (table.saved_header == table.header) return true;
  DatabaseStorage& storage = table.database->Storage();
  RecordPin pin;
  if (storage.GetRecord(table.header_record, true, pin) == nullptr) return false;
  if (pin.length < kTableHeaderRecordSize) {
    storage.ReleaseRecord(pin);
    RaiseStorageFailure(kDamagedStructureReason);
    return false;
  }
  std::array<std::byte, kTableHeaderRecordSize> encoded{};
  EncodeTableHeader(table.header, encoded);
  std::memcpy(pin.data, encoded.data(), encoded.size());
  storage.ReleaseRecord(pin);
  // Updated only after the record was written, so a save that failed earlier is tried again next
  // time.
  table.saved_header = table.header;
  return true;
}

}  // namespace zm
