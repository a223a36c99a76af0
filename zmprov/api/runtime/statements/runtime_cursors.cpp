// Cursors of prepared statements: opening, fetching, closing, reading and changing the current
// row, and the information queries.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/statements/host_values.h"
#include "zmprov/api/runtime/statements/runtime_statement.h"
#include "zmprov/api/runtime/statements/runtime_statements.h"
#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

// Runs body under the engine lock with a current connection, for the statement under the
// handle or, when the handle is an open table's, for the table. Statements and open tables
// draw their handles from one pool, so a handle that names a statement names no table and
// the statements, far the more frequent, are searched first.
template <typename OnTable, typename OnStatement>
void WithHandle(SQLCA& sqlca, uint16_t handle, OnTable on_table, OnStatement on_statement) {
  // The guard is held until the chosen lambda returns, so the entry or table it receives is looked
  // up and used under one lock. Everything the lambdas call here can rely on that lock and on a
  // current connection.
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return;
  PreparedStatementEntry* found = IndexedEntry(handle);
  if (found == nullptr) {
    // Reached only when no statement has the handle. If no open table has it either, control falls
    // through to the same error as a handle owned by another connection, so a caller cannot tell
    // the two apart.
    if (RuntimeTableHandle* table = OpenTableByHandle(handle)) {
      on_table(*table);
      return;
    }
  }
  // A handle of another connection is not this caller's to use.
  if (found == nullptr || found->connection != CurrentSlot()) {
    SetError(SqlCode::kUnknownStatementHandle);
    return;
  }
  on_statement(*found);
}

// Names are looked up among statement cursors only; there is no fallback to open tables as in
// WithHandle. CursorByNameOrRaise raises the error itself, so a null entry needs no further report
// and the body is simply skipped.
template <typename OnStatement>
void WithCursorName(SQLCA& sqlca, const char* name, OnStatement on_statement) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return;
  if (PreparedStatementEntry* entry = CursorByNameOrRaise(name)) on_statement(*entry);
}

// The registry hands ownership back through the unique_ptr, which destroys the entry when this
// function returns. References to the entry or to its RuntimeStatement are dangling afterwards, so
// a caller must not touch them again.
void DropEntry(PreparedStatementEntry& entry) {
  std::unique_ptr<PreparedStatementEntry> doomed =
      EngineStatementRegistry().UnlinkPreparedStatement(&entry);
}

// Columns count from 1: with three result columns 1 to 3 pass, while 0 and 4 raise the column
// error carrying the rejected number.
bool ColumnInRange(CompiledStatement& statement, uint32_t column) {
  if (column >= 1 && column <= statement.ResultColumnCount()) return true;
  SetErrorInt(SqlCode::kColumnNotFound, column);
  return false;
}

// A null data pointer is accepted for the two text types alone, because AnswerText can still
// report the length needed without writing. For the other types PutValue copies into data
// unconditionally, so a null pointer has to be stopped here.
bool RequireHostType(const SqlVariable& variable, std::initializer_list<HostType> types) {
  const HostType type = HostTypeOf(variable.type);
  if (variable.data != nullptr || type == HostType::kText || type == HostType::kWideText) {
    if (std::find(types.begin(), types.end(), type) != types.end()) return true;
  }
  SetError(SqlCode::kBadArgument);
  return false;
}

// T decides how many bytes are written, hence the casts at the calls. RequireHostType must have
// passed first: it proves that data is not null and that the variable has the matching type.
template <typename T>
void PutValue(SqlVariable& variable, T value) {
  std::memcpy(variable.data, &value, sizeof(T));
}

// A text answer: written into the variable's room (460: bytes, 700: UTF-16 units), cut and
// terminated; the variable's length becomes what the whole text needs with its terminator.
void AnswerText(SqlVariable& variable, std::string_view text) {
  if (HostTypeOf(variable.type) == HostType::kText) {
    if (variable.data != nullptr && variable.length > 0) {
      // One byte is kept for the terminator. For a text of 6 bytes and a length of 4, n is 3:
      // three characters and the terminator are written, and the length then becomes 7. The length
      // must be read here, before it is overwritten below.
      const size_t n = std::min<size_t>(text.size(), variable.length - 1u);
      std::memcpy(variable.data, text.data(), n);
      static_cast<char*>(variable.data)[n] = '\0';
    }
    variable.length = static_cast<uint16_t>(std::min<size_t>(text.size() + 1, UINT16_MAX));
    return;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<uint32_t>(text.size());
  if (variable.data != nullptr && variable.length > 0) {
    DbToWideChars(static_cast<char16_t*>(variable.data), variable.length, bytes, length, true,
                  nullptr);
  }
  // Counted over the whole text and not over what was written, so a caller whose room was too
  // small can learn the size from the first call and repeat it. The count is in UTF-16 units,
  // which may differ from the number of database bytes.
  const size_t needed = DbToWideCharLength(bytes, length) + 1;
  variable.length = static_cast<uint16_t>(std::min<size_t>(needed, UINT16_MAX));
}

// A qualifier "t" and a name "c" give "t.c"; without a qualifier the name stands alone, with no
// leading dot.
std::string Joined(const ColumnNames& names) {
  return names.qualifier.empty() ? names.name : names.qualifier + "." + names.name;
}

// Raises what a describe answered (100 for no descriptor, -143 out of range).
void RaiseDescribeCode(const ColumnNames& names, uint32_t column) {
  // This code is raised with the column number as its argument; another nonzero code is raised
  // bare, and zero raises nothing.
  if (names.sqlcode == static_cast<int32_t>(SqlCode::kColumnNotFound)) {
    SetErrorInt(SqlCode::kColumnNotFound, column);
  } else if (names.sqlcode != 0) {
    SetError(ToSqlCode(names.sqlcode));
  }
}

// Positions the cursor and, when there is an output descriptor, converts the row's columns into
// it. With ok given, conversion failures are turned into a false result and leave no pending
// error; without it they stay in the error state. Failures of the cursor check or of the move stay
// pending in both cases.
void FetchCursor(RuntimeStatement& statement, int32_t direction, int32_t offset, SQLDA* output,
                 bool* ok) {
  // Set to false first, so each early return below reports that no row was delivered. That
  // includes the two moves outside the rows and a move made without an output descriptor.
  if (ok != nullptr) *ok = false;
  if (!StatementCursorOrRaise(statement)) return;
  CompiledStatement& query = statement.Compiled();
  if (direction == kFetchBeforeFirst) {
    query.MoveBeforeFirst();
    return;
  }
  if (direction == kFetchAfterLast) {
    query.MoveAfterLast();
    return;
  }
  // A direction that is not one of the three named constants is taken as relative, with the offset
  // as the step.
  const FetchMode mode = direction == kFetchAbsolute ? FetchMode::kAbsolute : FetchMode::kRelative;
  // When the move finds no row the host variables keep their former contents. A null output only
  // positions the cursor.
  if (!query.Move(mode, offset) || output == nullptr || ErrorPending()) return;
  // Errors from here on are reported through ok and then dropped, so the callback must not hear of
  // them. Every path after this line has to reach EnableErrorCallback below; an added early return
  // would leave the callback off.
  if (ok != nullptr) DisableErrorCallback();
  // Variable i receives column i + 1, since columns count from 1. The loop stops at the first
  // error: variables before it are already filled, later ones are untouched, and the cursor stays
  // on the row it moved to.
  for (size_t i = 0; i < output->InUse() && !ErrorPending(); ++i) {
    FetchColumnIntoVar(query.CurrentColumn(static_cast<uint32_t>(i + 1)), (*output)[i]);
  }
  if (ok != nullptr) {
    *ok = !ErrorPending();
    // Must follow the reading of ErrorPending into ok, which would otherwise be true after a
    // failed conversion, and must come before the callback is enabled again.
    DiscardPendingError();
    EnableErrorCallback();
  }
}

// Closes the cursor and, for a one-shot statement, drops the whole prepared statement with it. A
// cursor that is not open is refused first, so closing twice raises an error instead of dropping
// an entry.
void CloseCursor(PreparedStatementEntry& entry) {
  RuntimeStatement& statement = RuntimeOf(entry);
  if (!StatementCursorOrRaise(statement)) return;
  // A begun update that was never written ends with the cursor (CloseCursor ends it), so that
  // later binds are not taken for columns of a row that is gone.
  statement.Compiled().CloseCursor();
  // The drop destroys the object that statement refers to, so the function has to return at once;
  // clearing insert_pending is only for a statement that lives on.
  if (statement.one_shot) {
    DropEntry(entry);
    return;
  }
  statement.insert_pending = false;
}

// Each item first checks the output's host type and only then asks the statement, so a mismatched
// variable is refused before any work is done. Only the row count needs an open cursor here; the
// other items are answered from the statement in whatever state it is.
void GetCursorInfo(RuntimeStatement& statement, CursorInfo item, const SqlVariable* input,
                   SqlVariable& output) {
  CompiledStatement& compiled = statement.Compiled();
  switch (item) {
    case CursorInfo::kRowCount: {
      if (!RequireHostType(output, {HostType::kUInt32})) return;
      uint32_t limit = 0;
      // The input is optional: if it is missing, of another type or without data, the limit stays
      // 0 and no error is raised.
      if (input != nullptr && HostTypeOf(input->type) == HostType::kUInt32 &&
          input->data != nullptr) {
        std::memcpy(&limit, input->data, sizeof(limit));
      }
      if (!StatementCursorOrRaise(statement)) return;
      return PutValue(output, compiled.CountRows(limit));
    }
    case CursorInfo::kState:
      if (!RequireHostType(output, {HostType::kInt16})) return;
      return PutValue(output, static_cast<int16_t>(compiled.State()));
    case CursorInfo::kHasResultSet:
      if (!RequireHostType(output, {HostType::kBit})) return;
      return PutValue(output, static_cast<uint8_t>(compiled.IsQuery() ? 1 : 0));
    case CursorInfo::kPlan:
      if (!RequireHostType(output, {HostType::kText, HostType::kWideText})) return;
      return AnswerText(output, compiled.PlanText());
    case CursorInfo::kParameterIndex: {
      if (!RequireHostType(output, {HostType::kInt16})) return;
      if (input == nullptr || input->data == nullptr) {
        SetError(SqlCode::kBadArgument);
        return;
      }
      std::string name;
      // The name arrives either as wide text, narrowed to the database character set, or as plain
      // characters. Both are read up to their terminator, as the input's length is not consulted.
      if (HostTypeOf(input->type) == HostType::kWideText) {
        NarrowCopy<NarrowTarget::kDatabase> narrow(static_cast<const char16_t*>(input->data));
        name.assign(narrow.View());
      } else {
        name.assign(static_cast<const char*>(input->data));
      }
      return PutValue(output, static_cast<int16_t>(compiled.ParameterIndexByName(name)));
    }
  }
  // Each case above returns, so this is reached only for an item value outside those listed.
  SetError(SqlCode::kBadArgument);
}

void GetColumnInfo(CompiledStatement& statement, uint32_t column, ColumnInfo item,
                   SqlVariable& variable) {
  // Handled apart from the other items because its answer is a bit and not a text, so it demands a
  // different host type.
  if (item == ColumnInfo::kAliased) {
    if (!RequireHostType(variable, {HostType::kBit})) return;
    if (!ColumnInRange(statement, column)) return;
    const bool aliased = statement.DescribeColumnKind(column) == ColumnKind::kAliased;
    return PutValue(variable, static_cast<uint8_t>(aliased ? 1 : 0));
  }
  if (!RequireHostType(variable, {HostType::kText, HostType::kWideText})) return;
  // The type was checked first, so a call with both a wrong type and a wrong column raises the
  // bad-argument error and not the column error.
  if (!ColumnInRange(statement, column)) return;
  ColumnNames names;
  std::string text;
  switch (item) {
    case ColumnInfo::kNameWithTable:
      names = statement.DescribeColumnName(column);
      text = Joined(names);
      break;
    case ColumnInfo::kLabel:
      names = statement.DescribeColumnLabel(column);
      text = names.name;
      break;
    case ColumnInfo::kBaseTable:
      names = statement.DescribeBaseColumn(column);
      text = names.qualifier;
      break;
    case ColumnInfo::kBaseColumn:
      names = statement.DescribeBaseColumn(column);
      text = names.name;
      break;
    case ColumnInfo::kBaseTableAndColumn:
      names = statement.DescribeBaseColumn(column);
      text = names.qualifier.empty() && names.name.empty() ? std::string() : Joined(names);
      break;
    case ColumnInfo::kCorrelatedName:
      names = statement.DescribeColumnQualified(column);
      text = Joined(names);
      break;
    // Already answered before the switch, so control does not come here with this item.
    case ColumnInfo::kAliased:
      return;
  }
  // The text is written before the describe code is raised, so the variable holds its answer,
  // possibly an empty string, and its needed length even when the call ends with an error or a
  // warning.
  AnswerText(variable, text);
  RaiseDescribeCode(names, column);
}

void GetColumnValue(RuntimeStatement& statement, uint32_t column, SqlVariable& variable) {
  const StatementValue value = statement.Compiled().ReadColumn(column);
  // Checked before the conversion so that a failed read leaves the variable and its indicator as
  // they were.
  if (ErrorPending()) return;
  FetchColumnIntoVar(value, variable);
}

// Sets one column of the update in progress and returns false on failure, with the caller deciding
// whether the update is cancelled. A default is tested before NULL, so a variable of the default
// type gives the default whatever its indicator says.
bool SetUpdateColumnFromVar(CompiledStatement& statement, uint32_t column,
                            const SqlVariable& variable) {
  if (HostTypeOf(variable.type) == HostType::kDefault) {
    return statement.SetUpdateColumn(column, false, nullptr, true);
  }
  if (variable.IsNull()) return statement.SetUpdateColumn(column, true, nullptr, false);
  const HostType type = HostTypeOf(variable.type);
  // Long values may exceed the 65535 bytes MakeHostValue can hold, so they are written straight
  // into the storage the statement passes to the callback. The callback holds variable by
  // reference and is valid only during this call.
  if (type == HostType::kLongText || type == HostType::kLongBinary) {
    if (variable.data == nullptr) {
      SetError(SqlCode::kBadArgument);
      return false;
    }
    return statement.StoreUpdateColumn(
        column, [&variable](ValueRef& value) { StoreHostValue(variable, value); });
  }
  std::optional<DataValue> value;
  MakeHostValue(variable, value);
  // MakeHostValue leaves value empty when it fails, so the test has to precede the dereference
  // below.
  if (ErrorPending()) return false;
  return statement.SetUpdateColumn(column, false, &*value, false);
}

// Wide text of at most this many units takes at most 65,535 bytes in any database character
// set (four bytes a unit at most), the limit of a text built as a value of its own.
constexpr uint32_t kDirectWideUnits = UINT16_MAX / 4;

// Whether a host value of the type goes straight into a parameter, converted as it would be
// from a value of its own type but without building one: numbers into any parameter, sized
// text into a varchar. Such a value could fail only for want of memory, so the errors a bind
// gives and their order stay.
bool StoresInPlace(HostType type, uint16_t length) {
  switch (type) {
    case HostType::kInt32:
    case HostType::kInt16:
    case HostType::kUInt8:
    case HostType::kInt64:
    case HostType::kUInt32:
    case HostType::kUInt16:
    case HostType::kUInt64:
    case HostType::kDouble:
    case HostType::kFloat:
    case HostType::kFixedText:
      return true;
    case HostType::kWideFixedText:
      // The limit works out at 16383 units, at most 65532 bytes at four bytes each; 16384 units
      // could need 65536. Longer text takes the route through MakeHostValue, which enforces the
      // 65535-byte limit.
      return length <= kDirectWideUnits;
    default:
      return false;
  }
}

// The two sized text forms are the ones whose direct store depends on the parameter's type;
// BindParameterFromVar uses this to tell them from the numbers.
bool IsTextForm(HostType type) {
  return type == HostType::kFixedText || type == HostType::kWideFixedText;
}

// Tries three routes in turn: a direct store for numbers and sized text, a direct store for long
// values, and otherwise an intermediate value that BindParameter converts to the parameter's type.
// Parameters count from 1. False means the parameter was not bound, and callers that bind several
// stop there.
bool BindParameterFromVar(CompiledStatement& statement, uint32_t n, const SqlVariable& variable) {
  if (variable.IsNull()) return statement.BindParameter(n, true, nullptr);
  const HostType type = HostTypeOf(variable.type);
  // An ignored variable counts as success and leaves the parameter with what it held before. NULL
  // is tested earlier, so an ignored variable whose indicator says NULL still binds NULL.
  if (type == HostType::kIgnored) return true;
  if (variable.data != nullptr && StoresInPlace(type, variable.length)) {
    ValueRef* parameter = statement.ParameterStorage(n);
    if (parameter == nullptr) return false;
    // Sized text for a parameter that is not a varchar, such as "12" for an integer, does not
    // return from this block. It goes on to MakeHostValue below, so that the text is converted by
    // BindParameter.
    if (!IsTextForm(type) || parameter->Type() == SqlType::kVarchar) {
      // A conversion that fails leaves the parameter's value and its NULL as they were.
      StoreHostValue(variable, *parameter);
      if (ErrorPending()) return false;
      // Reported only after a successful store. ParameterStorage merely gave access to the value,
      // and this call tells the statement that the parameter now has one.
      statement.ParameterStored(n);
      return true;
    }
  }
  // A long piece may exceed any intermediate value: it goes straight into the parameter.
  if (type == HostType::kLongText || type == HostType::kLongBinary) {
    if (variable.data == nullptr) {
      SetError(SqlCode::kBadArgument);
      return false;
    }
    ValueRef* value = statement.ParameterValue(n);
    if (value == nullptr) return false;
    StoreHostValue(variable, *value);
    return !ErrorPending();
  }
  std::optional<DataValue> value;
  MakeHostValue(variable, value);
  if (ErrorPending()) return false;
  return statement.BindParameter(n, false, &*value);
}

// The same column number has two meanings. While an update is in progress it names a column of the
// current row, otherwise a parameter of the statement, so the pending state must be looked at
// first. Failures are left in the error state; the returned bool is not needed.
void SetColumnThroughCursor(RuntimeStatement& statement, uint32_t column,
                            const SqlVariable& variable) {
  CompiledStatement& compiled = statement.Compiled();
  if (compiled.UpdatePending()) {
    if (!StatementCursorOrRaise(statement)) return;
    SetUpdateColumnFromVar(compiled, column, variable);
    return;
  }
  BindParameterFromVar(compiled, column, variable);
}

void UpdateThroughCursor(RuntimeStatement& statement, const SQLDA* descriptor) {
  CompiledStatement& compiled = statement.Compiled();
  if (!StatementCursorOrRaise(statement)) return;
  // An update begun earlier, for instance by RuntimeBeginUpdate followed by RuntimeSetColumn
  // calls, is continued, so the columns set so far are written together with those of the
  // descriptor. Otherwise one is begun here.
  if (!compiled.UpdatePending() && !compiled.BeginUpdate()) return;
  if (descriptor != nullptr) {
    for (size_t i = 0; i < descriptor->InUse(); ++i) {
      if (!SetUpdateColumnFromVar(compiled, static_cast<uint32_t>(i + 1), (*descriptor)[i])) {
        // One bad column cancels the entire pending update, including columns set by earlier
        // calls, so a partly filled row is not written.
        compiled.CancelUpdate();
        return;
      }
    }
  }
  compiled.ApplyUpdate();
}

void DeleteCurrentRow(RuntimeStatement& statement, const char* table) {
  if (!StatementCursorOrRaise(statement)) return;
  // No table name becomes an empty view, because building a string_view from a null pointer is
  // undefined.
  statement.Compiled().DeleteCurrentRow(table == nullptr ? std::string_view() : table);
}

// Inserts a row through a separate statement compiled from a text derived from the query, so the
// cursor's own statement and its parameters are not used for the insert. The descriptor's
// variables bind to the insert's parameters in order.
void InsertThroughCursor(RuntimeStatement& statement, const SQLDA* descriptor) {
  if (!StatementCursorOrRaise(statement)) return;
  // The text is built on the first insert and kept with the statement; later inserts reuse it,
  // though the text is compiled anew each time.
  if (statement.insert_text.empty() &&
      !statement.Compiled().BuildInsertText(statement.insert_text)) {
    return;
  }
  const StatementCompiler compiler = InstalledStatementCompiler();
  if (compiler == nullptr) {
    SetError(kUnsupportedHostForm);
    return;
  }
  statement.insert_pending = true;
  std::unique_ptr<CompiledStatement> insert = compiler(statement.insert_text, kPrepareOptionPlain);
  if (insert == nullptr || ErrorPending()) return;
  if (descriptor != nullptr) {
    for (size_t i = 0; i < descriptor->InUse(); ++i) {
      if (!BindParameterFromVar(*insert, static_cast<uint32_t>(i + 1), (*descriptor)[i])) return;
    }
  }
  insert->Execute();
  // Cleared only when control gets past Execute. The returns above leave the flag set, and
  // CloseCursor clears it for a statement that is kept.
  statement.insert_pending = false;
}

}  // namespace

// Accepts statement handles only; open tables are not searched. The query and open-cursor checks
// come before the binding, so a refused call changes no parameters, particularly not those of a
// cursor already open.
void RuntimeOpenCursor(SQLCA& sqlca, uint16_t handle, const SQLDA* input) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return;
  PreparedStatementEntry* entry = StatementByHandleOrRaise(handle);
  if (entry == nullptr) return;
  RuntimeStatement& statement = RuntimeOf(*entry);
  CompiledStatement& compiled = statement.Compiled();
  if (!compiled.IsQuery()) {
    SetError(SqlCode::kStatementNotExecutable);
    return;
  }
  if (compiled.CursorOpen()) {
    SetError(SqlCode::kCursorAlreadyOpen);
    return;
  }
  if (input != nullptr) {
    for (size_t i = 0; i < input->InUse(); ++i) {
      // A failed bind leaves the cursor closed, but the parameters bound before it keep their new
      // values.
      if (!BindParameterFromVar(compiled, static_cast<uint32_t>(i + 1), (*input)[i])) return;
    }
  }
  compiled.OpenCursor();
}

void RuntimeFetch(SQLCA& sqlca, uint16_t handle, int32_t direction, int32_t offset, SQLDA* output,
                  bool* ok) {
  WithHandle(
      sqlca, handle, [&](RuntimeTableHandle& table) { table.Fetch(direction, offset, output, ok); },
      [&](PreparedStatementEntry& entry) {
        FetchCursor(RuntimeOf(entry), direction, offset, output, ok);
      });
}

void RuntimeFetchByName(SQLCA& sqlca, const char* name, int32_t direction, int32_t offset,
                        SQLDA* output) {
  // Without an ok pointer, conversion errors remain pending for the caller and the error callback
  // stays enabled.
  WithCursorName(sqlca, name, [&](PreparedStatementEntry& entry) {
    FetchCursor(RuntimeOf(entry), direction, offset, output, nullptr);
  });
}

// Follows the same search as WithHandle but raises the unknown-cursor error instead of the
// unknown-handle one, which is why it does not use that helper. Handle 0 skips the statement
// search.
void RuntimeClose(SQLCA& sqlca, uint16_t handle) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return;
  // As in WithHandle: one pool of handles, the statements searched first.
  PreparedStatementEntry* entry =
      handle == 0 ? nullptr
                  : EngineStatementRegistry().FindPreparedStatement(static_cast<int16_t>(handle));
  if (entry == nullptr) {
    if (RuntimeTableHandle* table = OpenTableByHandle(handle)) {
      table->Close();
      return;
    }
  }
  if (entry == nullptr || entry->connection != sqlca.ConnectionSlot()) {
    SetError(SqlCode::kUnknownCursorName);
    return;
  }
  CloseCursor(*entry);
}

void RuntimeCloseCursorByName(SQLCA& sqlca, const char* name) {
  // For a one-shot statement the entry no longer exists when the lambda returns.
  WithCursorName(sqlca, name, [&](PreparedStatementEntry& entry) { CloseCursor(entry); });
}

uint32_t RuntimeColumnIndex(SQLCA& sqlca, uint16_t handle, std::string_view name) {
  // Stays 0 when the lock, connection or handle check fails, so 0 means no column was found for
  // whatever reason; the error state tells which.
  uint32_t index = 0;
  WithHandle(
      sqlca, handle, [&](RuntimeTableHandle& table) { index = table.ColumnIndex(name); },
      [&](PreparedStatementEntry& entry) {
        index = RuntimeOf(entry).Compiled().FindColumnByName(name);
        if (index == 0) {
          // The length is passed along because a string_view need not end in a terminator.
          SetErrorStrLen(SqlCode::kColumnNotFound, name.data(), static_cast<uint32_t>(name.size()));
        }
      });
  return index;
}

uint32_t RuntimeColumnIndexWide(SQLCA& sqlca, uint16_t handle, const char16_t* name) {
  // The guard is taken before the name is narrowed and taken again inside RuntimeColumnIndex, so
  // guards must be able to nest. The narrow copy has to outlive that call, as only a view of it is
  // passed.
  EngineLockGuard lock(sqlca);
  NarrowCopy<NarrowTarget::kDatabase> narrow(name);
  return RuntimeColumnIndex(sqlca, handle, narrow.View());
}

void RuntimeGetColumnInfo(SQLCA& sqlca, uint16_t handle, uint32_t column, ColumnInfo item,
                          SqlVariable& variable) {
  // The item is an enum for statements but goes to an open table as its plain number.
  WithHandle(
      sqlca, handle,
      [&](RuntimeTableHandle& table) {
        table.GetColumnInfo(column, static_cast<int32_t>(item), variable);
      },
      [&](PreparedStatementEntry& entry) {
        GetColumnInfo(RuntimeOf(entry).Compiled(), column, item, variable);
      });
}

void RuntimeGetColumn(SQLCA& sqlca, uint16_t handle, uint32_t column, SqlVariable& variable) {
  WithHandle(
      sqlca, handle, [&](RuntimeTableHandle& table) { table.GetColumn(column, variable); },
      [&](PreparedStatementEntry& entry) { GetColumnValue(RuntimeOf(entry), column, variable); });
}

void RuntimeGetInfo(SQLCA& sqlca, uint16_t handle, CursorInfo item, const SqlVariable* input,
                    SqlVariable& output) {
  WithHandle(
      sqlca, handle,
      [&](RuntimeTableHandle& table) { table.GetInfo(static_cast<int32_t>(item), input, output); },
      [&](PreparedStatementEntry& entry) { GetCursorInfo(RuntimeOf(entry), item, input, output); });
}

void RuntimeSetColumn(SQLCA& sqlca, uint16_t handle, uint32_t column, const SqlVariable& variable) {
  WithHandle(
      sqlca, handle, [&](RuntimeTableHandle& table) { table.SetColumn(column, variable); },
      [&](PreparedStatementEntry& entry) {
        SetColumnThroughCursor(RuntimeOf(entry), column, variable);
      });
}

void RuntimeUpdate(SQLCA& sqlca, uint16_t handle, const SQLDA* descriptor) {
  WithHandle(
      sqlca, handle, [&](RuntimeTableHandle& table) { table.Update(descriptor); },
      [&](PreparedStatementEntry& entry) { UpdateThroughCursor(RuntimeOf(entry), descriptor); });
}

void RuntimeUpdateByName(SQLCA& sqlca, const char* name, const SQLDA* descriptor) {
  WithCursorName(sqlca, name, [&](PreparedStatementEntry& entry) {
    UpdateThroughCursor(RuntimeOf(entry), descriptor);
  });
}

void RuntimeBeginUpdate(SQLCA& sqlca, uint16_t handle) {
  // An open table needs no begin step here, so the call does nothing for it and raises no error.
  WithHandle(
      sqlca, handle, [](RuntimeTableHandle&) {},
      [&](PreparedStatementEntry& entry) {
        RuntimeStatement& statement = RuntimeOf(entry);
        if (StatementCursorOrRaise(statement)) statement.Compiled().BeginUpdate();
      });
}

void RuntimeInsertByName(SQLCA& sqlca, const char* name, const SQLDA* descriptor,
                         uint32_t options) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return;
  // Options are refused before the name is looked up, so this error comes first even for an
  // unknown cursor.
  if (options != 0) {
    SetError(kUnsupportedHostForm);
    return;
  }
  if (PreparedStatementEntry* entry = CursorByNameOrRaise(name)) {
    InsertThroughCursor(RuntimeOf(*entry), descriptor);
  }
}

void RuntimeDeleteCurrent(SQLCA& sqlca, uint16_t handle, const char* table) {
  // The table name matters only for a statement; an open table deletes its own current row and the
  // name is ignored.
  WithHandle(
      sqlca, handle, [&](RuntimeTableHandle& open) { open.DeleteCurrent(); },
      [&](PreparedStatementEntry& entry) { DeleteCurrentRow(RuntimeOf(entry), table); });
}

void RuntimeDeleteCurrentWide(SQLCA& sqlca, uint16_t handle, const char16_t* table) {
  EngineLockGuard lock(sqlca);
  NarrowCopy<NarrowTarget::kDatabase> narrow(table);
  const std::string name(narrow.View());
  // When the narrowing is not Ok a null pointer is passed on, which DeleteCurrentRow treats as no
  // table name.
  RuntimeDeleteCurrent(sqlca, handle, narrow.Ok() ? name.c_str() : nullptr);
}

void RuntimeDeleteCurrentByName(SQLCA& sqlca, const char* name, const char* table) {
  WithCursorName(sqlca, name,
                 [&](PreparedStatementEntry& entry) { DeleteCurrentRow(RuntimeOf(entry), table); });
}

// Returns the full length of the plan without its terminator, even when the buffer is missing or
// too small. A plan of 10 bytes with a capacity of 5 writes 4 characters and a terminator and
// returns 10, so a result of capacity or more means the text was cut.
uint32_t RuntimeGetPlan(SQLCA& sqlca, uint16_t handle, char* buffer, uint32_t capacity) {
  uint32_t length = 0;
  WithHandle(
      sqlca, handle, [](RuntimeTableHandle&) { SetError(kUnsupportedHostForm); },
      [&](PreparedStatementEntry& entry) {
        const std::string text = RuntimeOf(entry).Compiled().PlanText();
        length = static_cast<uint32_t>(text.size());
        if (buffer == nullptr || capacity == 0) return;
        const size_t n = std::min<size_t>(text.size(), capacity - 1u);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
      });
  return length;
}

// Without a buffer the result is the room needed in UTF-16 units, terminator included, unlike the
// narrow form. With a buffer it is the result of the conversion, and with a capacity of 0 it is 0.
uint32_t RuntimeGetPlanWide(SQLCA& sqlca, uint16_t handle, char16_t* buffer, uint32_t capacity) {
  uint32_t length = 0;
  WithHandle(
      sqlca, handle, [](RuntimeTableHandle&) { SetError(kUnsupportedHostForm); },
      [&](PreparedStatementEntry& entry) {
        const std::string text = RuntimeOf(entry).Compiled().PlanText();
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const auto size = static_cast<uint32_t>(text.size());
        if (buffer == nullptr) {
          length = static_cast<uint32_t>(DbToWideCharLength(bytes, size) + 1);
          return;
        }
        if (capacity == 0) return;
        length = static_cast<uint32_t>(DbToWideChars(buffer, capacity, bytes, size, true, nullptr));
      });
  return length;
}

}  // namespace zm::runtime
