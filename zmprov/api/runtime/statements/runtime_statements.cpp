// Preparing, describing, executing and dropping statements behind handles.

#include "zmprov/api/runtime/statements/runtime_statements.h"

#include <algorithm>
#include <optional>
#include <typeinfo>

#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/statements/host_values.h"
#include "zmprov/api/runtime/statements/runtime_statement.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

// Unlinks the entry and destroys its statement (which closes its cursor).
void DropEntry(PreparedStatementEntry* entry) {
  // The unlinked entry is owned by this local, so it is destroyed as the function returns, and its
  // statement with it. The RuntimeStatement destructor then clears the index slot. Every pointer
  // or reference to the entry or its statement is dead after this call.
  std::unique_ptr<PreparedStatementEntry> doomed =
      EngineStatementRegistry().UnlinkPreparedStatement(entry);
}

// Fills the descriptor from its first variable on, for inputs, outputs or both. With both bits set
// the output pass runs last and starts again at variable 0, so the results overwrite what the
// parameters left there.
void DescribeInto(CompiledStatement& statement, SQLDA& descriptor, uint8_t kinds, bool host_types) {
  if (!descriptor.Valid()) {
    SetError(kBadDescriptor);
    return;
  }
  const auto describe = [&](SqlVariable& variable, const ColumnDescription& column) {
    // With host_types a variable gets the host type and length a program would fetch into.
    // Otherwise it gets the engine's own type code and the declared size.
    if (host_types) {
      variable.type = HostCode(HostTypeForSqlType(column.type));
      variable.length = HostLengthForSqlType(column.type, column.size);
    } else {
      variable.type = TypeCode(column.type);
      variable.length = column.size;
    }
  };
  if ((kinds & kDescribeInput) != 0) {
    const uint32_t count = statement.ParameterCount();
    for (uint32_t i = 0; i < count && i < descriptor.Allocated(); ++i) {
      describe(descriptor[i], statement.Parameter(i + 1));
      descriptor[i].SetName(kParameterName);
    }
    // The described count is the full number, not the number filled. With 5 parameters and 3
    // allocated variables, 3 are filled and 5 is reported, which tells the caller how large a
    // descriptor to allocate.
    descriptor.SetDescribed(static_cast<uint16_t>(count));
  }
  if ((kinds & kDescribeOutput) != 0) {
    const uint32_t count = statement.ResultColumnCount();
    descriptor.SetDescribed(static_cast<uint16_t>(count));
    for (uint32_t i = 0; i < count && i < descriptor.Allocated(); ++i) {
      describe(descriptor[i], statement.ResultColumn(i + 1));
      // Labels are looked up by 1-based column number. A column whose lookup gives a code, or
      // whose label is empty, gets the fixed expression name, so the variable is named in either
      // case.
      const ColumnNames label = statement.DescribeColumnLabel(i + 1);
      descriptor[i].SetName(label.sqlcode != 0 || label.name.empty() ? kExpressionName
                                                                     : label.name);
    }
  }
}

// One parameter from a variable: a negative indicator makes it NULL, 704 leaves it alone.
bool BindParamFromVar(CompiledStatement& statement, uint32_t n, const SqlVariable& variable) {
  // The null test comes before the type test, so a negative indicator binds NULL even when the
  // variable's type is the ignored one.
  if (variable.IsNull()) return statement.BindParameter(n, true, nullptr);
  if (HostTypeOf(variable.type) == HostType::kIgnored) return true;
  std::optional<DataValue> value;
  MakeHostValue(variable, value);
  if (ErrorPending()) return false;
  return statement.BindParameter(n, false, &*value) && !ErrorPending();
}

// Binds by position: variable 0 goes to parameter 1. The first failure ends the loop, and the
// parameters bound before it keep their new values. A null descriptor counts as success and leaves
// the parameters as they are.
bool BindInputParams(CompiledStatement& statement, const SQLDA* input) {
  if (input == nullptr) return true;
  for (size_t i = 0; i < input->InUse(); ++i) {
    if (!BindParamFromVar(statement, static_cast<uint32_t>(i + 1), (*input)[i])) return false;
  }
  return true;
}

// Option of the compiler for the prepare flags; nothing with -749 for flags it does not know.
std::optional<uint8_t> PrepareOption(uint32_t flags) {
  // The plain bit is tested first and wins over the other bits: 0x1002 gives the plain option.
  // Without it, 0 and 0x1000 pass the mask test, while 0x4 leaves a bit standing and raises the
  // error.
  if ((flags & kPreparePlain) != 0) return kPrepareOptionPlain;
  if ((flags & ~kPrepareDefault) != 0) {
    SetError(kUnsupportedHostForm);
    return std::nullopt;
  }
  return kPrepareOptionCompileFlag;
}

// The handle a prepare uses: the replaced statement's, or a new one (0 with the error raised).
uint16_t HandleForPrepare(uint16_t requested, ReuseMode reuse) {
  // Replacing drops the old statement here, before the new text is compiled, so a text that fails
  // to compile leaves the handle without a statement. A requested handle that is unknown or
  // belongs to another connection is left alone, and a new number is issued instead.
  StatementRegistry& registry = EngineStatementRegistry();
  if (reuse == ReuseMode::kReplace && requested != 0) {
    PreparedStatementEntry* old = registry.FindPreparedStatement(static_cast<int16_t>(requested));
    if (old != nullptr && old->connection == CurrentSlot()) {
      DropEntry(old);
      return requested;
    }
  }
  return static_cast<uint16_t>(registry.NewStatementHandle());
}

}  // namespace

// Static storage starts out as all null pointers. Slot 0 stays null, because IndexStatement
// refuses handle 0.
RuntimeStatement* indexed_statements[kIndexedHandles] = {};

// A statement destroyed before it was indexed has a null entry_ and touches nothing. The
// comparison with this keeps a statement from clearing a slot that another one has since taken
// under the same handle.
RuntimeStatement::~RuntimeStatement() {
  if (entry_ != nullptr && indexed_statements[handle_] == this) {
    indexed_statements[handle_] = nullptr;
  }
}

// Must run after linking, with the entry at its final address, because the statement keeps a
// pointer back to it. The cast to unsigned turns a negative handle into 32768 or more, which the
// range test rejects together with 0.
void IndexStatement(PreparedStatementEntry& entry) {
  const auto handle = static_cast<uint16_t>(entry.handle);
  if (handle == 0 || handle >= kIndexedHandles) return;
  auto& statement = static_cast<RuntimeStatement&>(*entry.statement);
  statement.entry_ = &entry;
  statement.handle_ = handle;
  indexed_statements[handle] = &statement;
}

void RuntimeStatement::LocateResultColumn(uint32_t n, UpdateColumnLocator& locator) const {
  // The override is const but the compiled statement's method is not. The call is allowed because
  // a const unique_ptr still gives access to a non-const object.
  compiled_->LocateUpdateColumn(n, locator);
}

namespace {

// RuntimeStatement is final, so comparing the dynamic type answers what a dynamic_cast would,
// without its walk of the class hierarchy on every call.
bool IsRuntimeStatement(const EngineStatement* statement) {
  // The null test has to come first, since typeid on a dereferenced null pointer throws
  // std::bad_typeid.
  return statement != nullptr && typeid(*statement) == typeid(RuntimeStatement);
}

}  // namespace

PreparedStatementEntry* StatementByHandleOrRaise(uint16_t handle) {
  PreparedStatementEntry* entry = IndexedEntry(handle);
  // A handle of another connection is not this caller's to use.
  if (entry == nullptr || entry->connection != CurrentSlot()) {
    SetError(SqlCode::kUnknownStatementHandle);
    return nullptr;
  }
  return entry;
}

// Names are searched in the registry, within the caller's connection only. The type test matters
// because callers may go on to RuntimeOf, whose static_cast is valid only for a RuntimeStatement.
PreparedStatementEntry* CursorByNameOrRaise(const char* name) {
  if (name == nullptr) {
    SetError(SqlCode::kInvalidParameter);
    return nullptr;
  }
  PreparedStatementEntry* entry =
      EngineStatementRegistry().FindPreparedStatementByName(CurrentSlot(), name);
  if (entry == nullptr || !IsRuntimeStatement(entry->statement.get())) {
    SetErrorStr(SqlCode::kUnknownCursorName, name);
    return nullptr;
  }
  return entry;
}

RuntimeTableHandle* OpenTableByHandle(uint16_t handle) {
  if (handle == 0) return nullptr;
  OpenTableRecord* record = EngineStatementRegistry().FindOpenTable(static_cast<int16_t>(handle));
  // The dynamic_cast answers null both for a missing record and for an open table of another kind,
  // so callers need just one test.
  return dynamic_cast<RuntimeTableHandle*>(record);
}

bool StatementCursorOrRaise(RuntimeStatement& statement) {
  if (statement.Compiled().CursorOpen()) return true;
  SetError(SqlCode::kCursorNotOpen);
  return false;
}

// Order matters: the arguments, flags and compiler are checked before HandleForPrepare, so a call
// refused by them leaves an existing statement in place. The caller's handle is written only once
// the new statement is linked and indexed.
bool RuntimePrepare(SQLCA& sqlca, uint16_t* handle, std::string_view text, SQLDA* output,
                    ReuseMode reuse, uint8_t describe_kinds, uint32_t flags) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return false;
  if (handle == nullptr) {
    SetError(SqlCode::kInvalidParameter);
    return false;
  }
  const std::optional<uint8_t> option = PrepareOption(flags);
  if (!option) return false;
  const StatementCompiler compiler = InstalledStatementCompiler();
  if (compiler == nullptr) {
    SetError(kUnsupportedHostForm);
    return false;
  }
  const uint16_t number = HandleForPrepare(*handle, reuse);
  if (number == 0) return false;
  std::unique_ptr<CompiledStatement> compiled = compiler(text, *option);
  // A statement returned with an error pending is a failure too. It is destroyed here without ever
  // having been linked.
  if (compiled == nullptr || ErrorPending()) return false;
  auto runtime_statement = std::make_unique<RuntimeStatement>(std::move(compiled));
  runtime_statement->one_shot = reuse == ReuseMode::kOneShot;
  auto entry = std::make_unique<PreparedStatementEntry>();
  entry->statement = std::move(runtime_statement);
  entry->connection = CurrentSlot();
  entry->handle = static_cast<int16_t>(number);
  PreparedStatementEntry& linked =
      EngineStatementRegistry().LinkPreparedStatement(std::move(entry));
  // From here on StatementByHandleOrRaise can find the statement. The linked reference is used
  // because entry was moved from.
  IndexStatement(linked);
  *handle = number;
  // An error in the describe makes the prepare answer false, yet the statement stays linked and
  // the caller's handle already names it.
  if (output != nullptr) DescribeInto(RuntimeOf(linked).Compiled(), *output, describe_kinds, true);
  return !ErrorPending();
}

bool RuntimePrepareWide(SQLCA& sqlca, uint16_t* handle, const char16_t* text, SQLDA* output,
                        ReuseMode reuse, uint8_t describe_kinds, uint32_t flags) {
  if (text == nullptr) {
    // A null text is passed on as an empty one, so the handle and flags are checked just as in the
    // narrow form.
    return RuntimePrepare(sqlca, handle, {}, output, reuse, describe_kinds, flags);
  }
  EngineLockGuard lock(sqlca);  // the conversion reads the database's character set
  NarrowCopy<NarrowTarget::kDatabase> narrow(text);
  // RuntimePrepare takes the engine lock again while this guard still holds it, so the guard has
  // to allow nesting. The narrow copy must outlive the call, because only a view of it is passed.
  return RuntimePrepare(sqlca, handle, narrow.View(), output, reuse, describe_kinds, flags);
}

void RuntimeDeclareCursor(SQLCA& sqlca, const char* name, uint16_t handle) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return;
  if (name == nullptr || handle == 0) {
    SetError(SqlCode::kInvalidParameter);
    return;
  }
  PreparedStatementEntry* entry = StatementByHandleOrRaise(handle);
  if (entry == nullptr) return;
  PreparedStatementEntry* holder =
      EngineStatementRegistry().FindPreparedStatementByName(CurrentSlot(), name);
  // Declaring the same name again for the same statement is accepted. Only a different statement
  // of this connection holding the name is a conflict.
  if (holder != nullptr && holder != entry) {
    SetErrorStr(SqlCode::kCursorNameInUse, name);
    return;
  }
  StatementRegistry::SetPreparedStatementName(*entry, name);
}

void RuntimeDescribe(SQLCA& sqlca, const uint16_t* handle, SQLDA* descriptor, uint8_t kinds) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return;
  if (handle == nullptr || descriptor == nullptr) {
    SetError(SqlCode::kInvalidParameter);
    return;
  }
  // Goes through the registry and raises the unknown-cursor code, where the calls using
  // StatementByHandleOrRaise raise the unknown-handle code. Switching to that helper would change
  // the code callers see.
  PreparedStatementEntry* entry =
      EngineStatementRegistry().FindPreparedStatement(static_cast<int16_t>(*handle));
  if (entry == nullptr || entry->connection != CurrentSlot()) {
    SetError(SqlCode::kUnknownCursorName);
    return;
  }
  DescribeInto(RuntimeOf(*entry).Compiled(), *descriptor, kinds, true);
}

void RuntimeDescribeHandle(SQLCA& sqlca, uint16_t handle, SQLDA* descriptor, uint8_t kinds) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return;
  if (descriptor == nullptr) {
    SetError(SqlCode::kInvalidParameter);
    return;
  }
  // The table is tried first because that look-up raises nothing when it misses, whereas the
  // statement look-up raises its error. In the other order, describing a table would leave an
  // error behind.
  if (RuntimeTableHandle* table = OpenTableByHandle(handle)) {
    table->Describe(*descriptor, kinds, false);
    return;
  }
  if (PreparedStatementEntry* entry = StatementByHandleOrRaise(handle)) {
    DescribeInto(RuntimeOf(*entry).Compiled(), *descriptor, kinds, false);
  }
}

void RuntimeExecute(SQLCA& sqlca, const uint16_t* handle, const SQLDA* input) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return;
  if (handle == nullptr) {
    SetError(SqlCode::kInvalidParameter);
    return;
  }
  PreparedStatementEntry* entry = StatementByHandleOrRaise(*handle);
  if (entry == nullptr) return;
  RuntimeStatement& statement = RuntimeOf(*entry);
  // A failed bind skips the execution but not the drop below: a one-shot statement is gone after
  // this call whether it ran or not. The drop comes last because it ends the life of both entry
  // and statement.
  if (BindInputParams(statement.Compiled(), input)) statement.Compiled().Execute();
  if (statement.one_shot) DropEntry(entry);
}

void RuntimeExecuteImmediate(SQLCA& sqlca, std::string_view text, const SQLDA* input,
                             SQLDA* output) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return;
  const StatementCompiler compiler = InstalledStatementCompiler();
  if (compiler == nullptr) {
    SetError(kUnsupportedHostForm);
    return;
  }
  // A temporary statement outside the handle table, always dropped. Its first row is only read,
  // so any query will do: it need not be one whose rows can be changed.
  std::unique_ptr<CompiledStatement> statement = compiler(text, kPrepareOptionPlain);
  if (statement == nullptr || ErrorPending()) return;
  // The early returns need no cleanup: the statement belongs to the local unique_ptr and was never
  // linked into the registry.
  if (!BindInputParams(*statement, input)) return;
  if (!statement->IsQuery()) {
    statement->Execute();
    return;
  }
  CompiledStatement& query = *statement;
  if (!query.OpenCursor()) return;
  // Moves to row 1 even without an output descriptor. Columns are copied by position, variable 0
  // from column 1, up to the variables in use or the first error.
  if (query.Move(FetchMode::kAbsolute, 1) && output != nullptr && !ErrorPending()) {
    for (size_t i = 0; i < output->InUse() && !ErrorPending(); ++i) {
      FetchColumnIntoVar(query.CurrentColumn(static_cast<uint32_t>(i + 1)), (*output)[i]);
    }
  }
  // The outcome of the fetch is held over the close. The pending error is discarded so that the
  // close starts without one, whatever the close raises is discarded too, and the held error is
  // raised again at the end.
  ErrorHolder kept;
  kept.KeepWorst();
  DiscardPendingError();
  query.CloseCursor();
  DiscardPendingError();
  kept.Reraise();
}

void RuntimeDropStatement(SQLCA& sqlca, const uint16_t* handle) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return;
  if (handle == nullptr) {
    SetError(SqlCode::kInvalidParameter);
    return;
  }
  // The look-up refuses handles of other connections, so a caller can drop only statements of its
  // own. A one-shot statement that has already executed is no longer found here.
  if (PreparedStatementEntry* entry = StatementByHandleOrRaise(*handle)) DropEntry(entry);
}

void RuntimeFreeConnectionStatements(SQLCA& sqlca) {
  EngineLockGuard lock(sqlca);
  // Takes the slot from the SQLCA passed in and, unlike the operations above, does not ask for a
  // current connection first.
  EngineStatementRegistry().FreeConnectionStatements(sqlca.ConnectionSlot(), false);
}

}  // namespace zm::runtime
