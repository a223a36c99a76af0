#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quorvane/zmprov.h"

namespace zm_test {

// A mixed workload run through the exported functions alone, with a model of what every
// acknowledged commit holds: inserts, updates and deletes (some of long values over several
// pages), tables and indexes created, altered and dropped, commits and rollbacks.

// A stored value as text; nullopt is NULL.
using Cell = std::optional<std::u16string>;
using Row = std::vector<Cell>;  // In column order; the first column is the integer key.
struct TableModel {
  std::vector<std::string> columns;
  std::map<int64_t, Row> rows;
  bool operator==(const TableModel&) const = default;
};
using DatabaseModel = std::map<std::string, TableModel>;  // By table name.

using Parameter = std::variant<std::monostate, int64_t, std::u16string>;

struct WorkStep {
  enum class Kind : uint8_t { kStatement, kCommit, kRollback };
  Kind kind = Kind::kStatement;
  std::string sql;
  std::vector<Parameter> parameters;
  bool schema_change = false;  // Commits by itself when it succeeds.
};

// The steps, and the state after each acknowledged commit: commits[k] is the database after
// k commits succeeded (commits[0] the empty database).
struct WorkPlan {
  std::vector<WorkStep> steps;
  std::vector<DatabaseModel> commits;
};

// The plan for a seed. `transactions` bounds its length (at least the schema changes run).
WorkPlan MakeWorkPlan(uint32_t seed, int transactions);

// How far a run got before a step failed.
struct RunOutcome {
  size_t acknowledged = 0;        // Commits that succeeded.
  bool commit_in_doubt = false;   // A commit or schema change was running when it stopped.
  size_t failed_step = SIZE_MAX;  // SIZE_MAX: every step succeeded.
  int32_t code = 0;
};

// Runs the plan on an open connection and stops at the first step that fails (after trying
// to roll back). Each acknowledged commit is reported to on_commit as it happens.
RunOutcome RunWorkPlan(ZMConnection* connection, const WorkPlan& plan,
                       const std::function<void(size_t acknowledged)>& on_commit = nullptr);

// Opens a connection from connection-string text; null with the SQLCODE in code when it fails.
ZMConnection* OpenConnection(const std::u16string& text, int32_t& code);

// Reads every user table of the connection's database through the exports. False (with a
// description in error) when a read fails.
bool ReadDatabase(ZMConnection* connection, DatabaseModel& out, std::string& error);

// The states a database may hold after a run that stopped as outcome says: the last
// acknowledged commit, or the one in doubt.
std::vector<const DatabaseModel*> AllowedStates(const WorkPlan& plan, const RunOutcome& outcome);

// A short description of the difference, for a failure message.
std::string Describe(const DatabaseModel& model);

std::u16string Utf16(const std::string& text);

}  // namespace zm_test
