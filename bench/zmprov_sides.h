// The two databases of the zmprov benchmark behind one small interface, so that each workload is
// written once: zmprov through its public functions and SQLite through its C interface. Both
// take prepared statements, UTF-16 text in and out, and commit durably. Any failure ends the
// program with the database's message: a benchmark that lost a statement measures nothing.
#ifndef BENCH_ZMPROV_SIDES_H_
#define BENCH_ZMPROV_SIDES_H_

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quorvane/zmprov.h"

namespace bench {

constexpr int32_t kTextCapacity = 64;  // characters of a text column read back, terminator too

// Works per UTF-16 code unit, so a character outside the basic plane comes out as two question
// marks. It serves messages only, not the data compared.
inline std::string Narrow(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// std::exit skips the destructors of local objects, so open statements and connections are not
// closed on this path. The exit status 1 makes RunAll in zmprov_bench.cpp report the variant as
// failed.
[[noreturn]] inline void Die(const char* side, std::u16string_view sql, const std::string& why) {
  std::fprintf(stderr, "%s: %s: %s\n", side, Narrow(sql).c_str(), why.c_str());
  std::exit(1);
}

// ---- zmprov ---------------------------------------------------------------------------------

class ZmStatement {
 public:
  ZmStatement(ZMConnection* connection, std::u16string_view sql) : connection_(connection) {
    const std::u16string text(sql);
    // Set before the prepare, because Fail prints it.
    sql_ = text;
    if (ZMNativePrepStmtPrepare(connection_, text.c_str(), &statement_) != 1) Fail("prepare");
  }
  ~ZmStatement() {
    // Still open when a caller stopped before Step returned false; it is closed ahead of the
    // statement that produced it.
    if (rows_ != nullptr) ZMNativeResultSetClose(rows_);
    if (statement_ != nullptr) ZMNativePrepStmtClose(statement_);
  }
  ZmStatement(const ZmStatement&) = delete;
  ZmStatement& operator=(const ZmStatement&) = delete;

  // Parameters count from 0 here and are passed on unchanged; LiteStatement adds 1 for SQLite.
  void Bind(int index, int64_t value) {
    if (ZMNativePrepStmtSetParameterInt64(statement_, index, value) != 1) Fail("bind");
  }
  void Bind(int index, const std::u16string& value) {
    if (ZMNativePrepStmtSetParameterString(statement_, index, value.c_str()) != 1) Fail("bind");
  }
  // Runs a statement without rows and returns the rows it changed.
  int64_t Run() {
    if (ZMNativePrepStmtExecuteStatement(statement_) != 1) Fail("execute");
    // The count is kept by the connection, not the statement, so it is read before anything else
    // runs there.
    return ZMNativeConnGetSQLCount(connection_);
  }
  // Moves to the next row of the query, running it first; false after the last row, and then
  // the query may run again with new parameters.
  bool Step() {
    // A null rows_ means no query is under way, so this Step executes it with the parameters bound
    // by now. While rows_ is open, new parameters start no new run: read to the end before binding
    // for the next one.
    if (rows_ == nullptr && ZMNativePrepStmtExecuteQuery(statement_, &rows_) != 1) Fail("query");
    uint8_t found = 0;
    if (ZMNativeResultSetNext(rows_, &found) != 1 || found == 0) {
      // Both a failed call and a missing row arrive here; only the row-not-found code counts as
      // the end of the rows.
      if (ZMNativeConnGetErrorCode(connection_) != ZM_SQLE_ROW_NOT_FOUND) Fail("next");
      ZMNativeResultSetClose(rows_);
      rows_ = nullptr;
      return false;
    }
    return true;
  }
  int64_t Int(int column) {
    int64_t value = 0;
    if (ZMNativeResultSetGetInt64(rows_, column, &value) != 1) Fail("get");
    return value;
  }
  // The view points into text_ and ends at the first terminator. The next Text call on this
  // statement overwrites it, so use or copy it before then.
  std::u16string_view Text(int column) {
    if (ZMNativeResultSetGetString(rows_, column, text_, kTextCapacity) != 1) Fail("get");
    return text_;
  }

 private:
  [[noreturn]] void Fail(const char* what) {
    Die("zmprov", sql_,
        std::string(what) + " failed with SQLCODE " +
            std::to_string(ZMNativeConnGetErrorCode(connection_)));
  }

  ZMConnection* connection_;
  std::u16string sql_;
  ZMPrepStmt* statement_ = nullptr;
  ZMResultSet* rows_ = nullptr;
  char16_t text_[kTextCapacity] = {};
};

class ZmDatabase {
 public:
  using Statement = ZmStatement;
  static constexpr const char* kName = "zmprov";

  // Creates the database file `path` with the creation parameters `creation` and opens it with
  // the start parameters `start`.
  ZmDatabase(const std::string& path, const std::string& creation, const std::string& start) {
    // Names the database in messages. It leaves out `start`, which can carry the DBKEY.
    const std::u16string where = Widen("DBF=" + path);
    const std::u16string create = Widen(creation);
    int32_t code = 0;
    char16_t error[ZM_ERROR_TEXT_CHARS] = {};
    // Creation gets the same start parameters as the open below, so an encrypted file is made and
    // opened with one key.
    if (ZMNativeDBMgrCreateDatabase(Widen("DBF=" + path + ";" + start).c_str(),
                                    create.empty() ? nullptr : create.c_str(), &code, error) != 1) {
      Die(kName, where, "create failed with SQLCODE " + std::to_string(code));
    }
    int32_t status = 0;
    ZMConnString* list =
        ZMNativeConnStringCreate(Widen("DBF=" + path + ";" + start).c_str(), &status);
    connection_ = ZMNativeConnOpen(list, &code, error);
    ZMNativeConnStringDestroy(list);
    if (connection_ == nullptr) {
      Die(kName, where, "open failed with SQLCODE " + std::to_string(code));
    }
  }
  ~ZmDatabase() {
    int32_t code = 0;
    char16_t error[ZM_ERROR_TEXT_CHARS] = {};
    ZMNativeConnClose(connection_, &code, error);
  }
  ZmDatabase(const ZmDatabase&) = delete;
  ZmDatabase& operator=(const ZmDatabase&) = delete;

  ZMConnection* Handle() const { return connection_; }
  void Exec(std::u16string_view sql) { ZmStatement(connection_, sql).Run(); }
  void Begin() {}  // a transaction begins with the first change
  void Commit() {
    if (ZMNativeConnCommit(connection_) != 1) {
      Die(kName, u"COMMIT",
          "failed with SQLCODE " + std::to_string(ZMNativeConnGetErrorCode(connection_)));
    }
  }

  // Turns each byte into one code unit, which is right for ASCII only.
  static std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
  }

 private:
  ZMConnection* connection_ = nullptr;
};

// ---- SQLite ---------------------------------------------------------------------------------

class LiteStatement {
 public:
  LiteStatement(sqlite3* db, std::u16string_view sql) : db_(db), sql_(sql) {
    // The length is in bytes, two per UTF-16 unit. The persistent flag tells SQLite that the
    // statement will be kept and reused.
    if (sqlite3_prepare16_v3(db_, sql_.data(), static_cast<int>(sql_.size() * 2),
                             SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK) {
      Fail();
    }
  }
  ~LiteStatement() { sqlite3_finalize(statement_); }
  LiteStatement(const LiteStatement&) = delete;
  LiteStatement& operator=(const LiteStatement&) = delete;

  void Bind(int index, int64_t value) {
    // SQLite refuses to bind to a statement that has been stepped and not reset. A reset keeps the
    // other bindings, so parameters can be set one by one.
    Reset();
    if (sqlite3_bind_int64(statement_, index + 1, value) != SQLITE_OK) Fail();
  }
  void Bind(int index, const std::u16string& value) {
    Reset();
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the caller's string must
    // live until Run has finished; a temporary would dangle.
    if (sqlite3_bind_text16(statement_, index + 1, value.data(), static_cast<int>(value.size() * 2),
                            SQLITE_STATIC) != SQLITE_OK) {
      Fail();
    }
  }
  // A returned row counts as a failure here. After a statement other than INSERT, UPDATE or
  // DELETE, the result is a leftover from an earlier one.
  int64_t Run() {
    Reset();
    if (sqlite3_step(statement_) != SQLITE_DONE) Fail();
    running_ = true;
    return sqlite3_changes(db_);
  }
  // Doesn't reset first, as that would restart the query at its first row; the reset comes after
  // the last row.
  bool Step() {
    running_ = true;
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result != SQLITE_DONE) Fail();
    Reset();
    return false;
  }
  int64_t Int(int column) { return sqlite3_column_int64(statement_, column); }
  std::u16string_view Text(int column) {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement_, column));
    // Asked for after the text, since fetching that may convert it to UTF-16. For "r2654435761"
    // this gives 22 bytes, thus 11 characters.
    const int bytes = sqlite3_column_bytes16(statement_, column);
    return {text, static_cast<size_t>(bytes) / 2};
  }

 private:
  void Reset() {
    // Of the four binds for an inserted row, only the first one really resets. The result can be
    // ignored because the step's own error was already checked.
    if (running_) sqlite3_reset(statement_);
    running_ = false;
  }
  [[noreturn]] void Fail() { Die("sqlite", sql_, sqlite3_errmsg(db_)); }

  sqlite3* db_;
  std::u16string sql_;
  sqlite3_stmt* statement_ = nullptr;
  bool running_ = false;
};

class LiteDatabase {
 public:
  using Statement = LiteStatement;
  static constexpr const char* kName = "sqlite";

  // The default rollback journal, synchronous=FULL, and a cache of `cache_bytes`.
  LiteDatabase(const std::string& path, int64_t cache_bytes) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Die(kName, u"open", sqlite3_errmsg(db_));
    Exec(u"PRAGMA synchronous=FULL");
    // A negative cache_size is in KiB instead of pages: 64 MB gives 67108864 / 1024, so -65536.
    const std::string cache = "PRAGMA cache_size=-" + std::to_string(cache_bytes / 1024);
    Exec(ZmDatabase::Widen(cache));
  }
  // SQLite won't close a connection that still has prepared statements, so every Statement must be
  // destroyed before its database.
  ~LiteDatabase() { sqlite3_close(db_); }
  LiteDatabase(const LiteDatabase&) = delete;
  LiteDatabase& operator=(const LiteDatabase&) = delete;

  void Exec(std::u16string_view sql) {
    LiteStatement statement(db_, sql);
    if (sql.substr(0, 6) == u"PRAGMA") {
      statement.Step();
      while (statement.Step()) {
      }
    } else {
      statement.Run();
    }
  }
  sqlite3* Handle() const { return db_; }
  // SQLite rejects a BEGIN inside a transaction and a COMMIT outside one, so the two calls must
  // alternate.
  void Begin() { Exec(u"BEGIN"); }
  void Commit() { Exec(u"COMMIT"); }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace bench

#endif  // BENCH_ZMPROV_SIDES_H_
