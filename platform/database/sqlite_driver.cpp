/*
 * Runs SQL on a database file through one SQLite connection. The constructor opens and configures
 * the connection and may run the opener's script; after that Execute prepares a statement, binds
 * its parameters, steps it to the end and collects typed rows. NextIdentity, CanonicalTableName
 * and InitializeOnce send their own queries through the same Execute, and all of them share the
 * handle db_ and its current transaction. SQLite errors leave as ComError with SQLite's code and
 * message. As SQLite lets a column hold values of differing storage classes, the declared column
 * type decides how a value reads back.
 */
#include "platform/database/sqlite_driver.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>

#include "platform/database/com_error.h"
#include "platform/text/ascii.h"
#include "platform/text/utf.h"

namespace platform::database {
namespace {

// How long SQLite keeps retrying for a lock that another connection holds before it reports
// SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 30000;
constexpr mode_t kFileMode = 0600;
// Stored as user_version once the opener's script has run. It must not be 0, the value of a fresh
// file, or InitializeOnce could not tell the two apart.
constexpr int kSchemaVersion = 1;

// How a declared column type reads back.
enum class Affinity { kNone, kBool, kInteger, kReal, kDate, kText, kDecimal, kBlob };

// The first match wins, so the order counts: SMALLINT also contains INT and must be caught as a
// Boolean before it. VARCHAR(20) gives kText and TIMESTAMP kDate. SQLite reports no declared type
// for an expression; that gives kNone, and ReadColumn then goes by the stored value.
Affinity AffinityOf(const char* declared) {
  if (declared == nullptr) return Affinity::kNone;
  const std::string type = AsciiUpperText(declared);
  const auto has = [&](const char* part) { return type.find(part) != std::string::npos; };
  if (has("BOOL") || has("SMALLINT")) return Affinity::kBool;
  if (has("INT")) return Affinity::kInteger;
  if (has("DATE") || has("TIME")) return Affinity::kDate;
  if (has("CHAR") || has("TEXT") || has("CLOB")) return Affinity::kText;
  if (has("BLOB") || has("BINARY")) return Affinity::kBlob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return Affinity::kReal;
  if (has("NUMERIC") || has("DECIMAL")) return Affinity::kDecimal;
  return Affinity::kNone;
}

// Finalizes the statement on each way out of a function, exceptions included. sqlite3_finalize
// accepts null.
struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

class SqliteDriver : public Driver {
 public:
  SqliteDriver(const ConnectionSettings& settings, const OpenOptions& options) {
    std::string path = platform::Utf16ToUtf8(settings.Get(u"data source"));
    // Lets a path written with backslashes work here: data\shop.db becomes data/shop.db.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty()) Fail(SQLITE_CANTOPEN, u"No database file given");
    // Create the file ourselves so that it is private from its first byte.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd >= 0) ::close(fd);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(
        path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    db_ = db;
    if (rc != SQLITE_OK) {
      // The message belongs to the handle, so it is copied before the close. SQLite usually hands
      // out a handle even when opening fails, and that one must be closed too; closing null does
      // nothing.
      const ProviderError error{rc, db != nullptr ? platform::Utf8ToUtf16(sqlite3_errmsg(db))
                                                  : u"Cannot open the database file"};
      sqlite3_close(db);
      db_ = nullptr;
      throw ComError(ResultCode::kUnspecifiedError, error);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Without these two settings SQLite would read a double-quoted name that matches no column as
    // a string, and a misspelt column would go unnoticed.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // A constructor that throws runs no destructor: a file that opens but cannot be set up
    // (removed meanwhile, a disk error) closes here.
    try {
      Run("PRAGMA journal_mode=WAL");
      // With WAL this syncs at checkpoints rather than at each commit: a power loss can cost the
      // latest commits but does not corrupt the file.
      Run("PRAGMA synchronous=NORMAL");
      // Comes after the busy time-out is set, since it may have to wait for another process that
      // is setting up the same file.
      if (!options.new_database_script.empty()) InitializeOnce(options.new_database_script);
    } catch (...) {
      sqlite3_close_v2(db_);
      db_ = nullptr;
      throw;
    }
  }

  ~SqliteDriver() override { sqlite3_close_v2(db_); }

  Engine GetEngine() const override { return Engine::kSqlite; }

  // Takes exactly one statement and as many parameters as it has markers, and reads the whole
  // result into memory before returning.
  ResultSet Execute(const std::string& sql, std::span<const Variant> parameters,
                    const StatementHints& hints) override {
    Statement statement = Prepare(sql);
    // This is the highest marker number, so a statement that uses ?1 twice still takes one
    // parameter.
    const int expected = sqlite3_bind_parameter_count(statement.get());
    if (static_cast<size_t>(expected) != parameters.size()) {
      Fail(SQLITE_RANGE, u"The statement's markers and the parameters do not match");
    }
    // SQLite counts markers from 1, the span from 0.
    for (size_t i = 0; i < parameters.size(); ++i)
      Bind(statement.get(), static_cast<int>(i + 1), parameters[i]);
    ResultSet result;
    const int columns = sqlite3_column_count(statement.get());
    std::vector<Affinity> affinities;
    for (int c = 0; c < columns; ++c) {
      result.columns.push_back({platform::Utf8ToUtf16(sqlite3_column_name(statement.get(), c))});
      Affinity affinity = AffinityOf(sqlite3_column_decltype(statement.get(), c));
      // A hint overrides the declared type, which is how a computed time gets read as a date.
      if (std::find(hints.date_columns.begin(), hints.date_columns.end(), static_cast<size_t>(c)) !=
          hints.date_columns.end()) {
        affinity = Affinity::kDate;
      }
      affinities.push_back(affinity);
    }
    // The difference of totals is 0 for a SELECT, where sqlite3_changes would still show the count
    // of an earlier statement. Rows changed by triggers are included.
    const sqlite3_int64 changes_before = sqlite3_total_changes64(db_);
    for (;;) {
      const int rc = sqlite3_step(statement.get());
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) FailFromDb();
      std::vector<Variant> row;
      row.reserve(static_cast<size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        row.push_back(ReadColumn(statement.get(), c, affinities[static_cast<size_t>(c)]));
      }
      result.rows.push_back(std::move(row));
    }
    result.rows_affected = sqlite3_total_changes64(db_) - changes_before;
    return result;
  }

  // Raises the table's entry in sqlite_sequence, where SQLite keeps the highest id given out for
  // an AUTOINCREMENT table, and returns the new value, so a later insert will not be given the
  // same id automatically.
  int64_t NextIdentity(const std::string& table) override {
    // Autocommit is off while a transaction is open. The call then joins that transaction and
    // leaves its end to the caller, since SQLite does not nest BEGIN.
    const bool own_transaction = sqlite3_get_autocommit(db_) != 0;
    if (own_transaction) Run("BEGIN IMMEDIATE");
    try {
      // Names in sqlite_sequence compare case-sensitively, so the spelling from the schema is
      // needed to find the row.
      const std::string name = CanonicalTableName(table);
      const Variant key = Variant::Text(platform::Utf8ToUtf16(name));
      ResultSet raised = SqliteDriver::Execute(
          "UPDATE sqlite_sequence SET seq = seq + 1 WHERE name = ?1 RETURNING seq", {&key, 1}, {});
      // No row exists until the first insert. The counter then starts from the highest rowid: 41
      // gives 42, and an empty table gives 0 + 1 = 1.
      if (raised.rows.empty()) {
        std::string quoted = "\"";
        // A table name cannot be bound as a parameter, so it goes into the text as a quoted name
        // with inner quotes doubled.
        for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        raised = SqliteDriver::Execute(
            "INSERT INTO sqlite_sequence(name, seq) VALUES (?1, "
            "COALESCE((SELECT MAX(rowid) FROM " +
                quoted + "), 0) + 1) RETURNING seq",
            {&key, 1}, {});
      }
      if (raised.rows.empty()) Fail(SQLITE_ERROR, u"No identity for the table");
      if (own_transaction) Run("COMMIT");
      return raised.rows[0][0].AsInteger();
    } catch (...) {
      // Calls sqlite3_exec directly because Run could throw here and replace the error being
      // passed on.
      if (own_transaction) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  // Takes the write lock at once. A plain BEGIN would ask for it at the first write, where a
  // transaction that has already read can fail because another connection wrote meanwhile.
  void Begin() override { Run("BEGIN IMMEDIATE"); }
  void Commit() override { Run("COMMIT"); }
  void Rollback() override { Run("ROLLBACK"); }
  bool IsAlive() const override { return db_ != nullptr; }

 private:
  [[noreturn]] static void Fail(int code, std::u16string description) {
    throw ComError(ResultCode::kUnspecifiedError, {code, std::move(description)});
  }

  // Must come straight after the failed call, as the next call on the handle may overwrite the
  // code and message.
  [[noreturn]] void FailFromDb() const {
    Fail(sqlite3_extended_errcode(db_), platform::Utf8ToUtf16(sqlite3_errmsg(db_)));
  }

  void Run(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) FailFromDb();
  }

  Statement Prepare(const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
    // Takes ownership before any check can throw.
    Statement statement(raw);
    if (rc != SQLITE_OK) FailFromDb();
    // SQLite reports success with a null statement when the text holds only blanks or comments.
    if (raw == nullptr) Fail(SQLITE_MISUSE, u"Empty statement");
    // tail points behind the first statement. Only blanks may follow, so "SELECT 1; SELECT 2" is
    // refused instead of losing its second half.
    for (; tail != nullptr && *tail != '\0'; ++tail) {
      if (!IsAsciiSpace(*tail)) {
        Fail(SQLITE_MISUSE, u"One statement at a time");
      }
    }
    return statement;
  }

  void Bind(sqlite3_stmt* statement, int index, const Variant& value) {
    int rc = SQLITE_OK;
    switch (value.Type()) {
      case VariantType::kEmpty:
      case VariantType::kNull:
        rc = sqlite3_bind_null(statement, index);
        break;
      case VariantType::kInt16:
      case VariantType::kInt32:
      case VariantType::kInt64:
      case VariantType::kInt:
      case VariantType::kBool:
        rc = sqlite3_bind_int64(statement, index, value.AsInteger());
        break;
      case VariantType::kFloat:
      case VariantType::kDouble:
        rc = sqlite3_bind_double(statement, index, value.AsDouble());
        break;
      case VariantType::kDate: {
        const auto civil = CivilFromOleDate(value.AsDouble());
        if (!civil) Fail(SQLITE_RANGE, u"Date out of range");
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the temporary
        // string is gone when this line ends.
        rc = sqlite3_bind_text(statement, index, FormatCivil(*civil).c_str(), -1, SQLITE_TRANSIENT);
        break;
      }
      case VariantType::kText: {
        const std::string text = platform::Utf16ToUtf8(value.AsText());
        rc = sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
        break;
      }
      case VariantType::kDecimal:
        // Sent as text so that the value does not pass through a double on its way in; a column
        // with numeric affinity may still convert it.
        rc = sqlite3_bind_text(statement, index, DecimalToText(value.AsDecimal()).c_str(), -1,
                               SQLITE_TRANSIENT);
        break;
      case VariantType::kByteArray:
        // An empty vector may have a null data pointer, and sqlite3_bind_blob would store NULL for
        // that. A zero-length zeroblob stays an empty value.
        if (value.AsBytes().empty()) {
          rc = sqlite3_bind_zeroblob(statement, index, 0);
        } else {
          rc = sqlite3_bind_blob(statement, index, value.AsBytes().data(),
                                 static_cast<int>(value.AsBytes().size()), SQLITE_TRANSIENT);
        }
        break;
    }
    if (rc != SQLITE_OK) FailFromDb();
  }

  // The text must be fetched before its size, because sqlite3_column_text may convert the value
  // and the byte count then refers to the converted form.
  static std::string ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text == nullptr
               ? std::string()
               : std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
  }

  static Variant ReadColumn(sqlite3_stmt* statement, int column, Affinity affinity) {
    // Asked before any value is read, since the reported type is no longer defined after a
    // conversion. NULL stays NULL whatever the column declares.
    const int storage = sqlite3_column_type(statement, column);
    if (storage == SQLITE_NULL) return Variant::Null();
    if (affinity == Affinity::kNone) {
      affinity = storage == SQLITE_INTEGER ? Affinity::kInteger
                 : storage == SQLITE_FLOAT ? Affinity::kReal
                 : storage == SQLITE_BLOB  ? Affinity::kBlob
                                           : Affinity::kText;
    }
    switch (affinity) {
      case Affinity::kBool:
        return Variant::Bool(sqlite3_column_int64(statement, column) != 0);
      case Affinity::kInteger:
        return Variant::Integer(sqlite3_column_int64(statement, column));
      case Affinity::kReal:
        return Variant::Double(sqlite3_column_double(statement, column));
      case Affinity::kDate: {
        if (storage == SQLITE_TEXT) {
          if (const auto civil = ParseCivil(ColumnText(statement, column))) {
            if (const auto date = OleDateFromCivil(*civil)) return Variant::Date(*date);
          }
        }
        // A value that is not text, or does not parse as a date, is returned as its text rather
        // than raising an error.
        return Variant::Text(platform::Utf8ToUtf16(ColumnText(statement, column)));
      }
      case Affinity::kDecimal: {
        if (const auto decimal = DecimalFromText(ColumnText(statement, column))) {
          return Variant::Dec(*decimal);
        }
        return Variant::Double(sqlite3_column_double(statement, column));
      }
      case Affinity::kBlob: {
        // SQLite gives a null pointer for a zero-length blob, which becomes an empty byte array.
        const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
        const auto size = static_cast<size_t>(sqlite3_column_bytes(statement, column));
        return Variant::Bytes(data == nullptr ? std::vector<uint8_t>()
                                              : std::vector<uint8_t>(data, data + size));
      }
      case Affinity::kText:
      case Affinity::kNone:
        break;
    }
    return Variant::Text(platform::Utf8ToUtf16(ColumnText(statement, column)));
  }

  // Finds "Orders" for "orders". SQLite does not allow two tables whose names differ only in ASCII
  // case, so there is at most one row.
  std::string CanonicalTableName(const std::string& table) {
    const Variant key = Variant::Text(platform::Utf8ToUtf16(table));
    ResultSet found = SqliteDriver::Execute(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
        {&key, 1}, {});
    if (found.rows.empty()) Fail(SQLITE_ERROR, u"no such table");
    return platform::Utf16ToUtf8(found.rows[0][0].AsText());
  }

  // Runs the opener's script on a file that holds nothing yet. The check and the script share
  // one write transaction, so two processes that open a new file at once run it once.
  void InitializeOnce(const std::string& script) {
    Run("BEGIN IMMEDIATE");
    try {
      ResultSet state = SqliteDriver::Execute(
          "SELECT (SELECT user_version FROM pragma_user_version), "
          "(SELECT COUNT(*) FROM sqlite_master)",
          {}, {});
      // Both must be 0: a file that already has tables but no version is left as it is. A second
      // process waits at BEGIN IMMEDIATE, then finds version 1 and skips the script.
      if (state.rows[0][0].AsInteger() == 0 && state.rows[0][1].AsInteger() == 0) {
        char* message = nullptr;
        // The script runs inside the open transaction, so it must not contain a BEGIN or COMMIT of
        // its own.
        if (sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
          const std::u16string text =
              platform::Utf8ToUtf16(message != nullptr ? message : "schema failed");
          sqlite3_free(message);
          Fail(sqlite3_extended_errcode(db_), text);
        }
        // The version is part of the transaction, so a failure rolls it back together with the
        // script's tables.
        Run(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
      }
      Run("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Driver> OpenSqliteDriver(const ConnectionSettings& settings,
                                         const OpenOptions& options) {
  return std::make_unique<SqliteDriver>(settings, options);
}

}  // namespace platform::database
