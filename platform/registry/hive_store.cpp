#include "platform/registry/hive_store.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/home.h"

namespace platform::registry_internal {
namespace {

constexpr int kBusyTimeoutMilliseconds = 10000;
constexpr int kSchemaVersion = 1;
constexpr mode_t kHiveFileMode = S_IRUSR | S_IWUSR;
constexpr char kRegistryFolder[] = "registry";
constexpr int kUtf16Unit = 2;
constexpr size_t kLargestText = size_t{1} << 27;  // code units; the byte count fits an int
constexpr int kPrimaryCodeMask = 0xFF;  // extended result codes keep the primary code here
constexpr std::chrono::milliseconds kBusyRetryPause{5};
// Reads kept for readers that accept a recent answer: a few settings, never the whole hive.
constexpr size_t kMostRecentReads = 256;

// The layout of a hive file; docs/registry.md describes it for people with the sqlite3 shell.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS registry_keys("
    " path TEXT PRIMARY KEY NOT NULL,"
    " parent TEXT NOT NULL,"
    " name TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS registry_keys_by_parent ON registry_keys(parent, path);"
    "CREATE TABLE IF NOT EXISTS registry_values("
    " key TEXT NOT NULL,"
    " folded_name TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data,"
    " PRIMARY KEY(key, folded_name)) WITHOUT ROWID;";

const char* HiveFileName(RegistryHive hive) {
  return hive == RegistryHive::kCurrentUser ? "current_user.db" : "local_machine.db";
}

// SQLite makes new files with the process's umask; the hive is private from its first byte.
SystemError CreatePrivateFile(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kHiveFileMode);
  if (descriptor < 0) return LastSystemError();
  ::close(descriptor);
  return SystemError::kSuccess;
}

// The id of this process. getpid is a system call, and settings are read on every call: the id is
// kept, and taken anew in the child of a fork before the child goes on.
long ThisProcess() {
  static std::atomic<long> process{static_cast<long>(::getpid())};
  static const bool watching_forks = [] {
    return ::pthread_atfork(nullptr, nullptr, [] {
             process.store(static_cast<long>(::getpid()), std::memory_order_relaxed);
           }) == 0;
  }();
  return watching_forks ? process.load(std::memory_order_relaxed) : static_cast<long>(::getpid());
}

}  // namespace

void StatementUse::BindText(int index, std::u16string_view text) {
  // A name too long for any key binds NULL, which matches nothing and is refused as a name.
  if (text.size() > kLargestText) {
    sqlite3_bind_null(statement_, index);
    return;
  }
  // A null pointer would bind NULL; an empty text must stay a text.
  const char16_t* data = text.empty() ? u"" : text.data();
  sqlite3_bind_text16(statement_, index, data, static_cast<int>(text.size() * kUtf16Unit),
                      SQLITE_TRANSIENT);
}

void StatementUse::BindBlob(int index, std::span<const uint8_t> bytes) {
  static constexpr uint8_t kNoBytes = 0;
  sqlite3_bind_blob(statement_, index, bytes.empty() ? &kNoBytes : bytes.data(),
                    static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

std::u16string StatementUse::ColumnText(int column) const {
  const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement_, column));
  const int bytes = sqlite3_column_bytes16(statement_, column);
  if (text == nullptr || bytes <= 0) return std::u16string();
  return std::u16string(text, static_cast<size_t>(bytes / kUtf16Unit));
}

std::span<const uint8_t> StatementUse::ColumnBlob(int column) const {
  const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  if (bytes == nullptr || size <= 0) return {};
  return {bytes, static_cast<size_t>(size)};
}

HiveStore& HiveStore::Of(RegistryHive hive) {
  // Never destroyed: threads may still read settings while the process ends.
  static HiveStore* const current_user = new HiveStore(RegistryHive::kCurrentUser);
  static HiveStore* const local_machine = new HiveStore(RegistryHive::kLocalMachine);
  return hive == RegistryHive::kCurrentUser ? *current_user : *local_machine;
}

HiveStore::~HiveStore() { CloseLocked(); }

void HiveStore::SetExplicitPath(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  explicit_path_ = path;
}

std::filesystem::path HiveStore::CurrentPath() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!explicit_path_.empty()) return explicit_path_;
  return HomeFolderPath(HomeFolder::kConfig) / kRegistryFolder / HiveFileName(hive_);
}

std::string HiveStore::PlaceLocked() const {
  std::string place = explicit_path_.string();
  place.push_back('\0');
  place += HomeEnvironmentKey();
  return place;
}

bool HiveStore::PlaceIsOpenLocked() const {
  const std::string& path = explicit_path_.native();
  const std::string_view place = open_place_;
  return place.size() > path.size() && place.compare(0, path.size(), path) == 0 &&
         place[path.size()] == '\0' && HomeEnvironmentKeyIs(place.substr(path.size() + 1));
}

bool HiveStore::FindRecent(std::u16string_view id, std::chrono::steady_clock::duration within,
                           RecentRead* read) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (connection_ == nullptr || ThisProcess() != open_process_ || !PlaceIsOpenLocked()) {
    return false;
  }
  const auto found = recent_.find(id);
  if (found == recent_.end() || found->second.changes != changes_ ||
      std::chrono::steady_clock::now() - found->second.at >= within) {
    return false;
  }
  *read = found->second.read;
  return true;
}

void HiveStore::KeepRecent(const std::u16string& id, const RecentRead& read) {
  if (recent_.size() >= kMostRecentReads) recent_.clear();
  recent_.insert_or_assign(id, KeptRead{read, changes_, std::chrono::steady_clock::now()});
}

SystemError HiveStore::OpenLocked() {
  const long process = ThisProcess();
  if (connection_ != nullptr && process == open_process_ && PlaceIsOpenLocked()) {
    return SystemError::kSuccess;
  }
  std::string place = PlaceLocked();
  const std::filesystem::path path =
      !explicit_path_.empty()
          ? explicit_path_
          : HomeFolderPath(HomeFolder::kConfig) / kRegistryFolder / HiveFileName(hive_);
  if (connection_ != nullptr && process != open_process_) {
    // The parent's connection belongs to the parent; closing it here would touch its locks.
    connection_ = nullptr;
    statements_.clear();
  }
  if (connection_ != nullptr && path == open_path_) {
    open_place_ = std::move(place);
    return SystemError::kSuccess;
  }
  // Another file, or this one in a new process: nothing kept from before holds.
  ++changes_;
  recent_.clear();
  CloseLocked();
  const SystemError error = OpenFile(path);
  if (error != SystemError::kSuccess) {
    CloseLocked();
    return error;
  }
  open_path_ = path;
  open_place_ = std::move(place);
  open_process_ = process;
  return SystemError::kSuccess;
}

SystemError HiveStore::OpenFile(const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    if (const SystemError error = CreatePrivateFolders(path.parent_path());
        error != SystemError::kSuccess) {
      return error;
    }
  }
  if (const SystemError error = CreatePrivateFile(path); error != SystemError::kSuccess) {
    return error;
  }
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  const int opened = sqlite3_open_v2(path.c_str(), &connection_, flags, nullptr);
  if (opened != SQLITE_OK) return ErrorOf(opened);
  sqlite3_busy_timeout(connection_, kBusyTimeoutMilliseconds);
  if (const SystemError error = EnterWriteAheadLog(); error != SystemError::kSuccess) {
    return error;
  }
  // A change is on disk when its call returns, so a power cut loses no reported write.
  if (const SystemError error = Execute("PRAGMA synchronous = FULL");
      error != SystemError::kSuccess) {
    return error;
  }
  if (const SystemError error = Execute("BEGIN IMMEDIATE"); error != SystemError::kSuccess) {
    return error;
  }
  SystemError error = Execute(kSchema);
  if (error == SystemError::kSuccess) {
    sqlite3_stmt* version = Statement("PRAGMA user_version");
    if (version == nullptr) {
      error = LastError();
    } else {
      StatementUse use(version);
      const int stepped = use.Step();
      const int64_t found = stepped == SQLITE_ROW ? use.ColumnInt(0) : -1;
      if (stepped != SQLITE_ROW) {
        error = ErrorOf(stepped);
      } else if (found > kSchemaVersion) {
        error = SystemError::kNotSupported;  // written by a newer release
      }
      if (found == 0) {
        error = Execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
      }
    }
  }
  if (error == SystemError::kSuccess) error = Execute("COMMIT");
  if (error != SystemError::kSuccess) Execute("ROLLBACK");
  return error;
}

// Readers and writers of other processes then do not block each other. The switch, made once
// per file, takes the file alone, and SQLite does not wait for that by itself: two processes
// opening a new hive at once would otherwise see it locked.
SystemError HiveStore::EnterWriteAheadLog() {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMilliseconds);
  for (;;) {
    const int result =
        sqlite3_exec(connection_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    if ((result & kPrimaryCodeMask) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline) {
      return ErrorOf(result);
    }
    std::this_thread::sleep_for(kBusyRetryPause);
  }
}

void HiveStore::CloseLocked() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  statements_.clear();
  if (connection_ != nullptr) sqlite3_close_v2(connection_);
  connection_ = nullptr;
  open_path_.clear();
  open_place_.clear();
}

SystemError HiveStore::Execute(const char* sql) {
  return ErrorOf(sqlite3_exec(connection_, sql, nullptr, nullptr, nullptr));
}

sqlite3_stmt* HiveStore::Statement(const char* sql) {
  if (auto found = statements_.find(sql); found != statements_.end()) return found->second;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(connection_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  statements_.emplace(sql, statement);
  return statement;
}

SystemError HiveStore::LastError() const { return ErrorOf(sqlite3_extended_errcode(connection_)); }

SystemError HiveStore::ErrorOf(int sqlite_code) {
  switch (sqlite_code & kPrimaryCodeMask) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return SystemError::kSuccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return SystemError::kBusy;
    case SQLITE_NOMEM:
      return SystemError::kNotEnoughMemory;
    case SQLITE_FULL:
      return SystemError::kDiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
      return SystemError::kAccessDenied;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
      return SystemError::kInvalidData;
    case SQLITE_IOERR:
      return SystemError::kIoDevice;
    case SQLITE_TOOBIG:
      return SystemError::kInvalidParameter;
    default:
      return SystemError::kGenFailure;
  }
}

}  // namespace platform::registry_internal
