#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/compile/query_compile.h"
#include "zmprov/query/compile/schema_statement.h"
#include "zmprov/query/cursor/query_cursor.h"
#include "zmprov/query/parse/parse_text.h"
#include "zmprov/query/prepare/compiled_bridge.h"
#include "zmprov/query/prepare/statement_cursor.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm {

namespace {

// Puts the record back to what a new one holds; the arena keeps no block.
void ClearStatement(SqlStatement& s) {
  static_cast<DsParsedFields&>(s) = DsParsedFields{};
  s.compiled.reset();
  s.schema.reset();
  s.arena.Release(DsArena::Mark{0, 0, 0});
  s.state = SqlStatementState::kNew;
  s.owner = nullptr;
  s.database = nullptr;
  s.open_cursor = nullptr;
  s.interface_handle = 0;
  s.truncate_target = kNoTruncateTarget;
  s.result_id = kNoResultId;
  s.compile_flags = 0;
  s.statement_options = 0;
  s.counted = false;
}

void RecordParseError(SqlStatement& s, int32_t code, const std::string& param) {
  if (!ErrorPending()) {
    const auto sql_code = static_cast<SqlCode>(code);
    if (param.empty()) {
      SetError(sql_code);
    } else {
      SetErrorWithParams(sql_code, "S", {ErrorParam(param)});
    }
  }
  SetStatementErrorPosition(s, s.error_position);
}

// The kinds the query compiler builds a plan for; the schema compiler takes the others.
bool IsCompiledKind(SqlStatementKind kind) {
  return kind == SqlStatementKind::kRowFilter || DsIsQueryOrDmlKind(kind);
}

// Parses the text once, into the compiled-statement holder, and compiles the parse with the
// compiler for its kind.
bool ParseAndCompile(SqlStatement& s, const char* text, PrepareMode mode) {
  const std::string_view view(text);
  DsCompiledPtr compiled = NewCompiledStatement();
  if (compiled == nullptr) {
    SetError(SqlCode::kStatementInvalid);
    return false;
  }
  SqlStatement& parsed = CompiledParse(*compiled);
  std::string param;
  const int32_t code = DsParseStatement(parsed, view, &param);
  if (code != 0) {
    s.error_position = parsed.error_position;
    RecordParseError(s, code, param);
    return false;
  }
  s.kind = mode == PrepareMode::kRowFilter ? SqlStatementKind::kRowFilter : parsed.kind;
  if (IsCompiledKind(s.kind)) {
    // The parse lives in the holder's arena as long as the compiled statement does.
    static_cast<DsParsedFields&>(s) = static_cast<const DsParsedFields&>(parsed);
    if (mode == PrepareMode::kRowFilter) s.kind = SqlStatementKind::kRowFilter;
    s.compiled = std::move(compiled);
    uint32_t position = 0;
    if (!CompileParsedStatement(*s.compiled, mode, position)) {
      SetStatementErrorPosition(s, position);
      return false;
    }
    if (s.compiled->ReadOnly()) s.compile_flags |= kCompileReadOnly;
    return true;
  }
  if (s.database == nullptr) {
    SetError(SqlCode::kNotConnected);
    return false;
  }
  s.schema = std::make_unique<SchemaStatement>(*s.database, false);
  if (!s.schema->PrepareParsed(view, parsed)) {
    SetStatementErrorPosition(s, s.schema->ErrorPosition());
    return false;
  }
  // Compilation may void the statement (IF [NOT] EXISTS).
  s.kind = static_cast<SqlStatementKind>(s.schema->Kind());
  if (s.kind == SqlStatementKind::kTruncate) s.truncate_target = s.schema->Target();
  return true;
}

SQLCA& OwnerOf(SqlStatement& s) { return s.owner != nullptr ? *s.owner : *engine_context.sqlca; }

// The rows a data change wrote go into the SQLCA's count, where the caller reads them.
void RecordRowsChanged(uint32_t rows) {
  if (SQLCA* sqlca = engine_context.sqlca) {
    sqlca->SetSqlCount(static_cast<int32_t>(std::min<uint32_t>(rows, INT32_MAX)));
  }
}

// INSERT, UPDATE, DELETE and LOAD TABLE: the rows change under an execution cursor of the
// owner's connection, so that the scans' row notices have a record to reach.
bool ExecuteDataChange(SqlStatement& s) {
  DsCompiledStatement& compiled = *s.compiled;
  // The statement's first row change raises "TableModified".
  ResetModifiedRowCount();
  // The record of the last execution waits on the statement: each execution still gets a
  // cursor id of its own, and counts against the connection's cursors while it runs.
  SpareCursorRecord& spare = compiled.QueryCursor().spare_record;
  std::unique_ptr<ResultCursor> record = spare.Take();
  if (record != nullptr) {
    static_cast<DsStatementCursor&>(*record).Reopen();
  } else {
    record = std::make_unique<DsStatementCursor>(s);
  }
  static_cast<DsStatementCursor&>(*record).SetExecutionOnly();
  ResultCursor* cursor = AllocateResultCursor(std::move(record));
  if (cursor == nullptr) {
    if (!ErrorPending()) SetError(SqlCode::kNotConnected);
    return false;
  }
  s.open_cursor = cursor;
  ResetCompiledRun(compiled);
  SetStatementScanOwner(compiled, cursor);
  bool ok = false;
  DsLoadStatement* load = compiled.Load();
  DsDmlStatement* dml = compiled.Dml();
  if (s.kind == SqlStatementKind::kLoadTable ? load == nullptr : dml == nullptr) {
    SetError(SqlCode::kStatementInvalid);
  } else if (load != nullptr) {
    DsExecLoadTable(*load);
    ok = !ErrorPending();
    RecordRowsChanged(ok ? load->rows_loaded : 0);
  } else {
    ok = DsExecuteDml(*dml);  // which records the rows it changed
  }
  SetStatementScanOwner(compiled, nullptr);
  s.open_cursor = nullptr;
  spare.Keep(cursor->Detach());
  return ok;
}

}  // namespace

SqlStatement::SqlStatement(size_t arena_limit) : arena(arena_limit) {}

SqlStatement::~SqlStatement() {
  // A record that goes while prepared gives its count back, unless its database is gone.
  const bool live =
      state == SqlStatementState::kPrepared || state == SqlStatementState::kCursorOpen;
  if (live && database != nullptr && database == engine_context.database) {
    DropStatement(this);
  } else if (open_cursor != nullptr) {
    open_cursor->Unlink(false);
  }
}

namespace {

bool PrepareOnce(SqlStatement* statement, SQLCA* owner, const char* text, PrepareMode mode) {
  if (statement == nullptr || text == nullptr) {
    SetError(SqlCode::kBadArgument);
    return false;
  }
  SqlStatement& s = *statement;
  if (s.state == SqlStatementState::kPrepared || s.state == SqlStatementState::kCursorOpen) {
    DropStatement(&s);
  }
  ClearStatement(s);
  s.database = engine_context.database;
  s.owner = owner != nullptr ? owner : engine_context.sqlca;
  bool ok = false;
  // The statement's recovery point: a statement error raised anywhere below lands here.
  try {
    ok = ParseAndCompile(s, text, mode);
  } catch (const StatementUnwind& unwind) {
    if (!ErrorPending()) SetError(static_cast<SqlCode>(unwind.sqlcode));
    SetStatementErrorPosition(s, unwind.position);
    ok = false;
  } catch (const std::bad_alloc&) {
    SetError(SqlCode::kOutOfMemory);
    ok = false;
  }
  if (!ok) {
    s.sqlcode = engine_context.sqlca != nullptr ? engine_context.sqlca->sqlcode : 0;
    s.compiled.reset();
    s.schema.reset();
    s.arena.Release(DsArena::Mark{0, 0, 0});
    s.state = SqlStatementState::kDropped;
    return false;
  }
  s.state = SqlStatementState::kPrepared;
  if (s.database != nullptr) {
    ++s.database->prepared_statements;
    s.counted = true;
  }
  return true;
}

}  // namespace

bool PrepareStatementEx(SqlStatement* statement, SQLCA* owner, const char* text, PrepareMode mode) {
  return PrepareOnce(statement, owner, text, mode);
}

bool ExecuteStatementKind(SqlStatement* statement) {
  if (statement == nullptr || statement->state != SqlStatementState::kPrepared) {
    SetError(SqlCode::kStatementInvalid);
    return false;
  }
  SqlStatement& s = *statement;
  if (ErrorPending()) {
    if ((s.kind == SqlStatementKind::kInsertSelect || s.kind == SqlStatementKind::kInsertValues) &&
        s.database != nullptr) {
      s.database->PublishLastIdentity();
    }
    return false;
  }
  try {
    switch (s.kind) {
      case SqlStatementKind::kQuery:
        SetError(SqlCode::kStatementNotExecutable);
        return false;
      case SqlStatementKind::kInsertSelect:
      case SqlStatementKind::kInsertValues:
      case SqlStatementKind::kUpdate:
      case SqlStatementKind::kDelete:
      case SqlStatementKind::kLoadTable:
        if (s.compiled == nullptr) break;
        return ExecuteDataChange(s);
      case SqlStatementKind::kRowFilter:
      case SqlStatementKind::kNoOperation:
        return false;
      case SqlStatementKind::kTruncate:
        if (s.truncate_target == kNoTruncateTarget) break;
        return TruncateTableLocked(OwnerOf(s), s.truncate_target) && !ErrorPending();
      default:
        // Schema statements run inside the schema change bracket of their compiler, which
        // also runs the transaction, option, synchronization and user statements.
        if (s.schema == nullptr) break;
        return s.schema->Execute();
    }
  } catch (const StatementUnwind& unwind) {
    if (!ErrorPending()) SetError(static_cast<SqlCode>(unwind.sqlcode));
    SetStatementErrorPosition(s, unwind.position);
    return false;
  } catch (const std::bad_alloc&) {
    SetError(SqlCode::kOutOfMemory);
    return false;
  }
  SetError(SqlCode::kStatementInvalid);
  return false;
}

bool DropStatementChecked(SqlStatement* statement) {
  if (statement == nullptr) {
    SetError(SqlCode::kStatementInvalid);
    return false;
  }
  if (statement->state == SqlStatementState::kDropped) {
    SetError(SqlCode::kStatementDropped);
    return false;
  }
  return DropStatement(statement);
}

bool DropStatement(SqlStatement* statement) {
  if (statement == nullptr) {
    SetError(SqlCode::kStatementInvalid);
    return false;
  }
  SqlStatement& s = *statement;
  DatabaseObject* database = s.database;
  if (s.result_id != kNoResultId && database != nullptr) ReleaseCursorId(*database, s.result_id);
  s.result_id = kNoResultId;
  if (s.open_cursor != nullptr) CloseStatementCursor(&s);
  s.state = SqlStatementState::kDropped;
  // The compiled statement drops the temporary tables it made.
  s.compiled.reset();
  s.schema.reset();
  if (s.counted && database != nullptr && database->prepared_statements > 0) {
    --database->prepared_statements;
  }
  s.counted = false;
  s.arena.Release(DsArena::Mark{0, 0, 0});
  return true;
}

}  // namespace zm
