#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zm {

class DatabaseObject;

// The catalog table "syszmdata": rows addressed by (name, type), small values in the text
// column "setting", structured ones as serial streams in the long binary column "long_setting".
inline constexpr const char* kCatalogTableName = "syszmdata";
inline constexpr size_t kCatalogNameWidth = 128;
inline constexpr size_t kCatalogTypeWidth = 32;
inline constexpr size_t kCatalogSettingWidth = 128;
inline constexpr uint16_t kCatalogLongSettingWidth = 32767;
enum CatalogColumn : uint16_t {
  kNameColumn = 0,
  kTypeColumn = 1,
  kSettingColumn = 2,
  kLongSettingColumn = 3
};

// Row types of the catalog; owners 0-2 of an entry name the first three.
inline constexpr const char* kOwnerSys = "sys";
inline constexpr const char* kOwnerOpt = "opt";
inline constexpr const char* kOwnerBoot = "boot";
inline constexpr const char* kTypeTable = "tbl";
inline constexpr const char* kTypePublication = "pub";
inline constexpr const char* kTypeSyncProfile = "zmsync";

// Indexes into the key-name table: 0-27 entry and option keys, 28-39 property names, 40-49
// system table names.
enum CatalogKey : int {
  kKeyCaseSensitive = 0,
  kKeyOptions = 1,
  kKeySyncInfo = 2,
  kKeySyncPrevSeqId = 3,
  kKeySyncCurrSeqId = 4,
  kKeyTwVersion = 5,
  kKeySyncState = 6,
  kKeyRestartState = 7,
  kKeySyncCertificates = 8,
  kKeySyncIdentity = 9,
  kKeySyncIdentityPassword = 10,
  kKeyLastScriptDownloadTimestamp = 11,
  kKeyLastScriptRunOrder = 12,
  kKeyGlobalDatabaseId = 13,
  kKeyRemoteId = 14,
  kKeyCommitFlushTimeout = 15,
  kKeyCommitFlushCount = 16,
  kKeyIsolationLevel = 17,
  kKeyCacheAllocation = 18,
  kKeyDateFormat = 19,
  kKeyTimestampWithTimeZoneFormat = 27,
  kKeyPropertyName = 28,
  kKeyDatabaseFileVersion = 39,
  kKeySysStore = 40,
  kKeySysSyncResult = 49,
  kCatalogKeyCount = 50,
};
const char* CatalogKeyName(int key);
size_t CatalogKeyNameLength(int key);

// An entry's owner: a code 0 "sys", 1 "opt", 2 "boot", or the owner text itself.
struct EntryOwner {
  int code = 0;
  const char* text = nullptr;
  std::string_view Type() const;
};
inline constexpr EntryOwner kSys{0, nullptr};
inline constexpr EntryOwner kOpt{1, nullptr};
inline constexpr EntryOwner kBoot{2, nullptr};

// Reading: the value from "setting", or from "long_setting" when setting is null; nothing when
// the row is missing or both are null. Writing: a null value deletes the entry. Every write is
// skipped while an error is pending. Names are given as key indexes or as texts.
std::optional<uint64_t> ReadCatalogEntryInt64(DatabaseObject& db, std::string_view key,
                                              EntryOwner owner);
std::optional<std::string> ReadCatalogEntryText(DatabaseObject& db, std::string_view key,
                                                EntryOwner owner);
std::optional<std::vector<uint8_t>> ReadCatalogEntryBytes(DatabaseObject& db, std::string_view key,
                                                          EntryOwner owner);
bool WriteCatalogEntryInt64(DatabaseObject& db, std::string_view key, EntryOwner owner,
                            uint64_t value);
bool WriteCatalogEntryText(DatabaseObject& db, std::string_view key, EntryOwner owner,
                           const std::string* text);
bool WriteCatalogEntryBytes(DatabaseObject& db, std::string_view key, EntryOwner owner,
                            const std::vector<uint8_t>* bytes);
// The long_setting stream of an entry, or null (missing row or null value).
std::optional<std::vector<uint8_t>> CatalogEntryStream(DatabaseObject& db, std::string_view key,
                                                       std::string_view type);
// Stores a serial stream as an entry's long_setting (setting null).
bool SaveCatalogEntryStream(DatabaseObject& db, std::string_view key, std::string_view type,
                            const std::vector<uint8_t>& stream);
bool DeleteCatalogRow(DatabaseObject& db, std::string_view type, std::string_view name);

// Synchronization profiles (type "zmsync"): the text is kept scrambled in item 24. New or
// altered text is first checked by the checker that the synchronization client installs.
void SetSyncProfileChecker(std::function<bool(std::string_view)> checker);
bool CreateSyncProfile(DatabaseObject& db, std::string_view name, std::string_view text);
bool SyncProfileExists(DatabaseObject& db, std::string_view name);
bool DropSyncProfile(DatabaseObject& db, std::string_view name);
bool DropAllSyncProfiles(DatabaseObject& db);
bool AlterSyncProfile(DatabaseObject& db, std::string_view name, std::string_view text);
// The stored text merged with new options: keys not yet there are added, given ones replaced.
bool MergeSyncProfile(DatabaseObject& db, std::string_view name, std::string_view options);
// The stored text, or with an option named the value of that option, copied into the buffer
// (warning 101 when cut). -1217 with the name when the profile does not exist.
bool SyncProfileOption(DatabaseObject& db, std::string_view name, std::string_view option,
                       char* buffer, size_t size);
// The profile's n-th entry as "key=value" (its whole text for 0): an entry whose value holds a
// bracketed list counts once with the word before the list and is followed by the list's
// entries, keyed "outer.inner". Empty past the last entry. Cut to the buffer as above.
bool SyncProfileEntry(DatabaseObject& db, std::string_view name, uint32_t n, char* buffer,
                      size_t size);
// The stored text; -1217 with the name when there is none.
std::optional<std::string> SyncProfileText(DatabaseObject& db, std::string_view name);

}  // namespace zm
