#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/database/variant.h"

namespace platform::database {

// Which server a driver speaks to; the SQL translator writes for it.
enum class Engine { kSqlite, kPostgres };

// The SQL the layer above writes: two products with different habits. Independent of the engine.
enum class Dialect { kTrelm, kVescor };

struct ResultColumn {
  std::u16string name;
};

// A whole result, fetched while the statement ran, so that a failure part way reaches the caller
// of the execution and never reads as a short result.
struct ResultSet {
  std::vector<ResultColumn> columns;
  std::vector<std::vector<Variant>> rows;
  int64_t rows_affected = 0;
};

// What the translator knows about a statement's result that the engine may not say.
struct StatementHints {
  // Result columns that hold a date-time although the engine gives them no type.
  std::vector<size_t> date_columns;
  int timeout_seconds = 0;  // 0: none
};

// One live session with a database server. Every operation throws ComError; a lost session
// throws with kLostConnectionNativeError and leaves IsAlive false. Not thread-safe: the
// connection that owns a driver serialises the calls.
class Driver {
 public:
  virtual ~Driver() = default;

  virtual Engine GetEngine() const = 0;
  // Runs one statement of the engine's own SQL with positional parameters.
  virtual ResultSet Execute(const std::string& sql, std::span<const Variant> parameters,
                            const StatementHints& hints) = 0;
  // Takes the next value of a table's identity column, so that an INSERT may name it.
  virtual int64_t NextIdentity(const std::string& table) = 0;
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool IsAlive() const = 0;
};

// The keys of a connection string that the drivers read, already parsed.
struct ConnectionSettings {
  std::u16string provider;
  std::map<std::u16string, std::u16string> values;  // keys in lower case

  std::u16string Get(const std::u16string& lower_key) const;
};

// Options the opener gives beside the connection string.
struct OpenOptions {
  // SQL (the engine's own) that a driver runs once on a database file it has just created.
  std::string new_database_script;
};

using DriverFactory =
    std::function<std::unique_ptr<Driver>(const ConnectionSettings&, const OpenOptions&)>;

// Makes a provider name (case ignored) open through a factory; the built-in names are "SQLite",
// "Vescor.OLEDB.1" and "PostgreSQL". Tests register scripted drivers this way.
void RegisterProvider(const std::u16string& name, DriverFactory factory);
void UnregisterProvider(const std::u16string& name);

// Opens a driver for a connection string; throws ComError kProviderNotFound for an unknown
// provider, or the driver's own error.
std::unique_ptr<Driver> OpenDriver(const ConnectionSettings& settings, const OpenOptions& options);

// "key=value;key=value": keys ignore case and surrounding blanks; a value may be enclosed in
// double or single quotes (a doubled quote inside stands for one) and then may hold ';'.
ConnectionSettings ParseConnectionString(std::u16string_view text);

}  // namespace platform::database
