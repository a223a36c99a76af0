/*
 * Generates a random but repeatable database workload, runs it through the exported functions and
 * reads the result back for comparison. Planner writes each step and applies the same change to an
 * in-memory model, which it snapshots at every commit. RunWorkPlan executes the steps and counts
 * the commits that succeeded, and that count is the index of the matching snapshot. ReadDatabase
 * rebuilds a model from the live tables as text, so it compares directly with a snapshot.
 * AllowedStates picks the snapshots that a stopped run may have left behind.
 */
#include "tests/zmprov/api/sweep/sweep_workload.h"

#include <algorithm>
#include <random>
#include <sstream>

namespace zm_test {
namespace {

// Long values: one set in a single bind, one appended in pieces; both span several pages.
constexpr size_t kLongBody = 9000;
constexpr size_t kVeryLongBody = 21000;
// Bodies of 9000 to 9499 characters stay below this limit and go in one bind; those of 21000 to
// 21499 exceed it and go in pieces.
constexpr size_t kAppendFrom = 16000;  // Longer texts are bound piecewise.
constexpr size_t kAppendPiece = 4999;
// Names have at most 33 characters and numbers at most 14 with the sign, so they fit with their
// terminator.
constexpr int32_t kShortText = 64;
// Smaller than a long body, so reading one back takes several calls: 9000 characters need six full
// pieces.
constexpr int32_t kReadPiece = 1500;
constexpr int32_t kNameBuffer = 130;
constexpr int64_t kNumberRange = 1000000000000;
// Keeps values inside a 32-bit integer, whose limit is 2147483647.
constexpr int64_t kIntegerRange = 2000000000;

// The order must match CREATE TABLE and the INSERT list, since cells are addressed by position: 1
// is name, 2 is n, 3 is body, and 4 is extra once it has been added.
const std::vector<std::string> kItemColumns = {"id", "name", "n", "body"};
const std::vector<std::string> kNoteColumns = {"id", "t"};

std::u16string Decimal(int64_t value) { return Utf16(std::to_string(value)); }

// Meant for names and digits: a character outside ASCII turns into a question mark.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Builds the steps and the model side by side.
class Planner {
 public:
  // commits[0] is the empty database, so after k commits the matching state is commits[k], and
  // Rollback has a snapshot to return to from the start.
  explicit Planner(uint32_t seed) : random_(seed) { plan_.commits.emplace_back(); }

  WorkPlan Make(int transactions) {
    Schema(
        "CREATE TABLE item (id integer PRIMARY KEY, name varchar(40), n bigint, "
        "body long varchar)",
        [](DatabaseModel& m) { m["item"].columns = kItemColumns; });
    Schema("CREATE INDEX item_name ON item (name)", [](DatabaseModel&) {});
    for (int t = 0; t < transactions; ++t) {
      // With 40 transactions, note is created before transaction 10, item gains a column before
      // 20, and note is dropped before 30. Each change therefore meets tables that already hold
      // data from earlier work.
      if (t == transactions / 4) {
        Schema("CREATE TABLE note (id integer PRIMARY KEY, t varchar(20))",
               [](DatabaseModel& m) { m["note"].columns = kNoteColumns; });
      }
      if (t == transactions / 2) {
        Schema("ALTER TABLE item ADD extra integer", [](DatabaseModel& m) {
          TableModel& item = m["item"];
          item.columns.push_back("extra");
          // Rows stored before the ALTER read back as NULL in the new column.
          for (auto& [id, row] : item.rows) row.emplace_back();
        });
      }
      if (t == transactions * 3 / 4) {
        Schema("DROP TABLE note", [](DatabaseModel& m) { m.erase("note"); });
        Schema("CREATE INDEX item_n ON item (n)", [](DatabaseModel&) {});
      }
      Transaction();
    }
    // The plan is moved out, so a Planner makes one plan.
    return std::move(plan_);
  }

 private:
  // Returns 0 to n - 1; n must be positive, since the remainder by zero is undefined.
  int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  // A length from base up to base + spread - 1.
  size_t Length(size_t base, int spread) { return base + static_cast<size_t>(Pick(spread)); }

  std::u16string Text(size_t length, int64_t id) {
    // The id in front ties a value to its row, so a value that ends up in the wrong row shows. The
    // resize cuts a prefix that is longer than the text: id 12345 at length 4 gives "1234".
    std::u16string out = Decimal(id) + u":";
    while (out.size() < length) out.push_back(static_cast<char16_t>(u'a' + Pick(26)));
    out.resize(length);
    return out;
  }

  // NULL, short, long or very long.
  Parameter Body(int64_t id, Cell& cell) {
    // The cell for the model and the returned parameter carry the same value, so what is bound and
    // what is expected cannot drift apart.
    switch (Pick(4)) {
      case 0:
        cell.reset();
        return std::monostate{};
      case 1:
        cell = Text(Length(8, 40), id);
        break;
      case 2:
        cell = Text(Length(kLongBody, 500), id);
        break;
      default:
        cell = Text(Length(kVeryLongBody, 500), id);
        break;
    }
    return *cell;
  }

  // A bigint, or with a smaller range an integer; NULL now and then.
  Parameter Number(Cell& cell, int64_t range = kNumberRange) {
    if (Pick(5) == 0) {
      cell.reset();
      return std::monostate{};
    }
    const int64_t value =
        static_cast<int64_t>(random_() % static_cast<uint64_t>(2 * range)) - range;
    cell = Decimal(value);
    return value;
  }

  void Statement(std::string sql, std::vector<Parameter> parameters) {
    WorkStep step;
    step.sql = std::move(sql);
    step.parameters = std::move(parameters);
    plan_.steps.push_back(std::move(step));
  }

  void Commit() {
    plan_.steps.push_back({WorkStep::Kind::kCommit, "", {}, false});
    // Stores a full copy of the model, one for each commit step, which keeps the vector in line
    // with the count of acknowledged commits.
    plan_.commits.push_back(working_);
  }

  void Rollback() {
    plan_.steps.push_back({WorkStep::Kind::kRollback, "", {}, false});
    // Drops the model's changes since the last commit. next_id_ is not wound back, so ids used by
    // rolled-back inserts leave gaps and are not used again.
    working_ = plan_.commits.back();
  }

  template <typename Change>
  void Schema(const std::string& sql, Change change) {
    // The statement commits by itself, and the explicit commit after it is the one that gets
    // acknowledged; together they add one snapshot. It is called between transactions, when the
    // model equals the last snapshot, so no row changes are committed along with it.
    plan_.steps.push_back({WorkStep::Kind::kStatement, sql, {}, true});
    change(working_);
    Commit();
  }

  void Insert() {
    TableModel& item = working_["item"];
    const int64_t id = next_id_++;
    // Sized by the table's current columns, so rows inserted after the ALTER have a fifth cell.
    Row row(item.columns.size());
    row[0] = Decimal(id);
    std::vector<Parameter> parameters{id};
    row[1] = Text(Length(4, 30), id);
    parameters.emplace_back(*row[1]);
    parameters.push_back(Number(row[2]));
    parameters.push_back(Body(id, row[3]));
    std::string sql = "INSERT INTO item (id, name, n, body";
    std::string values = "?, ?, ?, ?";
    // True once the ALTER has run; parameter, column and placeholder must be added together to
    // stay in step.
    if (item.columns.size() > kItemColumns.size()) {
      parameters.push_back(Number(row[4], kIntegerRange));
      sql += ", extra";
      values += ", ?";
    }
    Statement(sql + ") VALUES (" + values + ")", std::move(parameters));
    item.rows[id] = std::move(row);
  }

  // Needs at least one row, because Pick(0) would divide by zero. Transaction ensures this by
  // inserting when the table is empty.
  int64_t AnyItem() {
    const auto& rows = working_["item"].rows;
    auto it = rows.begin();
    std::advance(it, Pick(static_cast<int>(rows.size())));
    return it->first;
  }

  void Update() {
    const int64_t id = AnyItem();
    Row& row = working_["item"].rows[id];
    // One half changes short columns and leaves the body alone, the other replaces just the body,
    // so long values are both carried over and rewritten.
    if (Pick(2) == 0) {
      row[1] = Text(Length(4, 30), id);
      Parameter n = Number(row[2]);
      Statement("UPDATE item SET name = ?, n = ? WHERE id = ?", {*row[1], n, id});
    } else {
      Parameter body = Body(id, row[3]);
      Statement("UPDATE item SET body = ? WHERE id = ?", {body, id});
    }
  }

  void Delete() {
    auto& rows = working_["item"].rows;
    const int64_t id = AnyItem();
    if (Pick(4) == 0) {
      const int64_t last = id + 3;
      Statement("DELETE FROM item WHERE id BETWEEN ? AND ?", {id, last});
      // The range includes both ends, as BETWEEN does: for id 10 it removes whichever of 10, 11,
      // 12 and 13 exist.
      rows.erase(rows.lower_bound(id), rows.upper_bound(last));
    } else {
      Statement("DELETE FROM item WHERE id = ?", {id});
      rows.erase(id);
    }
  }

  void Note() {
    TableModel& note = working_["note"];
    // Ids come from the counter that item uses too, so both tables have gaps in their keys.
    const int64_t id = next_id_++;
    Row row{Decimal(id), Text(Length(3, 15), id)};
    Statement("INSERT INTO note (id, t) VALUES (?, ?)", {id, *row[1]});
    note.rows[id] = std::move(row);
  }

  void Transaction() {
    const int operations = 1 + Pick(4);
    for (int i = 0; i < operations; ++i) {
      const int choice = Pick(10);
      // Worked out again for each operation, since a delete earlier in the same transaction may
      // have emptied the table.
      const bool empty = working_["item"].rows.empty();
      // Of ten choices, 0 to 4 insert, 5 to 7 update, 8 deletes, and 9 writes a note, or deletes
      // while there is no note table.
      if (choice < 5 || empty) {
        Insert();
      } else if (choice < 8) {
        Update();
      } else if (choice < 9 || working_.count("note") == 0) {
        Delete();
      } else {
        Note();
      }
    }
    if (Pick(4) == 0) {
      Rollback();
    } else {
      Commit();
    }
  }

  std::mt19937 random_;
  WorkPlan plan_;
  DatabaseModel working_;
  int64_t next_id_ = 1;
};

// Parameter positions count from 0. Returns false at the first call that does not report 1.
bool Bind(ZMPrepStmt* statement, int32_t index, const Parameter& parameter) {
  if (std::holds_alternative<std::monostate>(parameter)) {
    return ZMNativePrepStmtSetParameterNull(statement, index) == 1;
  }
  if (const int64_t* value = std::get_if<int64_t>(&parameter)) {
    return ZMNativePrepStmtSetParameterInt64(statement, index, *value) == 1;
  }
  const std::u16string& text = std::get<std::u16string>(parameter);
  if (text.size() < kAppendFrom) {
    return ZMNativePrepStmtSetParameterString(statement, index, text.c_str()) == 1;
  }
  // A text of 21300 characters goes in as four pieces of 4999 and a last one of 1304; the appended
  // pieces together form the value.
  for (size_t at = 0; at < text.size(); at += kAppendPiece) {
    const std::u16string piece = text.substr(at, kAppendPiece);
    if (ZMNativePrepStmtAppendParameterStringChunk(statement, index, piece.c_str()) != 1) {
      return false;
    }
  }
  return true;
}

// A warning (a change that met no row) still counts as done.
bool Succeeded(int32_t result, ZMConnection* connection) {
  return result == 1 || ZMNativeConnGetErrorCode(connection) >= 0;
}

// Closing the statement resets the connection's status, so the failure's code goes to `code`.
bool RunStatement(ZMConnection* connection, const WorkStep& step, int32_t& code) {
  ZMPrepStmt* statement = nullptr;
  const std::u16string sql = Utf16(step.sql);
  if (ZMNativePrepStmtPrepare(connection, sql.c_str(), &statement) != 1 || statement == nullptr) {
    code = ZMNativeConnGetErrorCode(connection);
    return false;
  }
  bool ok = true;
  // Stops binding at the first failure, and the execute below is then skipped, so a statement with
  // missing parameters never runs.
  for (size_t i = 0; ok && i < step.parameters.size(); ++i) {
    ok = Bind(statement, static_cast<int32_t>(i), step.parameters[i]);
  }
  ok = ok && Succeeded(ZMNativePrepStmtExecuteStatement(statement), connection);
  code = ZMNativeConnGetErrorCode(connection);
  ZMNativePrepStmtClose(statement);
  // A negative code counts as failure even when the execute call returned 1.
  return ok && code >= 0;
}

bool RunStep(ZMConnection* connection, const WorkStep& step, int32_t& code) {
  bool ok = false;
  switch (step.kind) {
    case WorkStep::Kind::kCommit:
      ok = ZMNativeConnCommit(connection) == 1;
      break;
    case WorkStep::Kind::kRollback:
      ok = ZMNativeConnRollback(connection) == 1;
      break;
    case WorkStep::Kind::kStatement:
      // Returns directly because RunStatement has already saved its code; reading the connection's
      // status again would give the one left by closing the statement.
      return RunStatement(connection, step, code);
  }
  code = ZMNativeConnGetErrorCode(connection);
  return ok;
}

bool ReadCell(ZMResultSet* rows, int32_t index, int16_t type, Cell& cell) {
  uint8_t is_null = 0;
  if (ZMNativeResultSetIsNull(rows, index, &is_null) != 1) return false;
  if (is_null != 0) {
    cell.reset();
    return true;
  }
  std::u16string text;
  if (type == ZM_SQLTYPE_LONG_VARCHAR) {
    char16_t piece[kReadPiece];
    int64_t offset = 0;
    for (;;) {
      uint64_t read = 0;
      if (ZMNativeResultSetGetChars(rows, index, offset, piece, 0, kReadPiece, &read) != 1) {
        return false;
      }
      if (read == 0) break;
      text.append(piece, static_cast<size_t>(read));
      // The first call starts at offset 0 and later ones continue where the last one stopped. A
      // call that reads nothing marks the end of the value.
      offset = ZM_OFFSET_CONTINUE;
    }
  } else {
    char16_t buffer[kShortText] = {};
    if (ZMNativeResultSetGetString(rows, index, buffer, kShortText) != 1) return false;
    // The other types, numbers among them, are fetched as text, which is the form the model
    // stores.
    text = buffer;
  }
  cell = std::move(text);
  return true;
}

std::string Failure(ZMConnection* connection, const std::string& what) {
  return what + ": " + std::to_string(ZMNativeConnGetErrorCode(connection));
}

// Column names are appended, so `table` must come in empty.
bool ReadTable(ZMConnection* connection, const std::string& name, TableModel& table,
               std::string& error) {
  ZMPrepStmt* statement = nullptr;
  const std::u16string sql = Utf16("SELECT * FROM " + name + " ORDER BY id");
  if (ZMNativePrepStmtPrepare(connection, sql.c_str(), &statement) != 1) {
    error = Failure(connection, "prepare " + name);
    return false;
  }
  ZMResultSet* rows = nullptr;
  // Once `ok` is false the calls after it are skipped, so a null result set or schema is never
  // passed on, and the cleanup at the end still runs.
  bool ok = ZMNativePrepStmtExecuteQuery(statement, &rows) == 1 && rows != nullptr;
  ZMResultSetSchema* schema = nullptr;
  int16_t count = 0;
  ok = ok && ZMNativeResultSetGetSchema(rows, &schema) == 1 &&
       ZMNativeResultSetSchemaGetColumnCount(schema, &count) == 1;
  std::vector<int16_t> types(static_cast<size_t>(count));
  for (int32_t c = 0; ok && c < count; ++c) {
    char16_t column[kNameBuffer] = {};
    ok =
        ZMNativeResultSetSchemaGetColumnName(schema, c, column, kNameBuffer, ZM_NAME_COLUMN) == 1 &&
        ZMNativeResultSetSchemaGetColumnType(schema, c, &types[static_cast<size_t>(c)]) == 1;
    table.columns.push_back(Narrow(column));
  }
  while (ok) {
    uint8_t found = 0;
    if (ZMNativeResultSetNext(rows, &found) != 1 || found == 0) {
      // A failed call and the end of the rows both arrive here; the connection's code tells them
      // apart, negative meaning failure.
      ok = ZMNativeConnGetErrorCode(connection) >= 0;
      break;
    }
    Row row(static_cast<size_t>(count));
    for (int32_t c = 0; ok && c < count; ++c) {
      ok = ReadCell(rows, c, types[static_cast<size_t>(c)], row[static_cast<size_t>(c)]);
    }
    if (!ok) break;
    // The key is needed for the map below, and a NULL one could not be converted to a number.
    if (row.empty() || !row[0]) {
      error = "a row of " + name + " without a key";
      ok = false;
      break;
    }
    table.rows[std::stoll(Narrow(*row[0]))] = std::move(row);
  }
  // The message is built before the closes below, because closing the statement resets the code it
  // reports.
  if (!ok && error.empty()) error = Failure(connection, "read " + name);
  if (rows != nullptr) ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(statement);
  return ok;
}

}  // namespace

// Widens byte by byte, which is a correct conversion for ASCII text only.
std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The same arguments give the same plan: mt19937 has a sequence fixed by the standard, and the
// draws use plain remainders instead of library distributions.
WorkPlan MakeWorkPlan(uint32_t seed, int transactions) { return Planner(seed).Make(transactions); }

RunOutcome RunWorkPlan(ZMConnection* connection, const WorkPlan& plan,
                       const std::function<void(size_t acknowledged)>& on_commit) {
  RunOutcome outcome;
  bool schema_changed = false;  // Since the last acknowledged commit.
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    const WorkStep& step = plan.steps[i];
    if (!RunStep(connection, step, outcome.code)) {
      outcome.failed_step = i;
      // If a CREATE INDEX succeeds after 3 acknowledged commits and its explicit commit then
      // fails, the database may already hold commits[4], since the statement committed by itself.
      // A failed insert with no schema change pending leaves no such doubt.
      outcome.commit_in_doubt =
          schema_changed || step.schema_change || step.kind == WorkStep::Kind::kCommit;
      ZMNativeConnRollback(connection);
      return outcome;
    }
    if (step.schema_change) schema_changed = true;
    if (step.kind == WorkStep::Kind::kCommit) {
      // Counted before the callback, so the first report is 1.
      ++outcome.acknowledged;
      schema_changed = false;
      if (on_commit) on_commit(outcome.acknowledged);
    }
  }
  return outcome;
}

// The caller owns the returned connection and must close it; the parsed connection string is
// released here whether or not the open succeeded.
ZMConnection* OpenConnection(const std::u16string& text, int32_t& code) {
  int32_t status = -1;
  ZMConnString* list = ZMNativeConnStringCreate(text.c_str(), &status);
  char16_t error[ZM_ERROR_TEXT_CHARS] = {};
  ZMConnection* connection = ZMNativeConnOpen(list, &code, error);
  ZMNativeConnStringDestroy(list);
  return connection;
}

bool ReadDatabase(ZMConnection* connection, DatabaseModel& out, std::string& error) {
  out.clear();
  ZMDatabaseSchema* schema = nullptr;
  if (ZMNativeConnGetSchema(connection, &schema) != 1 || schema == nullptr) {
    error = Failure(connection, "schema");
    return false;
  }
  uint32_t count = 0;
  bool ok = ZMNativeDatabaseSchemaGetTableCount(schema, &count) == 1;
  std::vector<std::string> names;
  // Table positions start at 1, unlike the column indexes in ReadTable, which start at 0.
  for (uint32_t position = 1; ok && position <= count; ++position) {
    char16_t name[kNameBuffer] = {};
    ok = ZMNativeDatabaseSchemaGetTableName(schema, position, name, kNameBuffer) == 1;
    names.push_back(Narrow(name));
  }
  ZMNativeDatabaseSchemaClose(schema);
  if (!ok) {
    error = Failure(connection, "table names");
    return false;
  }
  for (const std::string& name : names) {
    // Indexing creates the entry, so a table without rows still appears in the result, as it does
    // in the model.
    if (!ReadTable(connection, name, out[name], error)) return false;
  }
  return true;
}

std::vector<const DatabaseModel*> AllowedStates(const WorkPlan& plan, const RunOutcome& outcome) {
  // The pointers lead into plan.commits, so the plan must outlive them unchanged. An acknowledged
  // count beyond the plan makes at() throw.
  std::vector<const DatabaseModel*> allowed{&plan.commits.at(outcome.acknowledged)};
  // After the plan's last commit there is no next state to allow.
  if (outcome.commit_in_doubt && outcome.acknowledged + 1 < plan.commits.size()) {
    allowed.push_back(&plan.commits[outcome.acknowledged + 1]);
  }
  return allowed;
}

std::string Describe(const DatabaseModel& model) {
  std::ostringstream out;
  for (const auto& [name, table] : model) {
    out << name << "(" << table.columns.size() << " columns): ";
    for (const auto& [id, row] : table.rows) {
      out << id;
      // Adds the body's length when the row has one: item 12 with 9040 characters prints as
      // "12/9040". Note rows have two cells and print the id alone.
      if (row.size() > 3 && row[3]) out << "/" << row[3]->size();
      out << " ";
    }
    out << "\n";
  }
  return out.str();
}

}  // namespace zm_test
