/*
 * Compiles a query or a data-changing statement: it ties table and column names to the catalog,
 * binds and type-checks the expressions of every block, and leaves the result in a
 * DsCompiledStatement. DsCompileParsedStatement drives a DsCompiler through CompileStatement and
 * then PlanStatement. Blocks are compiled recursively, FROM first, because the other clauses look
 * up their names in the collected FROM items. The steps share bind.current_block, the per-block
 * Info records and the sets of select items bound so far. Errors are raised as a StatementUnwind,
 * which ends the whole compilation.
 */
#include "zmprov/query/compile/query_compile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/bind/bind_expr.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/compile/query_compiler.h"
#include "zmprov/query/compile/statement_codes.h"
#include "zmprov/query/parse/parse_text.h"

namespace zm {
namespace {

constexpr uint8_t kUntypedNullType = 19;  // tinyint: what an untyped NULL select item becomes

// Names are compared by CollationCompareNames and not byte by byte, so every name lookup here
// follows the same rule.
bool SameName(std::string_view a, const char* b, uint32_t b_length) {
  return CollationCompareNames(reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                               reinterpret_cast<const uint8_t*>(b), b_length) == 0;
}

bool IsLongTypeCode(uint8_t type) { return IsLongType(static_cast<SqlType>(type)); }

// Records the status with its parameters in the current SQLCA, then unwinds to the statement's
// recovery point.
void RecordAndUnwind(int32_t sqlcode, uint32_t position, const char* param1, const char* param2) {
  // The first error recorded wins: a pending one keeps its code and parameters, while the throw
  // below still carries the code passed in. A param2 without a param1 is not recorded.
  if (!ErrorPending()) {
    const auto code = static_cast<SqlCode>(sqlcode);
    if (param1 != nullptr && param2 != nullptr) {
      SetErrorStr2(code, param1, param2);
    } else if (param1 != nullptr) {
      SetErrorStr(code, param1);
    } else {
      SetError(code);
    }
  }
  throw StatementUnwind{sqlcode, position};
}

}  // namespace

// A declared width of 0 stands for the type's default width, so callers get the width to compute
// with, not the raw catalog value.
void DsColumnTypeOf(const TableDefinition& table, uint16_t column, uint8_t& type, uint16_t& width) {
  const ColumnDefinition& c = table.columns[column];
  type = TypeCode(c.Type());
  width = c.width == 0 ? DefaultTypeWidth(c.Type()) : c.width;
}

bool DsIsQueryOrDmlKind(SqlStatementKind kind) {
  switch (kind) {
    case SqlStatementKind::kQuery:
    case SqlStatementKind::kInsertSelect:
    case SqlStatementKind::kInsertValues:
    case SqlStatementKind::kUpdate:
    case SqlStatementKind::kDelete:
    case SqlStatementKind::kLoadTable:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// The compiled statement.

DsCompiledStatement::DsCompiledStatement() : statement_(std::make_unique<SqlStatement>()) {}

DsCompiledStatement::~DsCompiledStatement() {
  // Operators close their cursors and drop their temporary tables before the arena goes.
  subqueries_.clear();
  // The plan and its sub-queries are released here in the body, because members left to themselves
  // would go in reverse order of declaration, which need not put the arena last.
  dml_.reset();
  plan_ = DsPlan();
}

// Inputs are numbered from 0 in the order CompileStatement collected them; `i` must be below their
// count.
DsSlot* DsCompiledStatement::InputSlot(size_t i) const { return inputs_[i]->slot; }

// Puts the run back to its starting state between executions. The state bytes are zeroed in place,
// and the pointer to them is taken anew so that it follows state_ if its storage has moved.
void DsCompiledStatement::ResetRun() {
  std::fill(state_.begin(), state_.end(), uint8_t{0});
  run_.state = state_.data();
  run_.eval = &eval_;
  run_.active = {};
  run_.row_counter = 0;
}

std::string DsCompiledStatement::PlanText() const {
  if (root_ == nullptr) return DsDfoPlanString(nullptr);
  return DsDfoPlanString(root_, plan_roots_);
}

bool DsCompileStatementText(std::string_view text, DsCompiledStatement& out,
                            const DsCompileOptions& options) {
  // The raiser has to be in place before any code that can raise. DsCompileParsedStatement
  // installs it again because it is an entry point of its own.
  SetStatementRaiser(RecordAndUnwind);
  DatabaseObject* db = engine_context.database;
  if (db == nullptr) {
    SetError(SqlCode::kInternalError);
    return false;
  }
  if (DsParseStatement(*out.statement_, text) != 0) return false;
  return DsCompileParsedStatement(out, options);
}

bool DsCompileParsedStatement(DsCompiledStatement& out, const DsCompileOptions& options) {
  SetStatementRaiser(RecordAndUnwind);
  DatabaseObject* db = engine_context.database;
  if (db == nullptr) {
    SetError(SqlCode::kInternalError);
    return false;
  }
  SqlStatement& s = *out.statement_;
  // Other kinds must be turned away here: CompileStatement sends whatever is neither a query nor a
  // LOAD to CompileDml, which expects a target table.
  if (!DsIsQueryOrDmlKind(s.kind)) {
    SetError(SqlCode::kSyntaxError);
    return false;
  }
  // Both phases sit in one try block, so an error in either ends here. Planning starts only when
  // the whole tree has been bound.
  try {
    DsCompiler compiler(out, options, *db);
    compiler.CompileStatement();
    compiler.PlanStatement();
  } catch (const StatementUnwind& unwind) {
    s.sqlcode = unwind.sqlcode;
    s.error_position = unwind.position;
    // RecordAndUnwind has normally recorded the error by now; this covers an unwind thrown without
    // a record.
    if (!ErrorPending()) SetError(static_cast<SqlCode>(unwind.sqlcode));
    return false;
  }
  // An error recorded without a throw fails the compilation as well.
  return !ErrorPending();
}

// ---------------------------------------------------------------------------------------------
// The compiler.

DsCompiler::DsCompiler(DsCompiledStatement& o, const DsCompileOptions& opts, DatabaseObject& d)
    : out(o),
      options(opts),
      db(d),
      statement(*o.statement_),
      arena(o.statement_->arena),
      bind(o.statement_->arena),
      expr(o.statement_->arena, o.eval_, this) {
  // Lets the binder call back into this object, for instance to have a name looked up by
  // ResolveName.
  bind.hooks = this;
}

// Callers count on this not returning: TableOf dereferences its pointer right after the null test
// that raises. The throw in RecordAndUnwind is what makes that hold, so a raiser that returned
// would break them.
void DsCompiler::Raise(SqlCode code, uint32_t position, const char* param1, const char* param2) {
  RaiseAtStatement(static_cast<int32_t>(code), position, param1, param2);
}

// The scan must have gone through ResolveTable. One without a table id, such as a dummy scan, ends
// in an internal error.
TableDefinition& DsCompiler::TableOf(const DsDfo* scan) {
  TableDefinition* t = db.Table(TableIdOf(scan));
  if (t == nullptr) Raise(SqlCode::kInternalError, 0);
  return *t;
}

uint16_t DsCompiler::TableIdOf(const DsDfo* scan) const {
  const auto it = table_ids_.find(scan);
  return it == table_ids_.end() ? kNoTableId : it->second;
}

// Searches the columns in catalog order and stops at the first match. The output arguments are
// written only on success.
bool DsCompiler::FindColumn(const DsDfo* scan, std::string_view name, uint16_t& column,
                            SqlType& type, uint16_t& width) {
  const TableDefinition& t = TableOf(scan);
  for (uint16_t i = 0; i < static_cast<uint16_t>(t.columns.size()); ++i) {
    const std::string& n = t.columns[i].name;
    if (!SameName(name, n.data(), static_cast<uint32_t>(n.size()))) continue;
    uint8_t code = 0;
    DsColumnTypeOf(t, i, code, width);
    type = static_cast<SqlType>(code);
    column = i;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Names.

DsExpr* DsCompiler::ResolveName(DsBindContext&, DsExpr* name) {
  // Aliases of the select list are tried before columns, so an alias hides a column of the same
  // name, except inside the item that carries the alias.
  if (name->kind == DsExprKind::kName) {
    if (DsExpr* aliased = ResolveAlias(name)) return aliased;
    return ResolveColumn({}, {name->text, name->length}, name->position,
                         name->position + name->length);
  }
  // Anything else is taken as a qualified name, with the qualifier on the left and the column on
  // the right. The range passed on runs from the start of the qualifier to the end of the column,
  // so an error can quote both.
  const DsExpr* qualifier = name->left;
  const DsExpr* column = name->right;
  return ResolveColumn({qualifier->text, qualifier->length}, {column->text, column->length},
                       qualifier->position, column->position + column->length);
}

DsExpr* DsCompiler::ResolveAlias(DsExpr* name) {
  DsDfo* block = bind.current_block;
  // Only the current block's aliases are searched. Those of enclosing blocks stay out of reach,
  // while columns are looked up outwards as well.
  if (block == nullptr) return nullptr;
  for (DsExpr* cell = block->alias_list; cell != nullptr; cell = cell->right) {
    const DsExpr* alias = cell->left;
    if (alias == nullptr || alias->alias_cell == nullptr) continue;
    DsExpr* item = alias->alias_cell;
    if (!SameName({alias->text, alias->length}, name->text, name->length)) continue;
    // binding_cells_ is a stack of the items being bound, innermost last. In `a + 1 AS a` the
    // inner a finds its own item on top, is skipped and goes on to the columns. In `a AS b, b AS
    // a` the first item starts binding the second, whose b leads back to the bottom of the stack
    // and raises.
    const auto binding = std::find(binding_cells_.begin(), binding_cells_.end(), item);
    if (binding != binding_cells_.end()) {
      // An item's own alias names a column inside it; an alias whose item is bound further
      // out leads back to where the binding started.
      if (binding + 1 == binding_cells_.end()) continue;
      Raise(SqlCode::kAliasUsedBeforeDefinition, name->position,
            arena.CopyText(name->text, name->length));
    }
    // The cell is marked before it is bound, and BindSelectList checks the same set, so an item is
    // bound once whether an alias or the select list gets to it first.
    if (bound_cells_.insert(item).second) {
      binding_cells_.push_back(item);
      // Aggregates are allowed here whatever the clause that uses the alias permits. Clauses that
      // forbid them test kExprHasAggregate once they are bound.
      BindIn(block, &item->left, true);
      binding_cells_.pop_back();
    }
    // Each use gets its own copy, as binding and later steps may change nodes in place. The copy
    // takes the position of the use, so errors point there and not at the select item.
    DsExpr* copy = DsCopyExpr(arena, item->left);
    copy->position = name->position;
    return copy;
  }
  return nullptr;
}

DsExpr* DsCompiler::ResolveColumn(std::string_view qualifier, std::string_view name,
                                  uint32_t position, uint32_t end) {
  // Builds the name for an error message. A qualified name is quoted from the statement text, so
  // `t.a` appears as written; without a qualifier, or when the range runs past the text, the
  // column name alone is used.
  auto as_written = [&]() -> const char* {
    if (qualifier.empty() || statement.text == nullptr || end > statement.text_length) {
      return arena.CopyText(name.data(), static_cast<uint32_t>(name.size()));
    }
    return arena.CopyText(statement.text + position, end - position);
  };
  // A table that has a correlation name matches its table name only weakly: an enclosing block
  // whose table answers to the name itself is the one meant (t.a inside a sub-query over
  // "t AS t2" is the outer t's column).
  DsExpr* weak = nullptr;
  // The search goes from the current block outwards and stops at the first good match, so inner
  // names hide outer ones.
  for (DsDfo* b = bind.current_block; b != nullptr; b = Info(b).enclosing) {
    DsColumnRequest r;
    r.qualifier = qualifier;
    r.name = name;
    r.position = position;
    // The request is shared by all FROM items of the block and the loop does not stop at a match,
    // since a second match is what makes the name ambiguous.
    for (DsDfo* item : Info(b).from_items) {
      DsDfoResolveColumn(arena, item, r, *this);
      if (r.ambiguous) Raise(SqlCode::kAmbiguousColumn, position, as_written());
    }
    if (r.reference == nullptr) continue;
    const bool by_table_name_only =
        r.match == DsMatchKind::kTableName && r.reference->kind == DsExprKind::kColumnRef &&
        r.reference->row_source != nullptr && r.reference->row_source->alias != nullptr;
    if (!by_table_name_only) return r.reference;
    // The innermost weak match is kept and is used only when no enclosing block has a better one.
    if (weak == nullptr) weak = r.reference;
  }
  if (weak != nullptr) return weak;
  Raise(SqlCode::kColumnNotFound, position, as_written());
}

// Tells which block a column belongs to. A column of an outer table used inside a sub-query gives
// the outer block, because the owner is recorded per FROM item; an item with no recorded owner
// counts as the current block's.
DsDfo* DsCompiler::BlockOfColumn(const DsExpr* ref) {
  const DsDfo* item = ref->kind == DsExprKind::kColumnRef ? ref->row_source : ref->block;
  const auto it = owner_of_item_.find(item);
  return it == owner_of_item_.end() ? bind.current_block : it->second;
}

bool DsCompiler::BlockHasAggregate(DsDfo* block) {
  return block != nullptr && Info(block).has_aggregate;
}

void DsCompiler::MarkBlockAggregate(DsDfo* block) {
  if (block != nullptr) Info(block).has_aggregate = true;
}

// Accepts one distinct argument per block. With count(distinct a) noted, sum(distinct a) passes
// and sum(distinct b) gives false. Exact conversions are stripped before comparing, so a
// conversion the binder added does not make equal arguments differ. Without a block, nothing is
// noted and the answer is true.
bool DsCompiler::NoteDistinctAggregate(DsDfo* block, DsExpr* argument) {
  if (block == nullptr) return true;
  DsBlockInfo& info = Info(block);
  if (info.distinct_aggregate) {
    return argument != nullptr && info.distinct_argument != nullptr &&
           DsExprEqual(DsThroughExactConversions(argument),
                       DsThroughExactConversions(info.distinct_argument));
  }
  info.distinct_aggregate = true;
  info.distinct_argument = argument;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Query blocks.

void DsCompiler::BindIn(DsDfo* block, DsExpr** slot, bool aggregates_allowed) {
  if (*slot == nullptr) return;
  // Calls nest: binding one clause can reach ResolveAlias, which binds a select item through this
  // method again. The outer call's block and aggregate setting must therefore be put back at the
  // end.
  DsDfo* saved_block = bind.current_block;
  const bool saved_allowed = bind.aggregates_allowed;
  // Sub-queries of the clause see the block's names.
  bind.current_block = block;
  // Sub-queries are compiled before the expression around them is bound, so the types of their
  // select items are known by then.
  CompileSubqueriesIn(*slot);
  bind.current_block = block;
  bind.aggregates_allowed = aggregates_allowed;
  DsBindExpr(bind, slot);
  bind.current_block = saved_block;
  bind.aggregates_allowed = saved_allowed;
}

// Walks the tree with its own stack and compiles each sub-query it meets, with the current block
// as the enclosing one. It does not step into a sub-query's block, as CompileBlock takes care of
// what lies inside.
void DsCompiler::CompileSubqueriesIn(DsExpr* root) {
  std::vector<DsExpr*> stack{root};
  while (!stack.empty()) {
    DsExpr* node = stack.back();
    stack.pop_back();
    if (node == nullptr) continue;
    if ((node->kind == DsExprKind::kSubQ || node->kind == DsExprKind::kSubQueryRef) &&
        node->block != nullptr) {
      // Derived-table columns name blocks of the FROM list, compiled already.
      if (!Info(node->block).compiled) CompileBlock(node->block, bind.current_block);
      if (node->kind == DsExprKind::kSubQueryRef) {
        const std::vector<DsExpr*> items = SelectItems(node->block);
        // A reference takes type and width from the select item it numbers, unless it has a type
        // already, as those made by ExpandStar may have.
        if (node->column < items.size() && node->type == 0) {
          node->type = items[node->column]->type;
          node->width = items[node->column]->width;
        }
      }
    }
    stack.push_back(node->left);
    stack.push_back(node->right);
    stack.push_back(node->then_expr);
    stack.push_back(node->else_expr);
  }
}

// For a union these are the columns CompileUnion built, so the list is empty until the block is
// compiled. For a plain block the items are bound and typed only after BindSelectList.
std::vector<DsExpr*> DsCompiler::SelectItems(DsDfo* block) {
  if (block->query_expression) return Info(block).union_columns;
  std::vector<DsExpr*> items;
  for (DsExpr* cell = block->select_list; cell != nullptr; cell = cell->right) {
    items.push_back(cell->left);
  }
  return items;
}

void DsCompiler::CompileBlock(DsDfo* block, DsDfo* enclosing) {
  DsBlockInfo& info = Info(block);
  if (info.compiled) return;
  // Set before the work starts, so meeting the block again returns at once instead of compiling it
  // twice. The enclosing block is also set first, because column lookup walks outwards along it.
  info.compiled = true;
  info.enclosing = enclosing;
  if (block->query_expression) {
    CompileUnion(block);
    BindOrderBy(block);
    return;
  }
  DsDfo* saved = bind.current_block;
  bind.current_block = block;
  std::vector<DsDfo*> predicates;
  // Predicates are gathered during the walk and bound later, since they may name any FROM item
  // and, through aliases, any select item.
  CompileFrom(block, block->input, predicates);
  // The star can be expanded only now that the FROM items and their columns are known, and it must
  // come before BindSelectList, which then treats the new cells like written ones.
  if (block->star && block->select_list == nullptr) ExpandStar(block);
  BindSelectList(block);
  for (DsDfo* op : predicates) {
    BindIn(block, &op->predicate, false);
    if (!DsIsBoolean(op->predicate)) Raise(SqlCode::kTypeNotAllowed, op->predicate->position);
    // An alias of an aggregate brings the aggregate along.
    if ((op->predicate->flags & kExprHasAggregate) != 0) {
      Raise(SqlCode::kAggregateNotAllowed, op->predicate->position);
    }
  }
  for (DsExpr* cell = block->group_by; cell != nullptr; cell = cell->right) {
    BindIn(block, &cell->left, false);
    // Values of a long type cannot be used as grouping keys; the same test guards ORDER BY.
    if (IsLongTypeCode(cell->left->type)) Raise(kLongColumnOrdering, cell->left->position);
    if ((cell->left->flags & kExprHasAggregate) != 0) {
      Raise(SqlCode::kAggregateNotAllowed, cell->left->position);
    }
    // The list cell repeats the type and width of its expression, as select and ORDER BY cells do.
    cell->type = cell->left->type;
    cell->width = cell->left->width;
  }
  if (block->having != nullptr) {
    BindIn(block, &block->having, true);
    if (!DsIsBoolean(block->having)) Raise(SqlCode::kTypeNotAllowed, block->having->position);
  }
  // Comes last because it reads has_aggregate, which binding the select list or HAVING may have
  // set.
  BindOrderBy(block);
  bind.current_block = saved;
}

// Walks the operator tree below a block from left to right. Tables and derived tables become FROM
// items in that order, which is also the column order of a star; conditions are collected
// innermost first.
void DsCompiler::CompileFrom(DsDfo* block, DsDfo* op, std::vector<DsDfo*>& predicates) {
  if (op == nullptr) return;
  switch (op->kind) {
    case DsDfoKind::kTableScan:
      // May turn the scan into a dummy scan. It is entered as a FROM item either way.
      ResolveTable(op);
      Info(block).from_items.push_back(op);
      owner_of_item_[op] = block;
      return;
    case DsDfoKind::kDummyScan:
      Info(block).from_items.push_back(op);
      owner_of_item_[op] = block;
      return;
    case DsDfoKind::kFilter:
      CompileFrom(block, op->input, predicates);
      predicates.push_back(op);
      return;
    case DsDfoKind::kJoin:
    case DsDfoKind::kLeftJoin:
      CompileFrom(block, op->input, predicates);
      CompileFrom(block, op->inner, predicates);
      if (op->predicate != nullptr) predicates.push_back(op);
      return;
    case DsDfoKind::kSubQueryRoot:
    case DsDfoKind::kRoot: {
      // A derived table sees the names around the block, not its sibling FROM items.
      CompileBlock(op, Info(block).enclosing);
      // Needs the number of select items, so it has to follow CompileBlock.
      CheckDerivedColumnNames(op);
      Info(block).from_items.push_back(op);
      owner_of_item_[op] = block;
      return;
    }
    default:
      Raise(SqlCode::kSyntaxError, 0);
  }
}

// A derived table's written column names: one for each select item, none twice.
void DsCompiler::CheckDerivedColumnNames(DsDfo* derived) {
  if (derived->derived_columns == nullptr) return;
  const std::vector<DsExpr*> items = SelectItems(derived);
  const uint32_t names = DsListLength(derived->derived_columns);
  const char* table =
      derived->derived_name != nullptr
          ? arena.CopyText(derived->derived_name->text, derived->derived_name->length)
          : "";
  // With two names for three items the error points at the third item and reports number 3, the
  // first column left without a name.
  if (names < items.size()) {
    const std::string n = std::to_string(names + 1);
    Raise(SqlCode::kDerivedTableFewerNames, items[names]->position, table, n.c_str());
  }
  if (names > items.size()) {
    DsExpr* cell = derived->derived_columns;
    // Steps to the first surplus name: with two items and three names, to the third.
    for (size_t i = 0; i < items.size(); ++i) cell = cell->right;
    const std::string n = std::to_string(items.size() + 1);
    Raise(SqlCode::kDerivedTableMoreNames, cell->position, table, n.c_str());
  }
  for (DsExpr* a = derived->derived_columns; a != nullptr; a = a->right) {
    const DsExpr* an = a->left != nullptr ? a->left : a;
    // Compares each name with those before it, so every pair is tested once. In (x, y, x) the
    // error points at the last x.
    for (DsExpr* b = derived->derived_columns; b != a; b = b->right) {
      const DsExpr* bn = b->left != nullptr ? b->left : b;
      if (SameName({an->text, an->length}, bn->text, bn->length)) {
        Raise(SqlCode::kAmbiguousColumn, an->position, arena.CopyText(an->text, an->length));
      }
    }
  }
}

void DsCompiler::ResolveTable(DsDfo* scan) {
  const DsExpr* name = scan->table_name;
  if (name == nullptr) Raise(SqlCode::kSyntaxError, 0);
  const std::string_view text(name->text, name->length);
  // A system table's definition is made the first time a statement names it; a failure to make
  // it (no free temporary slot, say) is recorded already and ends the statement with its code.
  const uint16_t id = db.LookupTableId(text);
  // This test must come before the one for kNoTableId, or such a failure would be reported as a
  // table that does not exist.
  if (ErrorPending()) Raise(PendingErrorCode(), name->position);
  if (id == kNoTableId) {
    // The name dummy is tried only after the catalog lookup has found nothing, so a real table of
    // that name is used first. A dummy scan gets no entry in table_ids_.
    if (SameName("dummy", name->text, name->length)) {
      scan->kind = DsDfoKind::kDummyScan;
      return;
    }
    Raise(SqlCode::kTableNotFound, name->position, arena.CopyText(name->text, name->length));
  }
  table_ids_[scan] = id;
}

// Builds a column reference with its type and width filled in, for a column known by number, so no
// name lookup is needed.
DsExpr* DsCompiler::TargetColumnRef(DsDfo* scan, uint16_t column, uint32_t position) {
  DsExpr* ref = DsMakeNode(arena, DsExprKind::kColumnRef, position);
  ref->row_source = scan;
  ref->column = column;
  DsColumnTypeOf(TableOf(scan), column, ref->type, ref->width);
  return ref;
}

void DsCompiler::ExpandStar(DsDfo* block) {
  DsExpr* head = nullptr;
  const uint32_t at = block->star_position;
  // Columns come out in FROM order and then in table order: a table of three columns joined to one
  // of two gives five cells. They all carry the position of the star.
  for (DsDfo* item : Info(block).from_items) {
    if (item->kind == DsDfoKind::kDummyScan) {
      // A dummy table has a single column, the constant 0.
      head = DsAppendList(
          head, DsMakeList(arena, DsMakeIntegerConstant(arena, at, 0), DsOp::kItemList, at));
    } else if (item->kind == DsDfoKind::kTableScan) {
      const TableDefinition& t = TableOf(item);
      for (uint16_t c = 0; c < static_cast<uint16_t>(t.columns.size()); ++c) {
        head = DsAppendList(head,
                            DsMakeList(arena, TargetColumnRef(item, c, at), DsOp::kItemList, at));
      }
    } else {
      // A derived table's columns are numbered references into its block. That block was compiled
      // during the FROM walk, so the types can be copied here.
      const std::vector<DsExpr*> items = SelectItems(item);
      for (size_t c = 0; c < items.size(); ++c) {
        DsExpr* ref = DsMakeSubQueryRef(arena, item, static_cast<uint16_t>(c), at);
        ref->type = items[c]->type;
        ref->width = items[c]->width;
        head = DsAppendList(head, DsMakeList(arena, ref, DsOp::kItemList, at));
      }
    }
  }
  block->select_list = head;
}

void DsCompiler::BindSelectList(DsDfo* block) {
  // Only the outermost block of a query describes result columns to the caller.
  const bool describe = block->top_block && statement.kind == SqlStatementKind::kQuery;
  uint16_t number = 0;
  for (DsExpr* cell = block->select_list; cell != nullptr; cell = cell->right, ++number) {
    // The written node is read for its names before binding, which may put another node into
    // cell->left.
    DsExpr* written = cell->left;
    std::optional<std::string> alias;
    if (cell->alias_cell != nullptr)
      alias.emplace(cell->alias_cell->text, cell->alias_cell->length);
    std::optional<std::string> qualifier;
    std::optional<std::string> column;
    DsColumnNameKind kind = DsColumnNameKind::kExpression;
    if (written->kind == DsExprKind::kName) {
      kind = DsColumnNameKind::kTableColumn;
      column.emplace(written->text, written->length);
    } else if (written->kind == DsExprKind::kBinary && written->code == DsOp::kQualifiedName) {
      kind = DsColumnNameKind::kTableColumnWithTable;
      qualifier.emplace(written->left->text, written->left->length);
      column.emplace(written->right->text, written->right->length);
    }
    // A derived table's column keeps the name it was written with once binding replaced it.
    if (block->derived_table && cell->alias_cell == nullptr && column) {
      // The alias node and the cell point at each other, as with a written alias. It is not added
      // to alias_list, so ResolveAlias does not find it inside the block.
      DsExpr* implicit = DsMakeNode(arena, DsExprKind::kAlias, written->position);
      const std::string& name = *column;
      implicit->text = arena.CopyText(name.data(), name.size());
      implicit->length = static_cast<uint32_t>(name.size());
      implicit->alias_cell = cell;
      cell->alias_cell = implicit;
    }
    // A query's parameter alone as an item has nothing to take its type from.
    if (written->kind == DsExprKind::kInput && statement.kind == SqlStatementKind::kQuery) {
      Raise(SqlCode::kTypeNotAllowed, written->position);
    }
    // The item may be bound already, if an earlier item used its alias.
    if (bound_cells_.insert(cell).second) {
      binding_cells_.push_back(cell);
      BindIn(block, &cell->left, true);
      binding_cells_.pop_back();
    }
    DsExpr* item = cell->left;
    if (DsIsBoolean(item)) Raise(SqlCode::kTypeNotAllowed, item->position);
    if (item->type == 0) item->type = kUntypedNullType;
    cell->type = item->type;
    cell->width = item->width;
    if (!describe) continue;
    std::optional<std::pair<uint16_t, uint16_t>> base;
    if (item->kind == DsExprKind::kColumnRef && item->row_source != nullptr) {
      // Only an item that ends up as a plain column of a table has a base table and column to
      // report.
      base.emplace(TableIdOf(item->row_source), item->column);
      // `SELECT t2.a FROM t AS t2` is reported as a column qualified by an alias, `SELECT t.a FROM
      // t` as one qualified by its table.
      if (kind == DsColumnNameKind::kTableColumnWithTable && item->row_source->alias != nullptr) {
        kind = DsColumnNameKind::kTableColumnWithAlias;
      }
    } else if (kind != DsColumnNameKind::kExpression) {
      // The item was written as a name but did not bind to a table column, as when it names
      // another item's alias or a derived table's column.
      kind = qualifier ? DsColumnNameKind::kCorrelatedName : DsColumnNameKind::kName;
    }
    // A written alias overrides the kind worked out above; the base column is still passed on.
    if (alias) kind = DsColumnNameKind::kExpression;
    out.columns_.Add(number, kind, alias, qualifier, column, base);
  }
  Info(block).select_bound = true;
  if (describe) out.columns_.SetColumnCount(number);
}

void DsCompiler::BindOrderBy(DsDfo* block) {
  const std::vector<DsExpr*> items = SelectItems(block);
  for (DsExpr* cell = block->order_by; cell != nullptr; cell = cell->right) {
    int64_t n = 0;
    // An integer constant is a position counted from 1: ORDER BY 2 sorts by a copy of the second
    // select item. 0, a negative number, or one above the item count raises an error. The copied
    // item is bound already, so it does not go through BindIn.
    if (DsIntegerConstantValue(cell->left, &n)) {
      if (n < 1 || static_cast<uint64_t>(n) > items.size()) {
        Raise(SqlCode::kOrderByNotPosition, cell->left->position);
      }
      const uint32_t position = cell->left->position;
      cell->left = DsCopyExpr(arena, items[static_cast<size_t>(n - 1)]);
      cell->left->position = position;
    } else {
      // An aggregate may be used here only if the select list or HAVING already made the block an
      // aggregating one.
      BindIn(block, &cell->left, Info(block).has_aggregate);
    }
    if (IsLongTypeCode(cell->left->type)) Raise(kLongColumnOrdering, cell->left->position);
    if (DsIsBoolean(cell->left)) Raise(SqlCode::kTypeNotAllowed, cell->left->position);
    cell->type = cell->left->type;
    cell->width = cell->left->width;
  }
}

// Flattens nested unions from left to right, so (A union B) union C gives A, B, C. leaves[0] is
// thus the first branch as written.
void DsCompiler::CollectBranches(DsDfo* op, std::vector<DsDfo*>& leaves) {
  if (op->kind == DsDfoKind::kUnionAll) {
    for (uint16_t i = 0; i < op->branch_count; ++i) CollectBranches(op->branches[i], leaves);
    return;
  }
  leaves.push_back(op);
}

void DsCompiler::CompileUnion(DsDfo* block) {
  std::vector<DsDfo*> leaves;
  CollectBranches(block->input, leaves);
  // Each branch sees the names around the union but not those of its sibling branches.
  for (DsDfo* leaf : leaves) CompileBlock(leaf, Info(block).enclosing);
  const std::vector<DsExpr*> first = SelectItems(leaves[0]);
  // A NULL literal item has a type only so that it can be stored; the column's type comes from
  // the other branches (else text beside it would be read as a number).
  std::vector<uint8_t> types;
  std::vector<uint16_t> widths;
  for (DsExpr* e : first) {
    const bool null_item = DsIsNullLiteral(e);
    types.push_back(null_item ? uint8_t{0} : e->type);
    widths.push_back(null_item ? uint16_t{0} : e->width);
  }
  bool distinct = false;
  std::vector<DsDfo*> stack{block->input};
  while (!stack.empty()) {
    DsDfo* op = stack.back();
    stack.pop_back();
    if (op->kind != DsDfoKind::kUnionAll) continue;
    // A distinct union at any level marks the whole result, which then may not contain long types.
    distinct = distinct || op->union_distinct;
    for (uint16_t i = 0; i < op->branch_count; ++i) stack.push_back(op->branches[i]);
  }
  for (size_t b = 1; b < leaves.size(); ++b) {
    const std::vector<DsExpr*> items = SelectItems(leaves[b]);
    if (items.size() != first.size()) {
      const uint32_t at = items.empty() ? 0 : items[0]->position;
      Raise(SqlCode::kUnionColumnCount, at);
    }
    for (size_t i = 0; i < items.size(); ++i) {
      if (DsIsNullLiteral(items[i])) continue;
      uint16_t width = 0;
      // The type grows branch by branch: each result is combined with the same column of the next
      // branch, starting from the first branch.
      const SqlType common =
          CommonTypeWithWidth(static_cast<SqlType>(types[i]), static_cast<SqlType>(items[i]->type),
                              widths[i], items[i]->width, &width, items[i]->position);
      types[i] = TypeCode(common);
      widths[i] = width;
    }
  }
  DsBlockInfo& info = Info(block);
  DsExpr* head = nullptr;
  for (size_t i = 0; i < first.size(); ++i) {
    // A type still 0 means that no branch supplied one, as when the column is NULL in all of them.
    // The first item's own type is used then, which BindSelectList has made sure is not 0.
    if (types[i] == 0) {
      types[i] = first[i]->type;
      widths[i] = first[i]->width;
    }
    if (distinct && IsLongTypeCode(types[i]))
      Raise(SqlCode::kLongTypeNotAllowed, first[i]->position);
    // The result columns are nodes of their own, with the common type, and do not point into any
    // branch. SelectItems returns them, so an ORDER BY position on a union copies one of these.
    DsExpr* column = DsMakeNode(arena, DsExprKind::kRsValue, first[i]->position);
    column->type = types[i];
    column->width = widths[i];
    info.union_columns.push_back(column);
    head = DsAppendList(head, DsMakeList(arena, column, DsOp::kItemList, column->position));
  }
  block->select_list = head;
  // The first branch's items describe the result.
}

// ---------------------------------------------------------------------------------------------
// Statements.

void DsCompiler::CompileStatement() {
  for (DsExpr* input = statement.inputs; input != nullptr; input = input->next_input) {
    out.inputs_.push_back(input);
  }
  switch (statement.kind) {
    case SqlStatementKind::kQuery:
      CompileBlock(statement.plan_root, nullptr);
      break;
    case SqlStatementKind::kLoadTable:
      CompileLoad();
      break;
    default:
      CompileDml();
      break;
  }
}

void DsCompiler::CompileDml() {
  DsDfo* root = statement.plan_root;
  DsDfo* target = statement.scan;
  const SqlStatementKind kind = statement.kind;
  const bool inserting =
      kind == SqlStatementKind::kInsertValues || kind == SqlStatementKind::kInsertSelect;
  // An INSERT's target is not part of the tree CompileBlock walks, so it is resolved here. For
  // UPDATE and DELETE the FROM walk resolves it, which is why the dummy test is repeated after
  // CompileBlock.
  if (inserting) {
    ResolveTable(target);
    if (target->kind == DsDfoKind::kDummyScan) {
      Raise(SqlCode::kTableNotFound, target->table_name->position, "dummy");
    }
  }
  if (kind != SqlStatementKind::kInsertValues) {
    CompileBlock(root, nullptr);
    if (target->kind == DsDfoKind::kDummyScan) {
      Raise(SqlCode::kTableNotFound, target->table_name->position, "dummy");
    }
  }
  const TableDefinition& table = TableOf(target);
  auto dml = std::make_unique<DsDmlStatement>();
  // The cast relies on DsDmlKind using the same numbers as SqlStatementKind for these kinds.
  dml->kind = static_cast<DsDmlKind>(kind);
  dml->columns = TargetColumns(target, table);
  if (kind != SqlStatementKind::kDelete) {
    // INSERT without VALUES or a query: one row in which every column takes its default.
    if (kind == SqlStatementKind::kInsertValues && root->value_list == nullptr) {
      // With no columns left, the empty value list matches in BindDmlValues instead of failing the
      // count test.
      dml->columns.clear();
    }
    BindDmlValues(table, dml->columns);
    // Without a column list every column is a target, so none can have been left out.
    if (inserting && !statement.all_columns) CheckOmittedColumns(table, dml->columns);
  }
  out.dml_ = std::move(dml);
}

uint16_t DsCompiler::NamedColumn(DsDfo* target, const DsExpr* name) {
  uint16_t column = 0;
  SqlType type{};
  uint16_t width = 0;
  if (!FindColumn(target, {name->text, name->length}, column, type, width)) {
    Raise(SqlCode::kColumnNotFound, name->position, arena.CopyText(name->text, name->length));
  }
  return column;
}

std::vector<uint16_t> DsCompiler::TargetColumns(DsDfo* target, const TableDefinition& table) {
  std::vector<uint16_t> columns;
  if (statement.all_columns) {
    for (uint16_t c = 0; c < static_cast<uint16_t>(table.columns.size()); ++c) {
      columns.push_back(c);
    }
    return columns;
  }
  for (DsExpr* cell = statement.target_columns; cell != nullptr; cell = cell->right) {
    // A list cell either holds the name on its left or is the name itself.
    const DsExpr* name = cell->left != nullptr ? cell->left : cell;
    if (name->kind == DsExprKind::kBinary && name->code == DsOp::kQualifiedName) {
      // Of a qualified name only the column part is looked up, in the target table.
      name = name->right;
    } else if (name->kind != DsExprKind::kName) {
      Raise(SqlCode::kSyntaxError, name->position);
    }
    columns.push_back(NamedColumn(target, name));
  }
  return columns;
}

// The values (of VALUES, SET or the select list), paired with the target columns in order.
void DsCompiler::BindDmlValues(const TableDefinition& table, const std::vector<uint16_t>& columns) {
  const SqlStatementKind kind = statement.kind;
  DsDfo* root = statement.plan_root;
  // An INSERT from a query takes its values from the select list, which CompileBlock has bound
  // already. VALUES and SET lists are still unbound and go through BindIn below.
  DsExpr* values = kind == SqlStatementKind::kInsertSelect ? root->select_list : root->value_list;
  size_t i = 0;
  for (DsExpr* cell = values; cell != nullptr; cell = cell->right, ++i) {
    if (i >= columns.size()) Raise(SqlCode::kColumnCountMismatch, cell->position);
    DsExpr*& value = cell->left;
    // A parameter standing alone has no type of its own and takes that of its target column. This
    // has to happen before the value is bound.
    if (value->kind == DsExprKind::kInput && value->type == 0) {
      DsColumnTypeOf(table, columns[i], value->type, value->width);
    }
    if (kind != SqlStatementKind::kInsertSelect) {
      // The flag is on only while an item of a VALUES list is bound, and is cleared so that later
      // binding does not see it.
      bind.insert_values = kind == SqlStatementKind::kInsertValues;
      BindIn(root, &value, false);
      bind.insert_values = false;
      if (DsIsBoolean(value)) Raise(SqlCode::kTypeNotAllowed, value->position);
    }
  }
  if (i != columns.size()) {
    DsExpr* cell = statement.target_columns;
    // Too few values: the error points at the first column without one, so with three columns and
    // two values at the third name. When there is no such name, the position noted for the missing
    // column list is used.
    for (size_t k = 0; cell != nullptr && k < i; ++k) cell = cell->right;
    Raise(SqlCode::kColumnCountMismatch,
          cell != nullptr ? cell->position : statement.all_columns_position);
  }
}

// An INSERT with a column list must name every column that has neither NULL nor a default.
void DsCompiler::CheckOmittedColumns(const TableDefinition& table,
                                     const std::vector<uint16_t>& columns) {
  for (uint16_t c = 0; c < static_cast<uint16_t>(table.columns.size()); ++c) {
    const ColumnDefinition& col = table.columns[c];
    // Any default kind other than kNone is enough for a column to be omitted.
    if (col.Nullable() || col.default_kind != DefaultKind::kNone) continue;
    if (std::find(columns.begin(), columns.end(), c) != columns.end()) continue;
    Raise(SqlCode::kColumnNotNullable, statement.target_columns->position, col.name.c_str(),
          table.name.c_str());
  }
}

// A LOAD has no block and no expressions to bind, so resolving the target and its columns is all
// the name work there is. The remaining options are copied from the parsed statement.
void DsCompiler::CompileLoad() {
  DsDfo* target = statement.scan;
  ResolveTable(target);
  if (target->kind == DsDfoKind::kDummyScan) {
    Raise(SqlCode::kTableNotFound, target->table_name->position, "dummy");
  }
  auto load = std::make_unique<DsLoadStatement>();
  load->table = TableIdOf(target);
  for (DsExpr* cell = statement.target_columns; cell != nullptr; cell = cell->right) {
    const DsExpr* name = cell->left != nullptr ? cell->left : cell;
    // A qualified name is refused here, while TargetColumns accepts one.
    if (name->kind != DsExprKind::kName) Raise(SqlCode::kSyntaxError, name->position);
    load->columns.push_back(NamedColumn(target, name));
  }
  if (load->columns.empty()) Raise(kLoadWithoutColumns, 0);
  if (const DsExpr* file = statement.name_operand) load->file.assign(file->text, file->length);
  load->delimiter = statement.load_delimiter;
  // The parser's flags are carried over one at a time, so the two sets of bits need not have the
  // same values.
  if ((statement.load_flags & kLoadWithCheckpoint) != 0) load->flags |= kLoadFlagCheckpoint;
  if ((statement.load_flags & kLoadDefaults) != 0) load->flags |= kLoadFlagDefaults;
  load->skip_lines = statement.load_skip;
  out.load_ = std::move(load);
}

}  // namespace zm
