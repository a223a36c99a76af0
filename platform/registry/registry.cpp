#include "platform/registry/registry.h"

#include <algorithm>

#include "platform/registry/hive_store.h"
#include "platform/registry/key_path.h"
#include "platform/registry/value_encoding.h"

namespace platform {

using registry_internal::AppendFoldedKeyPath;
using registry_internal::AppendFoldedName;
using registry_internal::AppendLittleEndian;
using registry_internal::AppendUtf16Le;
using registry_internal::DecodeUtf16Le;
using registry_internal::FoldName;
using registry_internal::HiveStore;
using registry_internal::kAfterKeySeparator;
using registry_internal::KeyPath;
using registry_internal::kKeySeparator;
using registry_internal::ParseKeyPath;
using registry_internal::StatementUse;

namespace {

constexpr size_t kDwordSize = 4;
// Far beyond any setting, and within what one SQLite value may hold.
constexpr size_t kLargestValueBytes = size_t{1} << 28;
constexpr size_t kQwordSize = 8;

constexpr char kSelectKey[] = "SELECT 1 FROM registry_keys WHERE path = ?1";
constexpr char kInsertKey[] =
    "INSERT INTO registry_keys(path, parent, name) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(path) DO NOTHING";
constexpr char kSelectFirstSubKey[] = "SELECT 1 FROM registry_keys WHERE parent = ?1 LIMIT 1";
constexpr char kDeleteKey[] = "DELETE FROM registry_keys WHERE path = ?1";
constexpr char kDeleteKeyValues[] = "DELETE FROM registry_values WHERE key = ?1";
constexpr char kDeleteTreeKeys[] =
    "DELETE FROM registry_keys WHERE path = ?1 OR (path >= ?2 AND path < ?3)";
constexpr char kDeleteTreeValues[] =
    "DELETE FROM registry_values WHERE key = ?1 OR (key >= ?2 AND key < ?3)";
constexpr char kListSubKeys[] = "SELECT name FROM registry_keys WHERE parent = ?1 ORDER BY path";
constexpr char kListValues[] =
    "SELECT name, type FROM registry_values WHERE key = ?1 ORDER BY folded_name";
constexpr char kSelectValue[] =
    "SELECT type, data FROM registry_values WHERE key = ?1 AND folded_name = ?2";
constexpr char kUpsertValue[] =
    "INSERT INTO registry_values(key, folded_name, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, folded_name) DO UPDATE SET type = excluded.type, data = excluded.data";
constexpr char kDeleteValue[] = "DELETE FROM registry_values WHERE key = ?1 AND folded_name = ?2";

// Runs one statement to its end, or to its first row when `row` is given.
template <typename Bind>
SystemError StepOnce(HiveStore& store, const char* sql, Bind&& bind, bool* row = nullptr) {
  sqlite3_stmt* statement = store.Statement(sql);
  if (statement == nullptr) return store.LastError();
  StatementUse use(statement);
  bind(use);
  const int stepped = use.Step();
  if (row != nullptr) *row = stepped == SQLITE_ROW;
  if (stepped == SQLITE_ROW || stepped == SQLITE_DONE) return SystemError::kSuccess;
  return HiveStore::ErrorOf(stepped);
}

SystemError FindKey(HiveStore& store, const KeyPath& key) {
  if (key.IsRoot()) return SystemError::kSuccess;
  bool found = false;
  const SystemError error = StepOnce(
      store, kSelectKey, [&](StatementUse& use) { use.BindText(1, key.folded); }, &found);
  if (error != SystemError::kSuccess) return error;
  return found ? SystemError::kSuccess : SystemError::kFileNotFound;
}

bool IsStringType(RegistryType type) {
  return type == RegistryType::kString || type == RegistryType::kExpandString;
}

// Binds the stored form of a value: text for strings, a number for numbers of the right size,
// the bytes themselves otherwise, so that the shell shows what it can.
void BindData(StatementUse& use, int index, RegistryType type, std::span<const uint8_t> data) {
  if (IsStringType(type)) {
    use.BindText(index, DecodeUtf16Le(data));
  } else if ((type == RegistryType::kDword && data.size() == kDwordSize) ||
             (type == RegistryType::kQword && data.size() == kQwordSize)) {
    use.BindInt(index, static_cast<int64_t>(registry_internal::LoadLittleEndian(data)));
  } else {
    use.BindBlob(index, data);
  }
}

// The bytes of a stored value in the form Windows returns; also for values set with the shell,
// whose column may hold another kind than the type suggests.
std::vector<uint8_t> ReadData(const StatementUse& use, int column, RegistryType type) {
  std::vector<uint8_t> data;
  const int kind = use.ColumnType(column);
  if (kind == SQLITE_NULL) return data;
  if (kind == SQLITE_BLOB) {
    const std::span<const uint8_t> bytes = use.ColumnBlob(column);
    data.assign(bytes.begin(), bytes.end());
    return data;
  }
  switch (type) {
    case RegistryType::kString:
    case RegistryType::kExpandString:
      AppendUtf16Le(use.ColumnText(column), &data);
      break;
    case RegistryType::kMultiString:
      AppendUtf16Le(use.ColumnText(column), &data);
      AppendUtf16Le(u"", &data);
      break;
    case RegistryType::kDword:
      AppendLittleEndian(static_cast<uint64_t>(use.ColumnInt(column)), kDwordSize, &data);
      break;
    case RegistryType::kQword:
      AppendLittleEndian(static_cast<uint64_t>(use.ColumnInt(column)), kQwordSize, &data);
      break;
    default: {
      const std::span<const uint8_t> bytes = use.ColumnBlob(column);
      data.assign(bytes.begin(), bytes.end());
    }
  }
  return data;
}

SystemError ReadValueLocked(HiveStore& store, const KeyPath& path,
                            const std::u16string& folded_name, RegistryValue* value) {
  sqlite3_stmt* statement = store.Statement(kSelectValue);
  if (statement == nullptr) return store.LastError();
  StatementUse use(statement);
  use.BindText(1, path.folded);
  use.BindText(2, folded_name);
  const int stepped = use.Step();
  if (stepped == SQLITE_DONE) return SystemError::kFileNotFound;
  if (stepped != SQLITE_ROW) return HiveStore::ErrorOf(stepped);
  value->type = static_cast<RegistryType>(static_cast<uint32_t>(use.ColumnInt(0)));
  value->data = ReadData(use, 1, value->type);
  return SystemError::kSuccess;
}

SystemError DeleteTreeLocked(HiveStore& store, const KeyPath& key) {
  const std::u16string low = key.folded + kKeySeparator;
  const std::u16string high = key.folded + kAfterKeySeparator;
  auto bind = [&](StatementUse& use) {
    use.BindText(1, key.folded);
    use.BindText(2, low);
    use.BindText(3, high);
  };
  if (const SystemError error = StepOnce(store, kDeleteTreeValues, bind);
      error != SystemError::kSuccess) {
    return error;
  }
  return StepOnce(store, kDeleteTreeKeys, bind);
}

}  // namespace

std::u16string RegistryText(std::span<const uint8_t> data) { return DecodeUtf16Le(data); }

uint64_t RegistryNumber(std::span<const uint8_t> data) {
  return registry_internal::LoadLittleEndian(data.first(std::min(data.size(), kQwordSize)));
}

void Registry::SetHivePath(RegistryHive hive, const std::filesystem::path& path) {
  HiveStore::Of(hive).SetExplicitPath(path);
}

std::filesystem::path Registry::HivePath(RegistryHive hive) {
  return HiveStore::Of(hive).CurrentPath();
}

SystemError Registry::KeyExists(std::u16string_view key) const {
  const KeyPath path = ParseKeyPath(key);
  return HiveStore::Of(hive_).Run(false, [&](HiveStore& store) { return FindKey(store, path); });
}

SystemError Registry::CreateKey(std::u16string_view key, bool* created) const {
  const KeyPath path = ParseKeyPath(key);
  bool made = false;
  const SystemError result = HiveStore::Of(hive_).Run(true, [&](HiveStore& store) {
    // Each level from the top, so that every key above exists too.
    std::u16string folded;
    std::u16string parent_folded;
    size_t start = 0;
    while (start <= key.size()) {
      size_t end = key.find(kKeySeparator, start);
      if (end == std::u16string_view::npos) end = key.size();
      const std::u16string_view part = key.substr(start, end - start);
      start = end + 1;
      if (part.empty()) continue;
      parent_folded = folded;
      if (!folded.empty()) folded.push_back(kKeySeparator);
      AppendFoldedName(part, &folded);
      sqlite3_stmt* statement = store.Statement(kInsertKey);
      if (statement == nullptr) return store.LastError();
      StatementUse use(statement);
      use.BindText(1, folded);
      use.BindText(2, parent_folded);
      use.BindText(3, part);
      const int stepped = use.Step();
      if (stepped != SQLITE_DONE) return HiveStore::ErrorOf(stepped);
      made = sqlite3_changes(sqlite3_db_handle(statement)) > 0;
    }
    return SystemError::kSuccess;
  });
  if (created != nullptr) *created = result == SystemError::kSuccess && made && !path.IsRoot();
  return result;
}

SystemError Registry::DeleteKey(std::u16string_view key) const {
  const KeyPath path = ParseKeyPath(key);
  if (path.IsRoot()) return SystemError::kAccessDenied;
  return HiveStore::Of(hive_).Run(true, [&](HiveStore& store) {
    if (const SystemError error = FindKey(store, path); error != SystemError::kSuccess) {
      return error;
    }
    bool has_sub_key = false;
    const SystemError error = StepOnce(
        store, kSelectFirstSubKey, [&](StatementUse& use) { use.BindText(1, path.folded); },
        &has_sub_key);
    if (error != SystemError::kSuccess) return error;
    if (has_sub_key) return SystemError::kAccessDenied;
    auto bind = [&](StatementUse& use) { use.BindText(1, path.folded); };
    if (const SystemError deleted = StepOnce(store, kDeleteKeyValues, bind);
        deleted != SystemError::kSuccess) {
      return deleted;
    }
    return StepOnce(store, kDeleteKey, bind);
  });
}

SystemError Registry::DeleteTree(std::u16string_view key) const {
  const KeyPath path = ParseKeyPath(key);
  if (path.IsRoot()) return SystemError::kAccessDenied;
  return HiveStore::Of(hive_).Run(true, [&](HiveStore& store) {
    if (const SystemError error = FindKey(store, path); error != SystemError::kSuccess) {
      return error;
    }
    return DeleteTreeLocked(store, path);
  });
}

SystemError Registry::ListSubKeys(std::u16string_view key,
                                  std::vector<std::u16string>* names) const {
  const KeyPath path = ParseKeyPath(key);
  std::vector<std::u16string> found;
  const SystemError result = HiveStore::Of(hive_).Run(false, [&](HiveStore& store) {
    if (const SystemError error = FindKey(store, path); error != SystemError::kSuccess) {
      return error;
    }
    sqlite3_stmt* statement = store.Statement(kListSubKeys);
    if (statement == nullptr) return store.LastError();
    StatementUse use(statement);
    use.BindText(1, path.folded);
    int stepped;
    while ((stepped = use.Step()) == SQLITE_ROW) found.push_back(use.ColumnText(0));
    return HiveStore::ErrorOf(stepped);
  });
  if (result == SystemError::kSuccess) *names = std::move(found);
  return result;
}

SystemError Registry::ListValues(std::u16string_view key,
                                 std::vector<RegistryValueInfo>* values) const {
  const KeyPath path = ParseKeyPath(key);
  std::vector<RegistryValueInfo> found;
  const SystemError result = HiveStore::Of(hive_).Run(false, [&](HiveStore& store) {
    if (const SystemError error = FindKey(store, path); error != SystemError::kSuccess) {
      return error;
    }
    sqlite3_stmt* statement = store.Statement(kListValues);
    if (statement == nullptr) return store.LastError();
    StatementUse use(statement);
    use.BindText(1, path.folded);
    int stepped;
    while ((stepped = use.Step()) == SQLITE_ROW) {
      found.push_back({use.ColumnText(0), static_cast<RegistryType>(use.ColumnInt(1))});
    }
    return HiveStore::ErrorOf(stepped);
  });
  if (result == SystemError::kSuccess) *values = std::move(found);
  return result;
}

SystemError Registry::QueryValue(std::u16string_view key, std::u16string_view name,
                                 RegistryValue* value) const {
  HiveStore& hive = HiveStore::Of(hive_);
  const bool recent = recent_.count() > 0;
  std::u16string id;
  if (recent) {
    // The folded key path and value name, which a kept read is found by.
    id.reserve(key.size() + 1 + name.size());
    AppendFoldedKeyPath(key, &id);
    id.push_back(u'\0');
    AppendFoldedName(name, &id);
    HiveStore::RecentRead kept;
    if (hive.FindRecent(id, recent_, &kept)) {
      if (kept.result == SystemError::kSuccess) *value = std::move(kept.value);
      return kept.result;
    }
  }
  const KeyPath path = ParseKeyPath(key);
  const std::u16string folded_name = FoldName(name);
  return hive.Run(false, [&](HiveStore& store) {
    const SystemError result = ReadValueLocked(store, path, folded_name, value);
    // Only what the hive says is kept: a failure to ask it is tried again next time.
    if (recent && (result == SystemError::kSuccess || result == SystemError::kFileNotFound)) {
      store.KeepRecent(id, {result, result == SystemError::kSuccess ? *value : RegistryValue()});
    }
    return result;
  });
}

SystemError Registry::GetString(std::u16string_view key, std::u16string_view name,
                                std::u16string* text, RegistryType* type) const {
  RegistryValue value;
  if (const SystemError error = QueryValue(key, name, &value); error != SystemError::kSuccess) {
    return error;
  }
  if (!IsStringType(value.type)) return SystemError::kInvalidData;
  *text = DecodeUtf16Le(value.data);
  if (type != nullptr) *type = value.type;
  return SystemError::kSuccess;
}

SystemError Registry::GetMultiString(std::u16string_view key, std::u16string_view name,
                                     std::vector<std::u16string>* texts) const {
  RegistryValue value;
  if (const SystemError error = QueryValue(key, name, &value); error != SystemError::kSuccess) {
    return error;
  }
  if (value.type != RegistryType::kMultiString) return SystemError::kInvalidData;
  *texts = registry_internal::DecodeMultiString(value.data);
  return SystemError::kSuccess;
}

SystemError Registry::GetDword(std::u16string_view key, std::u16string_view name,
                               uint32_t* result) const {
  RegistryValue value;
  if (const SystemError error = QueryValue(key, name, &value); error != SystemError::kSuccess) {
    return error;
  }
  if (value.type != RegistryType::kDword || value.data.size() != kDwordSize) {
    return SystemError::kInvalidData;
  }
  *result = static_cast<uint32_t>(registry_internal::LoadLittleEndian(value.data));
  return SystemError::kSuccess;
}

SystemError Registry::GetQword(std::u16string_view key, std::u16string_view name,
                               uint64_t* result) const {
  RegistryValue value;
  if (const SystemError error = QueryValue(key, name, &value); error != SystemError::kSuccess) {
    return error;
  }
  if (value.type != RegistryType::kQword || value.data.size() != kQwordSize) {
    return SystemError::kInvalidData;
  }
  *result = registry_internal::LoadLittleEndian(value.data);
  return SystemError::kSuccess;
}

SystemError Registry::GetBinary(std::u16string_view key, std::u16string_view name,
                                std::vector<uint8_t>* bytes) const {
  RegistryValue value;
  if (const SystemError error = QueryValue(key, name, &value); error != SystemError::kSuccess) {
    return error;
  }
  if (value.type != RegistryType::kBinary) return SystemError::kInvalidData;
  *bytes = std::move(value.data);
  return SystemError::kSuccess;
}

SystemError Registry::SetValue(std::u16string_view key, std::u16string_view name, RegistryType type,
                               std::span<const uint8_t> data) const {
  if (data.size() > kLargestValueBytes) return SystemError::kInvalidParameter;
  const KeyPath path = ParseKeyPath(key);
  const std::u16string folded_name = FoldName(name);
  return HiveStore::Of(hive_).Run(true, [&](HiveStore& store) {
    if (const SystemError error = FindKey(store, path); error != SystemError::kSuccess) {
      return error;
    }
    return StepOnce(store, kUpsertValue, [&](StatementUse& use) {
      use.BindText(1, path.folded);
      use.BindText(2, folded_name);
      use.BindText(3, name);
      use.BindInt(4, static_cast<int64_t>(type));
      BindData(use, 5, type, data);
    });
  });
}

SystemError Registry::SetString(std::u16string_view key, std::u16string_view name,
                                std::u16string_view text, RegistryType type) const {
  if (!IsStringType(type)) return SystemError::kInvalidParameter;
  std::vector<uint8_t> data;
  AppendUtf16Le(text, &data);
  return SetValue(key, name, type, data);
}

SystemError Registry::SetMultiString(std::u16string_view key, std::u16string_view name,
                                     const std::vector<std::u16string>& texts) const {
  return SetValue(key, name, RegistryType::kMultiString,
                  registry_internal::EncodeMultiString(texts));
}

SystemError Registry::SetDword(std::u16string_view key, std::u16string_view name,
                               uint32_t value) const {
  std::vector<uint8_t> data;
  AppendLittleEndian(value, kDwordSize, &data);
  return SetValue(key, name, RegistryType::kDword, data);
}

SystemError Registry::SetQword(std::u16string_view key, std::u16string_view name,
                               uint64_t value) const {
  std::vector<uint8_t> data;
  AppendLittleEndian(value, kQwordSize, &data);
  return SetValue(key, name, RegistryType::kQword, data);
}

SystemError Registry::SetBinary(std::u16string_view key, std::u16string_view name,
                                std::span<const uint8_t> bytes) const {
  return SetValue(key, name, RegistryType::kBinary, bytes);
}

SystemError Registry::DeleteValue(std::u16string_view key, std::u16string_view name) const {
  const KeyPath path = ParseKeyPath(key);
  const std::u16string folded_name = FoldName(name);
  return HiveStore::Of(hive_).Run(true, [&](HiveStore& store) {
    sqlite3_stmt* statement = store.Statement(kDeleteValue);
    if (statement == nullptr) return store.LastError();
    StatementUse use(statement);
    use.BindText(1, path.folded);
    use.BindText(2, folded_name);
    const int stepped = use.Step();
    if (stepped != SQLITE_DONE) return HiveStore::ErrorOf(stepped);
    return sqlite3_changes(sqlite3_db_handle(statement)) > 0 ? SystemError::kSuccess
                                                             : SystemError::kFileNotFound;
  });
}

}  // namespace platform
