#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/text/ascii.h"
#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/number/integer_text.h"

namespace zm {
namespace {

enum Property : int {
  kDateFormat = 1,
  kTimestampFormat = 7,
  kTimestampIncrement = 8,
  kName = 9,
  kFile = 10,
  kEncryption = 11,
  kGlobalId = 12,
  kRemoteId = 13,
  kCharSet = 14,
  kCollationName = 15,
  kPageSize = 16,
  kCaseSensitive = 17,
  kConnCount = 18,
  kMaxHashSize = 19,
  kChecksumLevel = 20,
  kCheckpointCount = 21,
  kFlushTimeout = 22,
  kFlushCount = 23,
  kIsolation = 24,
  kTimestampTzFormat = 25,
  kCacheAllocation = 26,
  kFileVersion = 27,
};

constexpr std::array<const char*, kPropertyCount> kPropertyNames = {
    "date_format",
    "date_order",
    "nearest_century",
    "precision",
    "scale",
    "time_format",
    "timestamp_format",
    "timestamp_increment",
    "Name",
    "File",
    "Encryption",
    "global_database_id",
    "tw_remote_id",
    "CharSet",
    "Collation",
    "PageSize",
    "CaseSensitive",
    "ConnCount",
    "MaxHashSize",
    "ChecksumLevel",
    "CheckpointCount",
    "commit_flush_timeout",
    "commit_flush_count",
    "isolation_level",
    "timestamp_with_time_zone_format",
    "cache_allocation",
    "DatabaseFileVersion"};

constexpr std::array<const char*, kOptionCount> kOptionNames = {
    "global_database_id", "tw_remote_id",    "commit_flush_timeout",
    "commit_flush_count", "isolation_level", "cache_allocation"};

constexpr std::array<const char*, 5> kEncryptionNames = {"None", "Simple", "AES", "AES_FIPS",
                                                         "Custom"};
constexpr const char* kReadCommitted = "read_committed";
constexpr const char* kReadUncommitted = "read_uncommitted";
constexpr const char* kIsolationOption = "isolation_level";
constexpr const char* kMissingValue = "0";
constexpr const char* kUtf8CharSet = "UTF8";
constexpr uint64_t kMaxFlushCount = 32767;
constexpr uint64_t kPercent = 100;
constexpr uint32_t kPageSizeStatistic = 11;
constexpr uint32_t kChecksumStatistic = 12;
constexpr uint32_t kCheckpointStatistic = 17;
constexpr int kTimestampTzOptionText = 7;

// Whether the caller's text of `length` bytes (null for none) is the name, whatever its case.
bool NameIs(const char* text, size_t length, std::string_view name) {
  return text != nullptr && platform::AsciiEqualsIgnoringCase(std::string_view(text, length), name);
}

bool CopyOut(const std::string& text, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return false;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return true;
}

}  // namespace

int DatabaseObject::FindDatabasePropertyByName(const char* property, size_t length) {
  for (int i = 0; i < kPropertyCount; ++i) {
    if (NameIs(property, length, kPropertyNames[static_cast<size_t>(i)])) return i + 1;
  }
  SetErrorStrLen(SqlCode::kUnknownProperty, property == nullptr ? "" : property,
                 property == nullptr ? 0 : static_cast<uint32_t>(length));
  return 0;
}

int DatabaseObject::FindDatabaseOptionByName(const char* option, size_t length) {
  for (int i = 0; i < kOptionCount; ++i) {
    if (NameIs(option, length, kOptionNames[static_cast<size_t>(i)])) return i + 1;
  }
  SetErrorStrLen(SqlCode::kUnknownOption, option == nullptr ? "" : option,
                 option == nullptr ? 0 : static_cast<uint32_t>(length));
  return 0;
}

bool DatabaseObject::GetPropertyText(int id, char* buffer, size_t size) {
  std::string text;
  auto statistic = [this](uint32_t n) { return std::to_string(storage_->GetStorageStatistic(n)); };
  switch (id) {
    case kTimestampIncrement:
      text = std::to_string(settings.timestamp_increment);
      break;
    case kName:
      text = name;
      break;
    case kFile:
      text = storage_->FileName();
      break;
    case kEncryption: {
      // Asked of the storage: a key change gives a plain database its cipher while started.
      const auto kind = static_cast<size_t>(storage_->Encryption().Kind());
      text = kind < kEncryptionNames.size() ? kEncryptionNames[kind] : kMissingValue;
      break;
    }
    case kGlobalId:
      text = std::to_string(global_database_id);
      break;
    case kRemoteId: {
      std::optional<std::string> stored =
          ReadCatalogEntryText(*this, CatalogKeyName(kKeyRemoteId), kOpt);
      if (!stored.has_value()) {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        return false;
      }
      text = *stored;
      break;
    }
    case kCharSet:
      text = utf8 ? kUtf8CharSet : std::string(collation.Name());
      break;
    case kCollationName:
      text = std::string(collation.Name());
      break;
    case kPageSize:
      text = statistic(kPageSizeStatistic);
      break;
    case kCaseSensitive:
      text = case_sensitive ? "ON" : "OFF";
      break;
    case kConnCount:
      text = std::to_string(
          std::count_if(connections.begin(), connections.begin() + kUserConnectionCount,
                        [](const ConnectionSlot& c) { return c.owner != nullptr; }));
      break;
    case kMaxHashSize:
      text = std::to_string(max_hash_size);
      break;
    case kChecksumLevel:
      text = statistic(kChecksumStatistic);
      break;
    case kCheckpointCount:
      text = statistic(kCheckpointStatistic);
      break;
    case kFlushTimeout:
      text = std::to_string(flush_policy.timeout_ms);
      break;
    case kFlushCount:
      text = std::to_string(flush_policy.count_limit);
      break;
    case kIsolation: {
      const ConnectionSlot* slot = CurrentConnectionSlot();
      text = slot != nullptr && slot->ReadUncommitted() ? kReadUncommitted : kReadCommitted;
      break;
    }
    case kTimestampTzFormat:
      text = settings.DatabaseOptionText(kTimestampTzOptionText);
      break;
    case kCacheAllocation: {
      PageCache& cache = storage_->Storage().Cache();
      const uint64_t current = cache.GetStatistic(PageCache::Statistic::kFrames);
      const uint64_t low = cache.GetStatistic(PageCache::Statistic::kMinFrames);
      const uint64_t high = cache.GetStatistic(PageCache::Statistic::kMaxFrames);
      const uint64_t percent =
          high <= low
              ? kPercent
              : ((current - std::min(current, low)) * kPercent + (high - low) / 2) / (high - low);
      text = std::to_string(percent);
      break;
    }
    case kFileVersion:
      text = storage_->DatabaseInfoText();
      break;
    default:
      if (id >= kDateFormat && id <= kTimestampFormat) {
        text = settings.DatabaseOptionText(id - kDateFormat);
        break;
      }
      SetErrorInt(SqlCode::kUnknownProperty, id);
      return false;
  }
  if (text.empty()) text = kMissingValue;
  return CopyOut(text, buffer, size);
}

void DatabaseObject::RaiseBadOptionValue(int id) {
  const char* option =
      id >= 1 && id <= kOptionCount ? kOptionNames[static_cast<size_t>(id - 1)] : "";
  SetErrorStr(SqlCode::kBadOptionValue, option);
}

bool DatabaseObject::SetIsolationLevel(const char* text, size_t length) {
  ConnectionSlot* slot = CurrentConnectionSlot();
  if (NameIs(text, length, kReadCommitted)) {
    if (slot != nullptr)
      slot->commit_mode = static_cast<uint8_t>(slot->commit_mode & ~kCommitReadUncommitted);
    return true;
  }
  if (NameIs(text, length, kReadUncommitted)) {
    if (slot != nullptr)
      slot->commit_mode = static_cast<uint8_t>(slot->commit_mode | kCommitReadUncommitted);
    return true;
  }
  SetErrorStr(SqlCode::kBadOptionValue, kIsolationOption);
  return false;
}

bool DatabaseObject::SetRemoteIdOption(const char* text, size_t length) {
  if (sync_pending) {
    // Nothing is read back after the refusal, so the header's area stays as it is.
    SetError(SqlCode::kRemoteIdChangeWhileSyncPending);
    return false;
  }
  if (text == nullptr) {
    WriteCatalogEntryText(*this, CatalogKeyName(kKeyRemoteId), kOpt, nullptr);
  } else {
    const std::string value(text, std::min(length, kMaxRemoteIdChars));
    WriteCatalogEntryText(*this, CatalogKeyName(kKeyRemoteId), kOpt, &value);
  }
  if (ErrorPending()) return false;
  const std::string stored =
      ReadCatalogEntryText(*this, CatalogKeyName(kKeyRemoteId), kOpt).value_or(std::string());
  storage_->WriteRemoteIdArea(stored.substr(0, kMaxRemoteIdChars));
  return !ErrorPending();
}

bool DatabaseObject::SetDatabaseOption(int id, const char* text, size_t length) {
  if (id < 1 || id > kOptionCount) {
    SetErrorInt(SqlCode::kUnknownOption, id);
    return false;
  }
  const auto option = static_cast<DatabaseOption>(id);
  if (option == DatabaseOption::kRemoteId) {
    return SetRemoteIdOption(text, length) && CommitTransaction(TransactionHooks::Flush::kByMode);
  }
  if (option == DatabaseOption::kIsolationLevel) return SetIsolationLevel(text, length);
  if (text == nullptr) {
    RaiseBadOptionValue(id);
    return false;
  }
  uint64_t value = 0;
  if (!ParseIntegerText(text, length, value, SqlType::kUnsignedInt)) return false;
  switch (option) {
    case DatabaseOption::kGlobalDatabaseId:
      return SetGlobalDatabaseId(static_cast<uint32_t>(value)) &&
             CommitTransaction(TransactionHooks::Flush::kByMode);
    case DatabaseOption::kCommitFlushTimeout:
      flush_policy.timeout_ms = static_cast<uint32_t>(value);
      return true;
    case DatabaseOption::kCommitFlushCount:
      if (value > kMaxFlushCount) break;
      flush_policy.count_limit = static_cast<uint16_t>(value);
      return true;
    case DatabaseOption::kCacheAllocation: {
      if (value > kPercent) break;
      PageCache& cache = storage_->Storage().Cache();
      const uint64_t low = cache.GetStatistic(PageCache::Statistic::kMinFrames);
      const uint64_t high =
          std::max(low, uint64_t{cache.GetStatistic(PageCache::Statistic::kMaxFrames)});
      cache.Resize(static_cast<uint32_t>(low + ((high - low) * value + kPercent / 2) / kPercent));
      return true;
    }
    default:
      return true;
  }
  RaiseBadOptionValue(id);
  return false;
}

void DatabaseObject::RaiseTableModified(uint16_t table, int32_t count) {
  if (ErrorPending() || !IsUserTableId(table) || engine_context.sqlca == nullptr) return;
  int32_t& changed = engine_context.sqlca->counts[SQLCA::kSqlCountWord];
  if (changed == 0) {
    TransactionHooks& hooks = InstalledTransactionHooks();
    if (hooks.raise_table_modified) hooks.raise_table_modified(*this, table);
  }
  changed += count;
}

}  // namespace zm
