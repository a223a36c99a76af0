#include "zmprov/api/runtime/users/users.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/environment.h"
#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/users/user_table.h"
#include "zmprov/engine/crypto/encryption_state.h"
#include "zmprov/engine/database/transaction_hooks.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/file/crc32.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/options/option_list.h"
#include "zmprov/engine/rows/page_ref.h"
#include "zmprov/engine/storage/database_storage.h"
#include "zmprov/query/compile/schema_statement.h"

namespace zm::runtime {
namespace {

constexpr const char* kDefaultUidVariable = "ZMPROV_DEFAULT_UID";
constexpr const char* kDefaultPwdVariable = "ZMPROV_DEFAULT_PWD";
constexpr const char* kDeliveredUid = "TXT";
constexpr const char* kDeliveredPwd = "kqz";
constexpr size_t kUuidBytes = 16;
constexpr size_t kSaltBytes = 4;

// Made on first use: the library's load may read it before its globals are constructed.
struct DefaultsStore {
  std::mutex mutex;
  DefaultCredentials values;
  bool loaded = false;
};
DefaultsStore& Defaults() {
  static DefaultsStore store;
  return store;
}

std::string SettingOr(const char* variable, const char* delivered) {
  std::string value = platform::EnvironmentVariable(variable).value_or(std::string());
  return value.empty() ? std::string(delivered) : value;
}

// A secret's text, wiped when it goes.
struct Secret {
  std::string text;
  Secret() = default;
  explicit Secret(std::string value) : text(std::move(value)) {}
  ~Secret() { WipeText(text); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret(Secret&& other) noexcept : text(std::move(other.text)) { WipeText(other.text); }
  Secret& operator=(Secret&&) = delete;
};

std::string_view Counted(const char* text, int32_t length) {
  if (text == nullptr) return {};
  return length < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(length));
}

// ANSI text in the current database's character set.
Secret AnsiToDatabase(std::string_view text) {
  std::u16string wide = WideFrom<NarrowTarget::kAnsi>(text);
  const DatabaseCopy copy(wide.c_str());
  WipeText(wide);
  return Secret(std::string(copy.View()));
}

// Both empty: the default credentials, in the ANSI code page like a connect's.
void ApplyDefaultCredentials(Secret& user_id, Secret& password) {
  if (!user_id.text.empty() || !password.text.empty()) return;
  const DefaultCredentials fallback = DefaultUserCredentials();
  user_id.text = fallback.user_id;
  password.text = fallback.password;
}

bool CheckIdAndPassword(std::string_view user_id, std::string_view password) {
  return CheckUserIdPassword(user_id.data(), static_cast<int32_t>(user_id.size()), password.data(),
                             static_cast<int32_t>(password.size()));
}

void HashUserPassword(DatabaseObject& database, std::string_view password, uint32_t salt,
                      std::span<std::byte, kPasswordHashBytes> out) {
  std::array<std::byte, kSaltBytes> salt_bytes{};
  StoreLittle(std::span<std::byte>(salt_bytes), 0, salt);
  database.Storage().Encryption().Hash(AsBytes(password.data(), password.size()), salt_bytes, out);
}

bool VerifyUserPassword(DatabaseObject& database, const UserEntry& entry,
                        std::string_view password) {
  std::array<std::byte, kPasswordHashBytes> hash{};
  HashUserPassword(database, password, entry.salt, hash);
  // Every byte is compared, so the time taken tells nothing of where they differ.
  std::byte difference{0};
  for (size_t i = 0; i < kPasswordHashBytes; ++i) difference |= hash[i] ^ entry.hash[i];
  return difference == std::byte{0};
}

// A fresh salt, the id and the hash of the password with that salt.
bool SetUserEntry(DatabaseObject& database, UserEntry& entry, std::string_view user_id,
                  std::string_view password) {
  std::array<std::byte, kUuidBytes> uuid{};
  if (!NewUuid(uuid)) return false;
  entry.salt = Crc32(uuid);
  entry.id.fill('\0');
  std::copy_n(user_id.data(), std::min(user_id.size(), kMaxUserIdBytes), entry.id.data());
  HashUserPassword(database, password, entry.salt, entry.hash);
  return true;
}

uint32_t UserTableRecord(DatabaseObject& database) {
  return database.Storage().ReadStateWord(kUserTableWord);
}

// The stored table; nothing (with the storage's failure raised, or -305 for a record too short
// to be one) when it cannot be read.
std::optional<UserTable> GetUserTableForRead(DatabaseObject& database, uint32_t record) {
  RecordPin pin;
  if (database.Storage().GetRecord(record, false, pin) == nullptr) {
    if (!ErrorPending()) RaiseStorageFailure(kDamagedStructureReason);
    return std::nullopt;
  }
  std::optional<UserTable> table = DecodeUserTable(pin.Bytes());
  database.Storage().ReleaseRecord(pin);
  if (!table) RaiseStorageFailure(kDamagedStructureReason);
  return table;
}

bool GetUserTableForWrite(DatabaseObject& database, uint32_t record, const UserTable& table) {
  RecordPin pin;
  if (database.Storage().GetRecord(record, true, pin) == nullptr || pin.length < kUserTableSize) {
    if (pin.pinned()) database.Storage().ReleaseRecord(pin);
    if (!ErrorPending()) RaiseStorageFailure(kDamagedStructureReason);
    return false;
  }
  EncodeUserTable(table, std::span<std::byte, kUserTableSize>(pin.data, kUserTableSize));
  database.Storage().ReleaseRecord(pin);
  return !ErrorPending();
}

bool CommitChange(DatabaseObject& database) {
  return database.CommitTransaction(TransactionHooks::Flush::kAlways) && !ErrorPending();
}

bool HookCreateInitialUser(DatabaseObject& database, const std::string& uid,
                           const std::string& pwd) {
  return CreateInitialUser(database, uid, pwd);
}

bool HookAuthenticate(DatabaseObject& database, std::string_view uid, std::string_view pwd) {
  return AuthenticateUser(database, uid, pwd);
}

// CREATE USER and ALTER USER; the statement runs on the current database.
bool HookGrantStatement(DatabaseObject&, std::string_view uid, std::string_view pwd, int mode) {
  return GrantConnectTo(uid.data(), static_cast<int32_t>(uid.size()), pwd.data(),
                        static_cast<int32_t>(pwd.size()),
                        mode == kGrantAddUser ? GrantMode::kCreate : GrantMode::kChangePassword);
}

// DROP USER.
bool HookRevokeStatement(DatabaseObject&, std::string_view uid) {
  return RevokeConnectFrom(uid.data(), static_cast<int32_t>(uid.size()));
}

}  // namespace

void LoadDefaultCredentials() {
  DefaultsStore& store = Defaults();
  std::lock_guard lock(store.mutex);
  store.values.user_id = SettingOr(kDefaultUidVariable, kDeliveredUid);
  WipeText(store.values.password);
  store.values.password = SettingOr(kDefaultPwdVariable, kDeliveredPwd);
  store.loaded = true;
}

DefaultCredentials DefaultUserCredentials() {
  DefaultsStore& store = Defaults();
  {
    std::lock_guard lock(store.mutex);
    if (store.loaded) return store.values;
  }
  LoadDefaultCredentials();
  std::lock_guard lock(store.mutex);
  return store.values;
}

bool CheckUserIdPassword(const char* user_id, int32_t id_length, const char* password,
                         int32_t password_length) {
  const std::string_view id = Counted(user_id, id_length);
  const std::string_view secret = Counted(password, password_length);
  if (!ParameterValueIsPlain(id) || (!secret.empty() && !ParameterValueIsPlain(secret))) {
    SetError(SqlCode::kInvalidParameter);
    return false;
  }
  if (id.size() > kMaxUserIdBytes) {
    SetErrorWithParams(SqlCode::kUserIdTooLong, "Sd",
                       {ErrorParam(id), ErrorParam(static_cast<int32_t>(id.size()))});
    return false;
  }
  return true;
}

bool CreateInitialUser(DatabaseObject& database, std::string_view user_id,
                       std::string_view password) {
  Secret id(std::string{user_id});
  Secret secret(std::string{password});
  ApplyDefaultCredentials(id, secret);
  const Secret stored_id = AnsiToDatabase(id.text);
  const Secret stored_secret = AnsiToDatabase(secret.text);
  if (!CheckIdAndPassword(stored_id.text, stored_secret.text)) return false;
  UserTable table;
  if (!SetUserEntry(database, table.entries[0], stored_id.text, stored_secret.text)) return false;
  table.count = 1;
  RecordPin pin;
  const uint32_t record = database.Storage().AllocateRecord(
      kStateRecordObject, static_cast<uint32_t>(kUserTableSize), pin);
  if (record == 0) return false;
  EncodeUserTable(table, std::span<std::byte, kUserTableSize>(pin.data, kUserTableSize));
  database.Storage().ReleaseRecord(pin);
  database.Storage().WriteStateWord(kUserTableWord, record);
  return !ErrorPending();
}

bool AuthenticateUser(DatabaseObject& database, std::string_view user_id,
                      std::string_view password) {
  const uint32_t record = UserTableRecord(database);
  if (record == 0) return !ErrorPending();
  Secret id(std::string{user_id});
  Secret secret(std::string{password});
  ApplyDefaultCredentials(id, secret);
  const Secret stored_id = AnsiToDatabase(id.text);
  const Secret stored_secret = AnsiToDatabase(secret.text);
  if (!CheckIdAndPassword(stored_id.text, stored_secret.text)) return false;
  const std::optional<UserTable> table = GetUserTableForRead(database, record);
  if (!table) return false;
  const std::optional<size_t> entry = table->Find(stored_id.text);
  if (!entry || !VerifyUserPassword(database, table->entries[*entry], stored_secret.text)) {
    SetError(SqlCode::kInvalidUserOrPassword);
    return false;
  }
  return true;
}

bool GrantConnectTo(const char* user_id, int32_t id_length, const char* password,
                    int32_t password_length, GrantMode mode) {
  DatabaseObject* database = CurrentDatabase();
  if (database == nullptr) {
    SetError(SqlCode::kNotConnected);
    return false;
  }
  const std::string_view id = Counted(user_id, id_length);
  const std::string_view secret = Counted(password, password_length);
  if (!CheckIdAndPassword(id, secret)) return false;
  const uint32_t record = UserTableRecord(*database);
  if (record == 0) return !ErrorPending();
  std::optional<UserTable> table = GetUserTableForRead(*database, record);
  if (!table) return false;
  std::optional<size_t> entry = table->Find(id);
  if (entry && mode == GrantMode::kCreate) {
    SetErrorStrLen(SqlCode::kUserExists, id.data(), static_cast<uint32_t>(id.size()));
    return false;
  }
  if (!entry && mode == GrantMode::kChangePassword) {
    SetErrorStrLen(SqlCode::kUnknownUser, id.data(), static_cast<uint32_t>(id.size()));
    return false;
  }
  if (!entry) {
    // AllocateUserEntry: the next free place.
    if (table->count >= std::min(table->capacity, kUserCapacity)) {
      SetError(SqlCode::kUserTableFull);
      return false;
    }
    entry = table->count;
    ++table->count;
  }
  if (!SetUserEntry(*database, table->entries[*entry], id, secret)) return false;
  return GetUserTableForWrite(*database, record, *table) && CommitChange(*database);
}

bool RevokeConnectFrom(const char* user_id, int32_t id_length) {
  DatabaseObject* database = CurrentDatabase();
  if (database == nullptr) {
    SetError(SqlCode::kNotConnected);
    return false;
  }
  const std::string_view id = Counted(user_id, id_length);
  const uint32_t record = UserTableRecord(*database);
  if (record == 0) return !ErrorPending();
  std::optional<UserTable> table = GetUserTableForRead(*database, record);
  if (!table) return false;
  const std::optional<size_t> entry = table->Find(id);
  if (!entry) {
    SetErrorStrLen(SqlCode::kUnknownUser, id.data(), static_cast<uint32_t>(id.size()));
    return false;
  }
  // RemoveUserEntry: the last user stays.
  if (table->count <= 1) {
    SetErrorStrLen(SqlCode::kSystemTableNotChangeable, id.data(), static_cast<uint32_t>(id.size()));
    return false;
  }
  table->Remove(*entry);
  return GetUserTableForWrite(*database, record, *table) && CommitChange(*database);
}

bool GrantConnectToNarrow(SQLCA& sqlca, const char* user_id, const char* password) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return false;
  return GrantConnectTo(user_id != nullptr ? user_id : "", -1, password != nullptr ? password : "",
                        -1, GrantMode::kGrant);
}

bool RevokeConnectFromNarrow(SQLCA& sqlca, const char* user_id) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return false;
  return RevokeConnectFrom(user_id != nullptr ? user_id : "", -1);
}

bool GrantConnectToWide(SQLCA& sqlca, const char16_t* user_id, const char16_t* password) {
  // The database character set is the current database's, so the lock is held around the
  // conversion as well.
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return false;
  return CallNarrowForm<NarrowTarget::kDatabase>(
      [&](const char* id, const char* secret) { return GrantConnectToNarrow(sqlca, id, secret); },
      user_id, password);
}

bool RevokeConnectFromWide(SQLCA& sqlca, const char16_t* user_id) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return false;
  return CallNarrowForm<NarrowTarget::kDatabase>(
      [&](const char* id) { return RevokeConnectFromNarrow(sqlca, id); }, user_id);
}

void InstallUserHooks() {
  LoadDefaultCredentials();
  SetConnectAuthenticator(HookAuthenticate);
  InstalledTransactionHooks().create_initial_user = HookCreateInitialUser;
  DsStatementHooks statements = InstalledStatementHooks();
  statements.grant_connect = HookGrantStatement;
  statements.revoke_connect = HookRevokeStatement;
  SetStatementHooks(statements);
}

void RemoveUserHooks() {
  SetConnectAuthenticator(nullptr);
  InstalledTransactionHooks().create_initial_user = nullptr;
  DsStatementHooks statements = InstalledStatementHooks();
  statements.grant_connect = nullptr;
  statements.revoke_connect = nullptr;
  SetStatementHooks(statements);
}

}  // namespace zm::runtime
