/*
 * Builds the operator trees and statement fields for queries, INSERT, UPDATE and DELETE. A query
 * grows from the inside out: ActSelectBlock makes a block, ActUnion links blocks, ActFinishQuery
 * joins them and attaches the ORDER BY, and ActQueryStatement or ActInsertQuery makes the result
 * the plan root. For INSERT, ActInsert first records the target. UPDATE and DELETE set up scan,
 * filter and root in one call. Nodes come from the context's arena, so a raised error leaves
 * nothing to free.
 */
#include <algorithm>

#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/parse/parse_actions.h"
#include "zmprov/query/parse/token_kind.h"

namespace zm {

namespace {

constexpr int32_t kSyntaxError = static_cast<int32_t>(SqlCode::kSyntaxError);
constexpr int32_t kDuplicateAlias = -830;
constexpr uint16_t kAllColumns = 32767;

DsDfo* NewOperator(DsParseContext& c, DsDfoKind kind) {
  DsDfo* op = c.arena.New<DsDfo>();
  op->kind = kind;
  return op;
}

char Lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// Sorts by the case-folded text, then length, then position. Aliases that NamesEqualNoCase calls
// equal thus end up side by side with the earlier one first, so both must fold case in the same
// way.
bool AliasLess(const DsExpr* a, const DsExpr* b) {
  const uint32_t n = std::min(a->length, b->length);
  for (uint32_t i = 0; i < n; ++i) {
    const char x = Lower(a->text[i]);
    const char y = Lower(b->text[i]);
    // Compared as unsigned so that the order of non-ASCII bytes does not depend on the signedness
    // of char.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a->length != b->length) return a->length < b->length;
  return a->position < b->position;
}

// Two select items whose aliases are equal ignoring ASCII case: -830 at the later one.
void CheckDuplicateAliases(DsParseContext& c, DsExpr* alias_list) {
  const uint32_t count = DsListLength(alias_list);
  if (count < 2) return;
  // Sorts an array of pointers, which leaves the alias list itself in the order written.
  auto** aliases = c.arena.NewArray<DsExpr*>(count);
  uint32_t i = 0;
  for (DsExpr* cell = alias_list; cell != nullptr; cell = cell->right) aliases[i++] = cell->left;
  std::sort(aliases, aliases + count, AliasLess);
  // Comparing neighbours is enough after the sort. For the aliases a, B, A the order is a, A, B,
  // and the error falls on the A, which was written later.
  for (i = 1; i < count; ++i) {
    const DsExpr* a = aliases[i - 1];
    const DsExpr* b = aliases[i];
    if (NamesEqualNoCase(a->text, a->length, b->text, b->length)) {
      DsRaise(c, kDuplicateAlias, b->position, b->text, b->length);
    }
  }
}

DsDfo* MakeUnion(DsParseContext& c, DsDfo** branches, uint16_t count, bool distinct) {
  DsDfo* op = NewOperator(c, DsDfoKind::kUnionAll);
  op->branches = c.arena.NewArray<DsDfo*>(count);
  // The operator needs its own array: ActFinishQuery overwrites a slot of the one passed in, and
  // with a shared array the union would become its own branch.
  std::copy(branches, branches + count, op->branches);
  op->branch_count = count;
  op->union_distinct = distinct;
  for (uint16_t i = 0; i < count; ++i) {
    // Marks the branches that are themselves UNION queries, as wrapped by ActFinishQuery; plain
    // SELECT blocks are left alone.
    if (branches[i]->query_expression) branches[i]->union_branch = true;
  }
  return op;
}

void AttachOrder(DsParseContext& c, DsDfo* block, DsExprChain order) {
  // Over a UNION, sort items must be integer constants: ORDER BY 2 passes, while ORDER BY name
  // raises at that item.
  if (block->query_expression && block->input != nullptr &&
      block->input->kind == DsDfoKind::kUnionAll) {
    for (DsExpr* cell = order.head; cell != nullptr; cell = cell->right) {
      if (!DsIsIntegerConstant(cell->left)) {
        DsRaise(c, static_cast<int32_t>(SqlCode::kOrderByNotPosition), cell->left->position);
      }
    }
  }
  block->order_by = order.head;
}

// The tables and columns a changing statement names must fit the catalog: -131 at a longer one.
void CheckTargetName(DsParseContext& c, const DsExpr* name) {
  // The length is in bytes: 128 passes, 129 raises.
  if (name->length > kMaxNameLength) {
    DsRaise(c, kSyntaxError, name->position, name->text, name->length);
  }
}

void CheckTargetColumns(DsParseContext& c, const DsExpr* cells) {
  for (const DsExpr* cell = cells; cell != nullptr; cell = cell->right) {
    CheckTargetName(c, cell->left);
  }
}

}  // namespace

DsSelectHead* ActSelectHead(DsParseContext& c, bool distinct, bool has_limit, uint32_t count,
                            uint32_t first) {
  auto* head = c.arena.New<DsSelectHead>();
  head->distinct = distinct;
  head->has_row_limit = has_limit;
  head->row_count = count;
  head->first_row = first;
  return head;
}

DsExpr* ActSelectItem(DsParseContext& c, DsExpr* value, const DsToken* alias) {
  DsExpr* cell = DsMakeList(c.arena, value, DsOp::kItemList, value->position);
  if (alias != nullptr) {
    DsExpr* name = DsMakeNode(c.arena, DsExprKind::kAlias, alias->offset);
    name->text = alias->start;
    name->length = alias->length;
    // The links go both ways: ActSelectBlock finds the alias from the item cell, and the alias
    // leads back to its item.
    name->alias_cell = cell;
    cell->alias_cell = name;
  }
  return cell;
}

DsDfo* ActSelectBlock(DsParseContext& c, DsSelectHead* head, DsExprChain items, const DsToken* star,
                      DsDfo* from, DsExpr* where, DsExprChain group, DsExpr* having,
                      const DsToken*) {
  DsDfo* block = NewOperator(c, DsDfoKind::kSubQueryRoot);
  // Without a FROM the block still gets an input, so code walking the tree finds a source.
  DsDfo* source = from != nullptr ? from : NewOperator(c, DsDfoKind::kDummyScan);
  // The filter goes between block and source, so rows are tested before any grouping in the block.
  if (where != nullptr) {
    DsDfo* filter = NewOperator(c, DsDfoKind::kFilter);
    filter->predicate = where;
    filter->input = source;
    source = filter;
  }
  block->input = source;
  block->select_list = items.head;
  block->group_by = group.head;
  block->having = having;
  block->row_count = head->row_count;
  block->first_row = head->first_row;
  block->has_row_limit = head->has_row_limit;
  block->distinct = head->distinct;
  // A HAVING without GROUP BY also makes the block a grouped one.
  block->ungrouped = group.head == nullptr && having == nullptr;
  if (star != nullptr) {
    block->star = true;
    block->star_position = star->offset;
  }
  DsExprChain aliases{};
  for (DsExpr* cell = items.head; cell != nullptr; cell = cell->right) {
    // Aliases get new cells from ActItem, because the item cells are already linked through right
    // as the select list.
    if (cell->alias_cell != nullptr) aliases = ChainAppend(aliases, ActItem(c, cell->alias_cell));
  }
  block->alias_list = aliases.head;
  CheckDuplicateAliases(c, aliases.head);
  return block;
}

DsDfo* ActTableScan(DsParseContext& c, DsExpr* table, DsExpr* alias) {
  DsDfo* scan = NewOperator(c, DsDfoKind::kTableScan);
  scan->table_name = table;
  scan->alias = alias;
  return scan;
}

DsDfo* ActDerivedTable(DsParseContext& c, DsDfo* block, const DsToken& name, DsExprChain columns) {
  block->derived_table = true;
  block->derived_name = ActName(c, name);
  block->derived_columns = columns.head;
  return block;
}

DsDfo* ActJoin(DsParseContext& c, DsDfoKind kind, DsDfo* outer, DsDfo* inner, DsExpr* on) {
  DsDfo* join = NewOperator(c, kind);
  join->input = outer;
  join->inner = inner;
  join->predicate = on;
  return join;
}

DsUnionChain* ActUnion(DsParseContext& c, DsDfo* term, bool distinct, DsUnionChain* rest) {
  auto* link = c.arena.New<DsUnionChain>();
  link->term = term;
  link->distinct = distinct;
  link->next = rest;
  return link;
}

DsDfo* ActFinishQuery(DsParseContext& c, DsUnionChain* chain, DsExprChain order, bool has_order) {
  uint32_t count = 0;
  for (DsUnionChain* link = chain; link != nullptr; link = link->next) ++count;
  if (count == 1) {
    if (has_order) AttachOrder(c, chain->term, order);
    return chain->term;
  }
  // branch_count has 16 bits, and the casts below would cut a larger count.
  if (count > UINT16_MAX) DsRaise(c, kSyntaxError, c.token.offset);
  auto** branches = c.arena.NewArray<DsDfo*>(count);
  // Index of the last branch that a duplicate-removing UNION joins to its left neighbour.
  uint32_t last_distinct = 0;
  uint32_t i = 0;
  for (DsUnionChain* link = chain; link != nullptr; link = link->next, ++i) {
    branches[i] = link->term;
    // The flag joins this term to the next, so the right-hand neighbour's index is kept. Index 0
    // can never be stored, which lets 0 mean that no UNION removes duplicates.
    if (link->distinct && link->next != nullptr) last_distinct = i + 1;
  }
  DsDfo* result = nullptr;
  if (last_distinct == 0) {
    result = MakeUnion(c, branches, static_cast<uint16_t>(count), false);
  } else {
    // A duplicate-removing UNION covers all rows to its left, so an earlier UNION ALL makes no
    // difference. In A UNION ALL B UNION C UNION ALL D, last_distinct is 2: A, B and C go into one
    // distinct union.
    result = MakeUnion(c, branches, static_cast<uint16_t>(last_distinct + 1), true);
    if (last_distinct + 1 < count) {
      // The distinct union takes the slot of its last branch, so the rest of the array reads as
      // the outer list. In the example the outer UNION ALL gets 4 - 2 = 2 branches: that union and
      // D.
      branches[last_distinct] = result;
      result = MakeUnion(c, branches + last_distinct, static_cast<uint16_t>(count - last_distinct),
                         false);
    }
  }
  // The wrapping block gives the ORDER BY a place of its own, apart from the terms, and
  // query_expression tells it from a plain SELECT.
  DsDfo* block = NewOperator(c, DsDfoKind::kSubQueryRoot);
  block->query_expression = true;
  block->input = result;
  if (has_order) AttachOrder(c, block, order);
  return block;
}

void ActQueryStatement(DsParseContext& c, DsDfo* result) {
  SqlStatement& s = c.statement;
  s.kind = SqlStatementKind::kQuery;
  s.plan_root = result;
  // For a plain SELECT the result is its own top block; for a UNION the loops below look for the
  // leftmost SELECT.
  DsDfo* top = result;
  if (result->input != nullptr && result->input->kind == DsDfoKind::kUnionAll) {
    DsDfo* branch = result->input;
    // Unions can sit directly in each other: in A UNION B UNION ALL C the outer first branch is
    // the distinct union, whose first branch is A.
    while (branch != nullptr && branch->kind == DsDfoKind::kUnionAll) {
      branch = branch->branches[0];
    }
    // A first term that is itself a UNION query is wrapped in a block, so the walk goes through
    // that block and down its unions again.
    while (branch != nullptr && branch->query_expression && branch->input != nullptr &&
           branch->input->kind == DsDfoKind::kUnionAll) {
      branch = branch->input;
      while (branch != nullptr && branch->kind == DsDfoKind::kUnionAll) {
        branch = branch->branches[0];
      }
    }
    // If the walk does not end at a query block, the mark stays on the result itself.
    if (branch != nullptr && DsIsQueryBlock(branch)) top = branch;
  }
  top->top_block = true;
}

void ActForClause(DsParseContext& c, DsDfo* result, bool update, const DsToken& token) {
  if (result != nullptr && result->input != nullptr &&
      result->input->kind == DsDfoKind::kUnionAll) {
    DsRaiseAtToken(c, kSyntaxError, token);
  }
  c.statement.for_update = update;
  c.statement.for_read_only = !update;
  c.statement.for_position = token.offset;
}

void ActInsert(DsParseContext& c, DsExpr* table, DsExprChain columns, bool has_columns,
               const DsToken& after_table) {
  SqlStatement& s = c.statement;
  CheckTargetName(c, table);
  CheckTargetColumns(c, columns.head);
  s.scan = ActTableScan(c, table, nullptr);
  s.target_columns = columns.head;
  // Without a column list, the position of the token after the table name is kept for later
  // messages.
  if (!has_columns) {
    s.all_columns = true;
    s.all_columns_position = after_table.offset;
  }
}

void ActRootOverScan(DsParseContext& c) {
  DsDfo* root = NewOperator(c, DsDfoKind::kRoot);
  // The statement's scan must be set before this call, as the root takes over whatever is there.
  root->input = c.statement.scan;
  c.statement.plan_root = root;
}

void ActInsertValues(DsParseContext& c, DsExprChain values) {
  SqlStatement& s = c.statement;
  s.kind = SqlStatementKind::kInsertValues;
  DsDfo* root = NewOperator(c, DsDfoKind::kRoot);
  root->value_list = values.head;
  s.plan_root = root;
}

void ActInsertQuery(DsParseContext& c, DsDfo* result) {
  SqlStatement& s = c.statement;
  s.kind = SqlStatementKind::kInsertSelect;
  // The block keeps its select list and input; just its kind changes, so no extra operator is put
  // above it.
  result->kind = DsDfoKind::kRoot;
  s.plan_root = result;
}

void ActUpdate(DsParseContext& c, DsExpr* table, DsExpr* alias, DsExprChain names, DsExprChain,
               DsExpr* where) {
  SqlStatement& s = c.statement;
  s.kind = SqlStatementKind::kUpdate;
  CheckTargetName(c, table);
  CheckTargetColumns(c, names.head);
  DsExprChain values{};
  for (DsExpr* cell = names.head; cell != nullptr; cell = cell->right) {
    // Values move to a list of their own in the order of the names: SET a = 1, b = 2 gives names
    // a, b and values 1, 2, matched by place. Clearing then_expr leaves each value with one
    // parent.
    values = ChainAppend(values, cell->then_expr);
    cell->then_expr = nullptr;
  }
  DsDfo* root = NewOperator(c, DsDfoKind::kRoot);
  s.scan = ActTableScan(c, table, alias);
  // Set for UPDATE but not by ActDelete, which leaves the field as the new scan has it.
  s.scan->columns_to_read = kAllColumns;
  // s.scan keeps pointing at the bare scan, even when a filter is put above it.
  DsDfo* source = s.scan;
  if (where != nullptr) {
    DsDfo* filter = NewOperator(c, DsDfoKind::kFilter);
    filter->predicate = where;
    filter->input = source;
    source = filter;
  }
  root->input = source;
  root->value_list = values.head;
  s.target_columns = names.head;
  s.plan_root = root;
}

void ActDelete(DsParseContext& c, DsExpr* table, DsExpr* alias, DsExpr* where) {
  SqlStatement& s = c.statement;
  s.kind = SqlStatementKind::kDelete;
  // Raises before any operator is built; the statement's kind is already set by then.
  CheckTargetName(c, table);
  DsDfo* root = NewOperator(c, DsDfoKind::kRoot);
  s.scan = ActTableScan(c, table, alias);
  DsDfo* source = s.scan;
  if (where != nullptr) {
    DsDfo* filter = NewOperator(c, DsDfoKind::kFilter);
    filter->predicate = where;
    filter->input = source;
    source = filter;
  }
  // The root reads the filter if there is a WHERE, otherwise the scan directly.
  root->input = source;
  s.plan_root = root;
}

}  // namespace zm
