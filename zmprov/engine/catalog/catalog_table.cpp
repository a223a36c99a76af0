#include "zmprov/engine/catalog/catalog_table.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/longvalue/long_value_access.h"
#include "zmprov/engine/longvalue/long_value_chain.h"

namespace zm {
namespace {

constexpr size_t kCatalogColumns = 4;
constexpr uint64_t kReadChunk = 4096;

ColumnDefinition MakeColumn(uint16_t id, const char* name, SqlType type, uint16_t width,
                            bool nullable) {
  ColumnDefinition c;
  c.id = id;
  c.name = name;
  c.width = width;
  c.type_byte = static_cast<uint8_t>(TypeCode(type) | (nullable ? kColumnNullableBit : 0));
  return c;
}

// Guard that lowers the write guard while the engine writes its own rows.
class GuardLowered {
 public:
  explicit GuardLowered(DatabaseObject& db) : db_(db), saved_(db.write_guard) {
    db.write_guard = false;
  }
  ~GuardLowered() { db_.write_guard = saved_; }
  GuardLowered(const GuardLowered&) = delete;
  GuardLowered& operator=(const GuardLowered&) = delete;

 private:
  DatabaseObject& db_;
  bool saved_;
};

void SetKey(RowBuffer& buffer, std::string_view name, std::string_view type) {
  buffer.Clear();
  buffer.SetAllNull(true);
  buffer.SetNullBit(kNameColumn, false);
  buffer.SetNullBit(kTypeColumn, false);
  buffer.Column(kNameColumn).SetTextN(name.data(), static_cast<uint32_t>(name.size()));
  buffer.Column(kTypeColumn).SetTextN(type.data(), static_cast<uint32_t>(type.size()));
}

std::string TextOf(const RowBuffer& buffer, size_t column) {
  const ValueRef v = buffer.Column(column);
  return std::string(reinterpret_cast<const char*>(v.Bytes()), v.StoredLength());
}

bool ReadLongValue(DatabaseObject& db, const uint8_t* reference, std::vector<uint8_t>& out) {
  out.clear();
  const uint32_t length = LongRefLength(reference);
  if (LongRefFirst(reference) == 0 || length == 0) return true;
  if (length > kMaxCatalogValue) {
    InternalError(kDamagedCatalogError);
    return false;
  }
  std::array<uint8_t, 8> ref{};
  std::memcpy(ref.data(), reference, ref.size());
  LongValueChain chain(db.Storage());
  if (!chain.Open(ref.data(), kCatalogTableId)) return false;
  while (out.size() < length) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(length - out.size(), kReadChunk));
    const size_t at = out.size();
    out.resize(at + piece);
    const size_t got = chain.Read(out.data() + at, piece);
    if (got != piece) {
      chain.Close();
      if (!ErrorPending()) RaiseStorageFailure(kDamagedStructureReason);
      return false;
    }
  }
  chain.Close();
  return true;
}

bool WriteLongValue(DatabaseObject& db, const std::vector<uint8_t>& bytes, uint8_t* reference) {
  LongValueChain chain(db.Storage());
  if (!chain.Create(kNoLongValueCursor, reference, kCatalogTableId)) return false;
  if (!bytes.empty() && chain.Write(bytes.data(), bytes.size()) != bytes.size()) {
    chain.Close();
    return false;
  }
  const bool ok = chain.Finish();
  chain.Close();
  return ok && !ErrorPending();
}

IndexTree* PrimaryTree(DatabaseObject& db) {
  TableDefinition* table = db.catalog_table.get();
  if (table == nullptr || table->indexes.empty()) return nullptr;
  return table->indexes[0].tree.get();
}

}  // namespace

std::unique_ptr<TableDefinition> MakeCatalogTableDefinition() {
  auto table = std::make_unique<TableDefinition>();
  table->name = kCatalogTableName;
  table->number = kCatalogTableNumber;
  table->table_id = kCatalogTableId;
  table->system_flag = kSystemTableFlag;
  table->flags = kTableNoSync;
  table->columns.push_back(MakeColumn(1, "name", SqlType::kVarchar, kCatalogNameWidth, false));
  table->columns.push_back(MakeColumn(2, "type", SqlType::kVarchar, kCatalogTypeWidth, false));
  table->columns.push_back(MakeColumn(3, "setting", SqlType::kVarchar, kCatalogSettingWidth, true));
  table->columns.push_back(
      MakeColumn(4, "long_setting", SqlType::kLongBinary, kCatalogLongSettingWidth, true));
  IndexDefinition primary;
  primary.id = 1;
  primary.name = "primary";
  primary.flags = kIndexUnique;
  primary.key_columns = {kNameColumn, kTypeColumn};
  primary.hash_size = kCatalogIndexHashSize;
  table->indexes.push_back(std::move(primary));
  DeriveTable(*table);
  return table;
}

uint32_t FindCatalogRow(DatabaseObject& db, std::string_view name, std::string_view type) {
  IndexTree* tree = PrimaryTree(db);
  if (tree == nullptr || ErrorPending()) return 0;
  const RowLayout& layout = db.catalog_table->layout;
  RowBuffer wanted(layout);
  SetKey(wanted, name, type);
  SearchKey key;
  tree->MakeSearchKey(wanted, kCatalogColumns, 0, key);
  IndexCursor cursor(*tree);
  cursor.SeekKey(key);
  RowBuffer found(layout);
  while (const uint32_t row = cursor.Step(IndexCursor::Direction::kForward, &found, 2)) {
    const std::string n = TextOf(found, kNameColumn);
    const std::string t = TextOf(found, kTypeColumn);
    if (n == name && t == type) return row;
    // Entries past an equal key sort after it: the row is not there.
    if (CompareKeys(wanted, found, tree->Spec().layout, 2) < 0) break;
  }
  return 0;
}

bool ReadCatalogRow(DatabaseObject& db, uint32_t row, CatalogRow& out) {
  TableDefinition& table = *db.catalog_table;
  RowBuffer buffer(table.layout);
  if (!table.FetchRow(row, buffer, kCatalogColumns)) return false;
  out.name = TextOf(buffer, kNameColumn);
  out.type = TextOf(buffer, kTypeColumn);
  out.setting.reset();
  out.long_setting.reset();
  if (!buffer.IsColumnNull(kSettingColumn)) out.setting = TextOf(buffer, kSettingColumn);
  if (!buffer.IsColumnNull(kLongSettingColumn)) {
    std::vector<uint8_t> bytes;
    if (!ReadLongValue(db, buffer.ColumnAddress(kLongSettingColumn), bytes)) return false;
    out.long_setting = std::move(bytes);
  }
  return true;
}

bool PutCatalogRow(DatabaseObject& db, const CatalogRow& row) {
  if (ErrorPending() || db.catalog_table == nullptr) return false;
  GuardLowered lowered(db);
  TableDefinition& table = *db.catalog_table;
  if (!RemoveCatalogRow(db, row.name, row.type)) return false;
  RowBuffer buffer(table.layout);
  SetKey(buffer, row.name, row.type);
  if (row.setting.has_value()) {
    buffer.SetNullBit(kSettingColumn, false);
    const size_t n = std::min(row.setting->size(), kCatalogSettingWidth);
    buffer.Column(kSettingColumn).SetTextN(row.setting->data(), static_cast<uint32_t>(n));
  }
  if (row.long_setting.has_value()) {
    buffer.SetNullBit(kLongSettingColumn, false);
    if (!WriteLongValue(db, *row.long_setting, buffer.ColumnAddress(kLongSettingColumn))) {
      return false;
    }
  }
  const uint32_t id = table.StoreRowVersion(buffer, kNoSlot, 0);
  if (id == 0) {
    if (row.long_setting.has_value()) {
      SaveAndClearError();
      MakeLongValueDeleter(db.Storage())(kCatalogTableId,
                                         LongRefFirst(buffer.ColumnAddress(kLongSettingColumn)));
      RestoreSavedError();
    }
    return false;
  }
  if (!table.InsertRowIntoIndexes(id, buffer, true)) {
    SaveAndClearError();
    table.FreeRowRecord(table.Directory().Remove(id));
    RestoreSavedError();
    return false;
  }
  return !ErrorPending();
}

bool RemoveCatalogRow(DatabaseObject& db, std::string_view name, std::string_view type) {
  if (ErrorPending()) return false;
  GuardLowered lowered(db);
  const uint32_t row = FindCatalogRow(db, name, type);
  if (row == 0) return !ErrorPending();
  return db.catalog_table->EraseRow(row);
}

bool ForEachCatalogRow(DatabaseObject& db, const std::function<bool(const CatalogRow&)>& visit) {
  IndexTree* tree = PrimaryTree(db);
  if (tree == nullptr) return false;
  IndexCursor cursor(*tree);
  cursor.Rewind();
  std::vector<uint32_t> rows;
  while (const uint32_t row = cursor.Step(IndexCursor::Direction::kForward)) {
    if (ErrorPending()) return false;
    rows.push_back(row);
    if (rows.size() > kMaxRowId) break;
  }
  if (ErrorPending()) return false;
  CatalogRow out;
  for (uint32_t row : rows) {
    if (!ReadCatalogRow(db, row, out)) return false;
    if (!visit(out)) break;
  }
  return !ErrorPending();
}

}  // namespace zm
