/*
 * Runs a prepared query through its cursor and gives access to its parameters, result columns and
 * positioned changes. Parameters are set and the cursor is opened while the statement is
 * kPrepared; opening makes it kCursorOpen, which moves and column fetches require, and closing
 * takes it back. Values pass through the slots of the compiled plan, so a move changes what the
 * column functions read. The open cursor is known to the statement, to the plan's DsQueryCursor
 * and to the table scans, and opening and closing have to keep these three in step.
 */
#include "zmprov/query/prepare/statement_cursor.h"

#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/schema/column_default.h"
#include "zmprov/engine/value/row_buffer.h"
#include "zmprov/query/compile/query_compile.h"
#include "zmprov/query/cursor/query_cursor.h"
#include "zmprov/query/parse/parse_context.h"
#include "zmprov/query/prepare/compiled_bridge.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm {

namespace {

constexpr CursorDirection kForward = CursorDirection::kForward;
constexpr CursorDirection kBackward = CursorDirection::kBackward;

CursorDirection DirectionOf(int32_t n) { return n < 0 ? kBackward : kForward; }
uint32_t Magnitude(int32_t n) {
  // Widening to 64 bits keeps the negation defined for the smallest value: -2147483648 becomes
  // 2147483648, which fits uint32_t but not int32_t.
  return n < 0 ? static_cast<uint32_t>(-(static_cast<int64_t>(n))) : static_cast<uint32_t>(n);
}

// A null statement and one in another state set the same error, so callers only need to test the
// result.
bool StateIs(const SqlStatement* s, SqlStatementState state) {
  if (s != nullptr && s->state == state) return true;
  SetError(SqlCode::kStatementInvalid);
  return false;
}

// A statement in the wrong state sets an error; one that is marked open but has no cursor gives
// null without setting one.
DsStatementCursor* OpenCursorOf(SqlStatement* s) {
  if (!StateIs(s, SqlStatementState::kCursorOpen) || s->open_cursor == nullptr) return nullptr;
  return static_cast<DsStatementCursor*>(s->open_cursor);
}

// The query's select list, or none for a statement without a plan.
const DsExprListProgram* SelectListOf(const SqlStatement* s) {
  if (s == nullptr || s->compiled == nullptr || s->kind != SqlStatementKind::kQuery) {
    return nullptr;
  }
  return s->compiled->SelectList();
}

// Columns count from 1, so n = 1 reads items[0] and n = count the last item. A number out of range
// gives null and no error; raising one is left to the callers.
const DsSlot* SlotOfList(const DsExprListProgram* list, uint32_t n) {
  if (list == nullptr || n == 0 || n > list->count) return nullptr;
  const DsExprProgram* item = list->items[n - 1];
  return item == nullptr ? nullptr : item->result;
}

const DsSlot* ColumnSlot(const SqlStatement* s, uint32_t n) {
  return SlotOfList(SelectListOf(s), n);
}

// An input's own slot wins over that of its input_value. Setting and marking a parameter both come
// through here, so they agree on the slot.
DsSlot* InputSlotOf(DsExpr* input) {
  if (input == nullptr) return nullptr;
  if (input->slot != nullptr) return input->slot;
  return input->input_value != nullptr ? input->input_value->slot : nullptr;
}

const DsResultColumns& ColumnsOf(const SqlStatement& s) {
  // One shared empty object stands in for statements without result columns, so a reference can be
  // returned and the describing members need no null test.
  static const DsResultColumns kNone;
  if (s.compiled == nullptr || s.kind != SqlStatementKind::kQuery) return kNone;
  return s.compiled->ResultColumns();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The cursor record.

bool DsStatementCursor::Move(FetchMode mode, int32_t count) {
  SqlStatement& s = *statement_;
  if (execution_only_ || s.compiled == nullptr || s.compiled->Root() == nullptr) return false;
  DsRun& run = s.compiled->Run();
  DsOperator* root = s.compiled->Root();
  run.cursor_flags = Flags();
  if (mode == FetchMode::kRelative) {
    return DsCursorMove(run, this, root, DirectionOf(count), Magnitude(count), false);
  }
  // Absolute moves count from the end they start at.
  const CursorDirection direction = DirectionOf(count);
  root->Reposition(run, count == 0 ? kForward : direction);
  ResetMoves();
  // Absolute 0 has its effect through the Reposition above and leaves the cursor before the first
  // row; false says that there is no current row.
  if (count == 0 || ErrorPending()) return false;
  return DsCursorMove(run, this, root, direction, Magnitude(count), false);
}

// A cursor without a plan to run counts as standing before its first row.
bool DsStatementCursor::BeforeFirst() const {
  const SqlStatement& s = *statement_;
  if (execution_only_ || s.compiled == nullptr || s.compiled->Root() == nullptr) return true;
  return s.compiled->Root()->GetState(s.compiled->Run()) == DsDfoState::kBeforeFirst;
}

void DsStatementCursor::Close() {
  // A second Close does nothing. The flag is set ahead of the other tests, so it also holds when
  // the statement has moved on to another cursor.
  if (closed_) return;
  closed_ = true;
  SqlStatement& s = *statement_;
  // The plan and the statement's state belong to the cursor the statement points at; any other
  // must leave them alone, or it would close the plan under the one in use.
  if (s.open_cursor != this) return;
  if (!execution_only_ && s.compiled != nullptr) {
    DsCompiledStatement& compiled = *s.compiled;
    if (compiled.Root() != nullptr) DsCursorCloseOperator(compiled.Run(), compiled.Root());
    DsQueryCursor& q = compiled.QueryCursor();
    q.cursor = nullptr;
    q.open = false;
    q.update_mode = false;
    // The scans belong to the compiled statement and outlive this cursor, so they must not keep a
    // pointer to it.
    SetStatementScanOwner(compiled, nullptr);
  }
  s.open_cursor = nullptr;
  // Only the open state is taken back; a statement that is in some other state by now keeps it.
  if (s.state == SqlStatementState::kCursorOpen) s.state = SqlStatementState::kPrepared;
}

void SetStatementScanOwner(DsCompiledStatement& compiled, ResultCursor* owner) {
  DsQueryCursor& q = compiled.QueryCursor();
  // The scan list is kept together with the root it was collected from. Later opens and closes of
  // the same plan reuse it, and a changed root forces a new walk.
  if (q.scans_root != compiled.Root() || compiled.Root() == nullptr) {
    q.scans = DsPlanTableScans(compiled.Root());
    q.scans_root = compiled.Root();
  }
  for (DsTableScanBase* scan : q.scans) scan->SetOwner(owner);
  // The target of an INSERT is a scan made beside the query's operator tree, so the walk from the
  // root does not reach it and it is given its owner here.
  if (DsDmlStatement* dml = compiled.Dml()) {
    if (dml->target != nullptr) dml->target->SetOwner(owner);
  }
}

// ---------------------------------------------------------------------------------------------
// Opening, moving and closing.

ResultCursor* OpenStatementCursor(SqlStatement* statement) {
  return OpenStatementCursorNamed(statement, {});
}

// A statement that is not prepared sets an error, but one that is no query or has no plan gives
// null without setting any.
ResultCursor* OpenStatementCursorNamed(SqlStatement* statement, std::string_view name) {
  if (!StateIs(statement, SqlStatementState::kPrepared)) return nullptr;
  SqlStatement& s = *statement;
  if (s.kind != SqlStatementKind::kQuery || s.compiled == nullptr) return nullptr;
  DsCompiledStatement& compiled = *s.compiled;
  if (compiled.Root() == nullptr) return nullptr;
  DsQueryCursor& q = compiled.QueryCursor();
  // The record of the last close is used again when there is one, which saves an allocation for
  // statements opened repeatedly.
  std::unique_ptr<ResultCursor> record = q.spare_record.Take();
  if (record != nullptr) {
    static_cast<DsStatementCursor&>(*record).Reopen();
  } else {
    record = std::make_unique<DsStatementCursor>(s);
  }
  record->SetName(name);
  // Ownership of the record leaves this function here. The statement is still unchanged, so a null
  // result leaves it prepared and ready for another try.
  ResultCursor* cursor = AllocateResultCursor(std::move(record));
  if (cursor == nullptr) return nullptr;
  auto* own = static_cast<DsStatementCursor*>(cursor);
  cursor->plan = own;
  // Both fields are set before the plan opens. If that fails, Close finds itself as the
  // statement's cursor and can put the state back to kPrepared.
  s.open_cursor = cursor;
  s.state = SqlStatementState::kCursorOpen;
  // Run-time state left by an earlier execution has to go before any operator opens, and the scans
  // need their owner by then too.
  ResetCompiledRun(compiled);
  SetStatementScanOwner(compiled, cursor);
  q.cursor = cursor;
  q.open = true;
  q.update_mode = false;
  q.full_rows = false;
  DsCursorOpenOperator(compiled.Run(), compiled.Root(), kForward);
  // After a failed open, Close undoes the changes to statement and plan first, and Unlink then
  // gives up the cursor. Its record is not kept as a spare.
  if (ErrorPending()) {
    own->Close();
    cursor->Unlink(false);
    return nullptr;
  }
  cursor->EndExecute();
  return cursor;
}

bool CloseStatementCursor(SqlStatement* statement) {
  DsStatementCursor* cursor = OpenCursorOf(statement);
  if (cursor == nullptr) return false;
  cursor->Close();
  // Detach hands the record's ownership back and so comes after Close, which still works on it. If
  // the record is not kept below, it is freed on return.
  std::unique_ptr<ResultCursor> record = cursor->Detach();
  // The record waits on the statement for its next open.
  if (record != nullptr && statement->compiled != nullptr) {
    statement->compiled->QueryCursor().spare_record.Keep(std::move(record));
  }
  return true;
}

// Success is told by returning the same cursor, and null stands for a move that gave no row as
// well as for a missing cursor or plan.
ResultCursor* CursorMove(ResultCursor* cursor, FetchMode mode, int32_t n) {
  if (cursor == nullptr || cursor->plan == nullptr) return nullptr;
  return cursor->Fetch(*cursor->plan, mode, n) ? cursor : nullptr;
}

SqlStatement* StatementOfCursor(ResultCursor* cursor) {
  // The dynamic cast gives null both for a null cursor and for one of another class, so either has
  // no statement.
  auto* own = dynamic_cast<DsStatementCursor*>(cursor);
  return own == nullptr ? nullptr : own->Statement();
}

namespace {

bool MoveOpenCursor(SqlStatement* statement, FetchMode mode, int32_t n) {
  DsStatementCursor* cursor = OpenCursorOf(statement);
  if (cursor == nullptr) return false;
  // The cursor appears twice because it is both the record that fetches and the plan that gets
  // moved, just as opening sets its plan pointer to itself.
  return cursor->Fetch(*cursor, mode, n);
}

// Goes to the root operator directly instead of through Fetch, so it has to reset the moves and
// drop the current row itself. True only when the root reports the start state for the given
// direction.
bool RepositionOpenCursor(SqlStatement* statement, CursorDirection direction) {
  DsStatementCursor* cursor = OpenCursorOf(statement);
  if (cursor == nullptr) return false;
  DsCompiledStatement& compiled = *statement->compiled;
  const DsDfoState state = compiled.Root()->Reposition(compiled.Run(), direction);
  cursor->ResetMoves();
  cursor->SetNoCurrentRow();
  return state == StartState(direction);
}

}  // namespace

bool CursorMoveNext(SqlStatement* s) { return MoveOpenCursor(s, FetchMode::kRelative, 1); }
bool CursorMovePrevious(SqlStatement* s) { return MoveOpenCursor(s, FetchMode::kRelative, -1); }
bool CursorMoveRelative(SqlStatement* s, int32_t n) {
  return MoveOpenCursor(s, FetchMode::kRelative, n);
}
// First and last are absolute moves of 1 and -1, one row in from either end.
bool CursorMoveFirst(SqlStatement* s) { return MoveOpenCursor(s, FetchMode::kAbsolute, 1); }
bool CursorMoveLast(SqlStatement* s) { return MoveOpenCursor(s, FetchMode::kAbsolute, -1); }
bool CursorMoveAbsolute(SqlStatement* s, int32_t n) {
  return MoveOpenCursor(s, FetchMode::kAbsolute, n);
}
// The direction is that of the moves to follow: kForward stands before the first row, ready to
// move on, and kBackward after the last.
bool CursorMoveBeforeFirst(SqlStatement* s) { return RepositionOpenCursor(s, kForward); }
bool CursorMoveAfterLast(SqlStatement* s) { return RepositionOpenCursor(s, kBackward); }

// ---------------------------------------------------------------------------------------------
// Parameters.

uint32_t StatementParamCount(const SqlStatement* statement) {
  // Zero for a statement that is not compiled makes StatementParamAt refuse every number there
  // before it reads compiled.
  if (statement == nullptr || statement->compiled == nullptr) return 0;
  return static_cast<uint32_t>(statement->compiled->InputCount());
}

// Numbers start at 1, so n = 1 is Input(0). The setters below all fetch their input here and
// thereby fail while a cursor is open.
DsExpr* StatementParamAt(SqlStatement* statement, uint32_t n) {
  if (!StateIs(statement, SqlStatementState::kPrepared)) return nullptr;
  if (n == 0 || n > StatementParamCount(statement)) {
    SetError(SqlCode::kParameterNotFound);
    return nullptr;
  }
  return statement->compiled->Input(n - 1);
}

uint16_t StatementParamIndexByName(SqlStatement* statement, std::string_view name) {
  // The marker's colon is not part of its name.
  const std::string_view written = name;
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  if (statement != nullptr && statement->compiled != nullptr && !name.empty()) {
    DsCompiledStatement& compiled = *statement->compiled;
    const auto length = static_cast<uint32_t>(name.size());
    for (size_t i = 0; i < compiled.InputCount(); ++i) {
      // The first input that matches wins. Results count from 1 as in StatementParamAt, which
      // leaves 0 free to mean that there is none.
      if (DsInputMatchesName(compiled.Input(i), compiled.Statement(), name.data(), length)) {
        return static_cast<uint16_t>(i + 1);
      }
    }
  }
  // The error shows the name as the caller wrote it, colon included. A lone colon or an empty name
  // ends here too, without a search.
  SetErrorWithParams(SqlCode::kParameterNameNotFound, "S", {ErrorParam(written)});
  return 0;
}

bool SetStatementParamNull(SqlStatement* statement, uint32_t n) {
  DsExpr* input = StatementParamAt(statement, n);
  if (input == nullptr) return false;
  // The NULL mark is held by the input, by its slot and by its input_value; they have to change
  // together, or readers of one would disagree with readers of another.
  input->flags |= kExprNull;
  if (DsSlot* slot = InputSlotOf(input)) slot->SetNull();
  if (input->input_value != nullptr) input->input_value->flags |= kExprNull;
  return true;
}

bool SetStatementParam(SqlStatement* statement, uint32_t n, bool is_null, const ValueRef& host) {
  if (is_null) return SetStatementParamNull(statement, n);
  DsExpr* input = StatementParamAt(statement, n);
  if (input == nullptr) return false;
  DsSlot* slot = InputSlotOf(input);
  if (slot == nullptr) {
    SetError(SqlCode::kParameterNotFound);
    return false;
  }
  // The value is assigned before any mark changes. When the assignment fails, a parameter that was
  // NULL is still marked NULL.
  slot->value.Assign(host);
  if (ErrorPending()) return false;
  slot->SetValue();
  input->flags &= static_cast<uint8_t>(~kExprNull);
  if (input->input_value != nullptr) {
    input->input_value->flags &= static_cast<uint8_t>(~kExprNull);
  }
  return true;
}

namespace {

// Marks the input and its value not NULL.
void MarkInputSet(DsExpr* input, DsSlot* slot) {
  slot->SetValue();
  input->flags &= static_cast<uint8_t>(~kExprNull);
  if (input->input_value != nullptr) {
    input->input_value->flags &= static_cast<uint8_t>(~kExprNull);
  }
}

// The value slot of parameter n and its input node; null, with the error set, when the input
// has no slot.
DsSlot* ParamSlot(SqlStatement* statement, uint32_t n, DsExpr*& input) {
  input = StatementParamAt(statement, n);
  if (input == nullptr) return nullptr;
  DsSlot* slot = InputSlotOf(input);
  if (slot == nullptr) SetError(SqlCode::kParameterNotFound);
  return slot;
}

}  // namespace

// Leaves the NULL marks as they are. A caller that fills the storage follows with
// MarkStatementParamSet, whereas StatementParamValue below clears the marks before it hands out
// the value.
ValueRef* StatementParamStorage(SqlStatement* statement, uint32_t n) {
  DsExpr* input = nullptr;
  DsSlot* slot = ParamSlot(statement, n, input);
  return slot == nullptr ? nullptr : &slot->value;
}

ValueRef* StatementParamValue(SqlStatement* statement, uint32_t n) {
  DsExpr* input = nullptr;
  DsSlot* slot = ParamSlot(statement, n, input);
  if (slot == nullptr) return nullptr;
  MarkInputSet(input, slot);
  return &slot->value;
}

void MarkStatementParamSet(SqlStatement* statement, uint32_t n) {
  DsExpr* input = StatementParamAt(statement, n);
  // InputSlotOf accepts a null input, so a bad number or state ends here with the error
  // StatementParamAt has set.
  if (DsSlot* slot = InputSlotOf(input)) MarkInputSet(input, slot);
}

// ---------------------------------------------------------------------------------------------
// Result columns.

uint32_t StatementResultColumnCount(const SqlStatement* statement) {
  const DsExprListProgram* list = SelectListOf(statement);
  return list == nullptr ? 0 : list->count;
}

// Hands out the whole list, which callers pass back to ColumnListLength and ResultColumnAt to
// count and index its columns.
const DsExprListProgram* StatementFirstResultColumn(const SqlStatement* statement) {
  return SelectListOf(statement);
}

uint32_t ColumnListLength(const DsExprListProgram* list) {
  return list == nullptr ? 0 : list->count;
}

const DsSlot* ResultColumnAt(const DsExprListProgram* list, uint32_t n) {
  const DsSlot* slot = SlotOfList(list, n);
  if (slot == nullptr) SetError(SqlCode::kBadArgument);
  return slot;
}

// Asks for no open cursor: the slot is part of the plan, and the value in it depends on the rows
// read so far.
const DsSlot* StatementResultColumnAt(SqlStatement* statement, uint32_t n) {
  const DsSlot* slot = ColumnSlot(statement, n);
  if (slot == nullptr) SetError(SqlCode::kBadArgument);
  return slot;
}

bool StatementResultColumnType(SqlStatement* statement, uint32_t n, SqlType& type,
                               uint16_t& width) {
  // SelectListOf must be tested first, since a list from it proves that the statement and its
  // compiled plan exist, and the next test goes through both.
  if (SelectListOf(statement) == nullptr || n == 0 ||
      n > statement->compiled->ResultItems().size()) {
    SetError(SqlCode::kBadArgument);
    return false;
  }
  const DsExpr* item = statement->compiled->ResultItems()[n - 1];
  type = static_cast<SqlType>(item->type);
  width = item->width;
  return true;
}

// In doubt the answer is NULL: a cursor that is not open and a bad column number both give true.
// The bad number sets no error here, unlike in FetchResultColumn.
bool ResultColumnIsNull(SqlStatement* statement, uint32_t n) {
  if (OpenCursorOf(statement) == nullptr) return true;
  const DsSlot* slot = ColumnSlot(statement, n);
  return slot == nullptr || slot->null;
}

bool FetchResultColumn(SqlStatement* statement, uint32_t n, ValueRef& host) {
  if (OpenCursorOf(statement) == nullptr) return false;
  const DsSlot* slot = StatementResultColumnAt(statement, n);
  if (slot == nullptr) return false;
  // A NULL column leaves host untouched and still counts as success, so callers need
  // ResultColumnIsNull to tell it from a value.
  if (!slot->null) host.Assign(slot->value);
  return !ErrorPending();
}

uint16_t StatementResultId(SqlStatement* statement) {
  if (statement == nullptr) return kNoCursorId;
  if (statement->open_cursor != nullptr) return statement->open_cursor->Id();
  // An id is allocated when first asked for and then kept on the statement, so later calls without
  // an open cursor give the same one.
  if (statement->result_id == kNoResultId && statement->database != nullptr) {
    statement->result_id = AllocateCursorId(*statement->database, engine_context.connection_number);
  }
  return statement->result_id;
}

uint16_t StatementScanTableId(const SqlStatement* statement) {
  if (statement == nullptr || statement->compiled == nullptr) return kNoTableId;
  const DsDmlStatement* dml = statement->compiled->Dml();
  // Only a data change with a target scan has a table to name; other statements give kNoTableId.
  if (dml == nullptr || dml->target == nullptr) return kNoTableId;
  return dml->target->TableId();
}

std::string StatementPlanText(const SqlStatement* statement) {
  if (statement == nullptr || statement->compiled == nullptr) return DsDfoPlanString(nullptr);
  return CompiledPlanText(*statement->compiled);
}

// ---------------------------------------------------------------------------------------------
// State checks.

bool CheckStatementHandle(const SqlStatement* statement) {
  if (statement != nullptr) return true;
  SetError(SqlCode::kStatementInvalid);
  return false;
}
bool CheckStatementPrepared(const SqlStatement* statement) {
  return StateIs(statement, SqlStatementState::kPrepared);
}
bool CheckStatementCursorOpen(const SqlStatement* statement) {
  return StateIs(statement, SqlStatementState::kCursorOpen);
}
bool CheckStatementState(const SqlStatement* statement, SqlStatementState state) {
  return StateIs(statement, state);
}

// ---------------------------------------------------------------------------------------------
// Positioned changes.

namespace {

// A null, uncompiled or non-query statement sets the same error. The statement's state is not
// looked at here.
DsQueryCursor* QueryCursorOf(SqlStatement* statement) {
  if (statement == nullptr || statement->compiled == nullptr ||
      statement->kind != SqlStatementKind::kQuery) {
    SetError(SqlCode::kQueryNotUpdatable);
    return nullptr;
  }
  return &statement->compiled->QueryCursor();
}

}  // namespace

bool StatementBeginUpdate(SqlStatement* statement) {
  DsQueryCursor* q = QueryCursorOf(statement);
  // The argument picks the overload that takes a DsQueryCursor, so this is no recursion. The other
  // positioned changes below forward in the same way.
  return q != nullptr && StatementBeginUpdate(*q);
}
bool StatementApplyUpdate(SqlStatement* statement) {
  DsQueryCursor* q = QueryCursorOf(statement);
  return q != nullptr && StatementApplyUpdate(*q);
}

bool StatementDeleteCurrentRow(SqlStatement* statement) {
  DsQueryCursor* q = QueryCursorOf(statement);
  return q != nullptr && StatementDeleteCurrentRow(*q);
}
bool StatementDeleteCurrentRowOfTable(SqlStatement* statement, std::string_view name) {
  DsQueryCursor* q = QueryCursorOf(statement);
  return q != nullptr && StatementDeleteCurrentRowOfTable(*q, name);
}
bool BuildInsertStatement(SqlStatement* statement, std::string& text) {
  DsQueryCursor* q = QueryCursorOf(statement);
  return q != nullptr && BuildInsertStatementText(*q, text);
}

namespace {

// Shows the row buffer's values and NULLs in the scan's column slots.
void RefreshScanSlots(DsTableScanBase& scan) { scan.LoadRow(scan.Row()); }

}  // namespace

bool StatementLocateResultColumn(SqlStatement* statement, uint32_t n,
                                 StatementUpdateTarget& target) {
  // Cleared before the first check, so a failed call leaves no pointers of an earlier one in
  // target.
  target = StatementUpdateTarget{};
  DsQueryCursor* q = QueryCursorOf(statement);
  if (q == nullptr) return false;
  const DsExprListProgram* items = q->root == nullptr ? nullptr : q->root->SelectList();
  if (items == nullptr || n == 0 || n > items->count) {
    SetError(SqlCode::kBadArgument);
    return false;
  }
  const DsExpr* item = items->items[n - 1] == nullptr ? nullptr : items->items[n - 1]->root;
  if (!StatementCheckColumnUpdatable(*q, item)) return false;
  for (DsTableScanBase* scan : DsPlanTableScans(q->root)) {
    // The column is found by the identity of its slot and not by name, which also tells two scans
    // of the same table apart in a self-join.
    const int column = scan->ColumnOfSlot(item->slot);
    if (column < 0) continue;
    target.table = &scan->Table();
    // This points at the scan's own row buffer: whatever is written through target changes the
    // scan's current row in place.
    target.row = &scan->Row();
    target.column = static_cast<uint16_t>(column);
    return true;
  }
  SetError(SqlCode::kNotUpdatable);
  return false;
}

namespace {

// Finds the column, lets set change the row buffer, then brings the scan's slots up to date. Both
// ways of changing a column go through here, so neither can forget the last step.
bool SetLocatedColumn(SqlStatement* statement, uint32_t n,
                      const std::function<void(const StatementUpdateTarget&)>& set) {
  StatementUpdateTarget target;
  if (!StatementLocateResultColumn(statement, n, target)) return false;
  set(target);
  // Column reads come from the slots and not from the row buffer, so without a reload they would
  // still show the old value. The scan is recognized by the address of its row.
  for (DsTableScanBase* scan : DsPlanTableScans(statement->compiled->QueryCursor().root)) {
    if (&scan->Row() == target.row) RefreshScanSlots(*scan);
  }
  return !ErrorPending();
}

}  // namespace

bool StatementSetUpdateColumn(SqlStatement* statement, uint32_t n, bool is_null,
                              const ValueRef* value, bool to_default) {
  // The default goes before NULL, and NULL before a value. With neither flag set, a null value
  // pointer also falls through and stores NULL.
  if (!to_default && !is_null && value != nullptr) {
    return StatementStoreUpdateColumn(statement, n,
                                      [value](ValueRef& column) { column.Assign(*value); });
  }
  return SetLocatedColumn(statement, n, [to_default](const StatementUpdateTarget& target) {
    if (to_default) {
      ApplyColumnDefault(*target.table, target.column, *target.row, false);
    } else {
      target.row->SetColumnNull(target.column, true);
    }
  });
}

bool StatementStoreUpdateColumn(SqlStatement* statement, uint32_t n,
                                const std::function<void(ValueRef&)>& store) {
  return SetLocatedColumn(statement, n, [&store](const StatementUpdateTarget& target) {
    // The column must stop being NULL before it is written; if that fails, store is not called.
    if (!target.row->SetColumnNull(target.column, false)) return;
    ValueRef column = target.row->Column(target.column);
    store(column);
  });
}

void StatementCancelUpdate(SqlStatement* statement) {
  if (statement == nullptr || statement->compiled == nullptr) return;
  // Only the mode ends here. Values already written stay in the row buffers until
  // StatementRestoreRowImages or another row load replaces them.
  statement->compiled->QueryCursor().update_mode = false;
}

void StatementSaveRowImages(SqlStatement* statement, std::vector<std::vector<uint8_t>>& images) {
  images.clear();
  if (statement == nullptr || statement->compiled == nullptr) return;
  // One image per scan, in the order of DsPlanTableScans. Restoring pairs them by position, so
  // both functions must walk the same plan.
  for (DsTableScanBase* scan : DsPlanTableScans(statement->compiled->QueryCursor().root)) {
    const std::span<const uint8_t> image = std::as_const(scan->Row()).Image();
    // The bytes are copied because the span only views the scan's buffer, which later changes
    // overwrite.
    images.emplace_back(image.begin(), image.end());
  }
}

void StatementRestoreRowImages(SqlStatement* statement,
                               const std::vector<std::vector<uint8_t>>& images) {
  if (statement == nullptr || statement->compiled == nullptr) return;
  const std::vector<DsTableScanBase*> scans =
      DsPlanTableScans(statement->compiled->QueryCursor().root);
  // A different count means that the images cannot belong to this plan's scans, so nothing is
  // restored, not even in part.
  if (scans.size() != images.size()) return;
  for (size_t i = 0; i < scans.size(); ++i) {
    scans[i]->Row().CopyFrom(images[i]);
    // The slots are reloaded along with each row, or column reads would go on showing the changed
    // values.
    RefreshScanSlots(*scans[i]);
  }
}

// ---------------------------------------------------------------------------------------------
// Describing result columns.

DsColumnDescription SqlStatement::DescribeColumnName(uint16_t n) const {
  // The describing members ask for no particular state and pass n on unchecked; without a compiled
  // query they are answered by the shared empty columns of ColumnsOf.
  return ColumnsOf(*this).DescribeName(n);
}
DsColumnDescription SqlStatement::DescribeColumnQualified(uint16_t n) const {
  return ColumnsOf(*this).DescribeQualified(n);
}
DsColumnDescription SqlStatement::DescribeBaseColumn(uint16_t n) const {
  return ColumnsOf(*this).DescribeBaseColumn(n);
}
DsColumnDescription SqlStatement::DescribeColumnLabel(uint16_t n) const {
  return ColumnsOf(*this).DescribeLabel(n);
}
DsColumnNameKind SqlStatement::DescribeColumnKind(uint16_t n) const {
  return ColumnsOf(*this).DescribeKind(n);
}
uint16_t SqlStatement::FindColumnByName(std::string_view name) const {
  return ColumnsOf(*this).FindColumnByName(name);
}

}  // namespace zm
