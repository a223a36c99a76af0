/*
 * Turns a column name into a reference node by asking the items of a FROM list in turn. Scans look
 * the name up through the catalog interface, while derived tables compare it with the names their
 * select list exposes. The request carries the result from item to item: the first hit fills it
 * and a second hit marks it ambiguous. It must therefore arrive with a null reference, or the
 * first hit would already count as the second.
 */
#include "zmprov/query/operators/resolve_column.h"

#include <string>

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/error/sql_code.h"

namespace zm {
namespace {

bool SameName(std::string_view a, const DsExpr* name) {
  if (name == nullptr || name->text == nullptr) return false;
  return CollationCompareNames(reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                               reinterpret_cast<const uint8_t*>(name->text), name->length) == 0;
}

std::string_view TextOf(const DsExpr* name) {
  if (name == nullptr || name->text == nullptr) return {};
  return {name->text, name->length};
}

[[noreturn]] void ColumnNotFound(DsArena& arena, const DsColumnRequest& r) {
  RaiseAtStatement(static_cast<int32_t>(SqlCode::kColumnNotFound), r.position,
                   arena.CopyText(r.name.data(), r.name.size()));
}

// The first reference stays in the request even when it becomes ambiguous, so callers must test
// `ambiguous` before they use it.
void Found(DsColumnRequest& r, DsExpr* reference, DsMatchKind match) {
  if (r.reference != nullptr) {
    r.ambiguous = true;
    return;
  }
  r.reference = reference;
  r.match = match;
}

// The name a derived table gives its column i: from its column list, else the select item's
// alias, else the item's own name.
std::string_view DerivedColumnName(const DsDfo* block, uint32_t i, const DsExpr* cell) {
  const DsExpr* names = block->derived_columns;
  // A column list shorter than the select list runs out here and the later columns fall back to
  // their own names. For the list (a, b) over three items, i = 2 steps past b to null, so the
  // third column is named by its alias or item.
  for (uint32_t k = 0; names != nullptr && k < i; ++k) names = names->right;
  // An entry is either a list cell with the name on its left or the name node itself.
  if (names != nullptr) return TextOf(names->left != nullptr ? names->left : names);
  if (cell->alias_cell != nullptr) return TextOf(cell->alias_cell);
  const DsExpr* item = cell->left;
  if (item == nullptr) return {};
  if (item->kind == DsExprKind::kName) return TextOf(item);
  if (item->kind == DsExprKind::kBinary && item->code == DsOp::kQualifiedName) {
    return TextOf(item->right);
  }
  return {};
}

void ResolveInScan(DsArena& arena, DsDfo* scan, DsColumnRequest& r, DsTableColumns& tables) {
  DsMatchKind match = DsMatchKind::kColumn;
  if (!r.qualifier.empty()) {
    // The correlation name is tried before the table name, but a scan that has a correlation name
    // still answers to its table name too.
    if (scan->alias != nullptr && SameName(r.qualifier, scan->alias)) {
      match = DsMatchKind::kCorrelation;
    } else if (SameName(r.qualifier, scan->table_name)) {
      match = DsMatchKind::kTableName;
    } else {
      return;
    }
  }
  uint16_t column = 0;
  SqlType type = SqlType::kNone;
  uint16_t width = 0;
  if (!tables.FindColumn(scan, r.name, column, type, width)) {
    // A qualifier has already picked this item, so the missing column is an error. Without one,
    // another FROM item may still have the column, and the request is left untouched.
    if (match != DsMatchKind::kColumn) ColumnNotFound(arena, r);
    return;
  }
  DsExpr* ref = DsMakeNode(arena, DsExprKind::kColumnRef, r.position);
  ref->row_source = scan;
  ref->column = column;
  ref->type = TypeCode(type);
  ref->width = width;
  Found(r, ref, match);
}

void ResolveInDerived(DsArena& arena, DsDfo* block, DsColumnRequest& r) {
  DsMatchKind match = DsMatchKind::kDerived;
  if (!r.qualifier.empty()) {
    if (!SameName(r.qualifier, block->derived_name)) return;
    match = DsMatchKind::kDerivedQualified;
  }
  uint32_t i = 0;
  // `i` also counts the cells that are skipped, because the reference addresses the column by its
  // position in the select list.
  for (DsExpr* cell = block->select_list; cell != nullptr; cell = cell->right, ++i) {
    const std::string_view name = DerivedColumnName(block, i, cell);
    // An item without a name, such as an unaliased expression, can't be referred to.
    if (name.empty() || CollationCompareNames(
                            reinterpret_cast<const uint8_t*>(name.data()), name.size(),
                            reinterpret_cast<const uint8_t*>(r.name.data()), r.name.size()) != 0) {
      continue;
    }
    DsExpr* ref = DsMakeSubQueryRef(arena, block, static_cast<uint16_t>(i), r.position);
    if (cell->left != nullptr) {
      ref->type = cell->left->type;
      ref->width = cell->left->width;
    }
    // An aggregate inside the derived table belongs to that block; seen from outside, its column
    // is an ordinary value.
    ref->flags = static_cast<uint8_t>(ref->flags & ~kExprHasAggregate);
    Found(r, ref, match);
    // The first match ends the search, so two columns of the same name in one derived table are
    // not reported as ambiguous.
    return;
  }
  if (match == DsMatchKind::kDerivedQualified) ColumnNotFound(arena, r);
}

}  // namespace

void DsDfoResolveColumn(DsArena& arena, DsDfo* item, DsColumnRequest& request,
                        DsTableColumns& tables) {
  if (item == nullptr) return;
  switch (item->kind) {
    case DsDfoKind::kTableScan:
    case DsDfoKind::kIndexScan:
    case DsDfoKind::kLikeScan:
      ResolveInScan(arena, item, request, tables);
      return;
    case DsDfoKind::kSubQueryRoot:
      ResolveInDerived(arena, item, request);
      return;
    default:
      return;
  }
}

void DsDfoResolveColumnChain(DsArena& arena, DsDfo* first, DsColumnRequest& request,
                             DsTableColumns& tables) {
  // Going on after the first hit is what finds duplicates; once there are two, further items can't
  // change the answer.
  for (DsDfo* item = first; item != nullptr && !request.ambiguous; item = item->next_from_item) {
    DsDfoResolveColumn(arena, item, request, tables);
  }
}

}  // namespace zm
