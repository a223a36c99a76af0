#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace platform::registry_internal {

// One prepared statement of a hive's connection, reset and unbound when the use ends.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  ~StatementUse() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }

  void BindText(int index, std::u16string_view text);
  void BindInt(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }
  void BindBlob(int index, std::span<const uint8_t> bytes);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(statement_); }

  std::u16string ColumnText(int column) const;
  int64_t ColumnInt(int column) const { return sqlite3_column_int64(statement_, column); }
  int ColumnType(int column) const { return sqlite3_column_type(statement_, column); }
  std::span<const uint8_t> ColumnBlob(int column) const;

 private:
  sqlite3_stmt* statement_;
};

// The open hive file of one process: one connection, its statements and the lock that lets one
// thread use them at a time. Run opens the file on first use and again when its path changed
// (a new $QUORVANE_HOME or hive path) or the process forked.
class HiveStore {
 public:
  explicit HiveStore(RegistryHive hive) : hive_(hive) {}
  ~HiveStore();
  HiveStore(const HiveStore&) = delete;
  HiveStore& operator=(const HiveStore&) = delete;

  static HiveStore& Of(RegistryHive hive);

  void SetExplicitPath(const std::filesystem::path& path);
  std::filesystem::path CurrentPath();

  // Runs `work(store)` under the lock with the connection open. With `write` set the work runs
  // in one immediate transaction, committed when it returns kSuccess and rolled back otherwise.
  template <typename Work>
  SystemError Run(bool write, Work&& work) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const SystemError error = OpenLocked(); error != SystemError::kSuccess) return error;
    if (!write) return work(*this);
    // Whatever the write does, what readers kept from before it is stale.
    ++changes_;
    if (const SystemError error = Execute("BEGIN IMMEDIATE"); error != SystemError::kSuccess) {
      return error;
    }
    const SystemError result = work(*this);
    if (result == SystemError::kSuccess) {
      if (const SystemError error = Execute("COMMIT"); error != SystemError::kSuccess) {
        Execute("ROLLBACK");
        return error;
      }
      return result;
    }
    Execute("ROLLBACK");
    return result;
  }

  // What a read of this process found: the result and, on success, the value.
  struct RecentRead {
    SystemError result = SystemError::kSuccess;
    RegistryValue value;
  };
  // The read kept under `id` when it was made less than `within` ago, by the hive file that is
  // open now, with no write of this process since.
  bool FindRecent(std::u16string_view id, std::chrono::steady_clock::duration within,
                  RecentRead* read);
  // Keeps a read under `id`; called by the work of Run, under the lock.
  void KeepRecent(const std::u16string& id, const RecentRead& read);

  // The cached statement for `sql`, which must be a string literal (it keys the cache).
  // Null when it cannot be prepared; LastError then tells why.
  sqlite3_stmt* Statement(const char* sql);
  SystemError LastError() const;
  static SystemError ErrorOf(int sqlite_code);

 private:
  SystemError OpenLocked();
  // The explicit path and the home variables that choose the file.
  std::string PlaceLocked() const;
  // PlaceLocked() == open_place_, without building the place.
  bool PlaceIsOpenLocked() const;
  SystemError OpenFile(const std::filesystem::path& path);
  SystemError EnterWriteAheadLog();
  void CloseLocked();
  SystemError Execute(const char* sql);

  const RegistryHive hive_;
  std::mutex mutex_;
  std::filesystem::path explicit_path_;
  std::filesystem::path open_path_;
  std::string open_place_;  // the explicit path and the home variables open_path_ came from
  long open_process_ = 0;
  sqlite3* connection_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;
  // Writes and reopenings of this process; a kept read counts only while the count stays.
  uint64_t changes_ = 0;
  struct KeptRead {
    RecentRead read;
    uint64_t changes = 0;
    std::chrono::steady_clock::time_point at;
  };
  std::map<std::u16string, KeptRead, std::less<>> recent_;
};

}  // namespace platform::registry_internal
