#pragma once

#include <cstdint>

#include "zmprov/query/expr/ds_arena.h"
#include "zmprov/query/expr/ds_expr.h"

namespace zm {

struct DsBindContext;

// What binding needs of query compilation: name resolution against the FROM lists and the
// query blocks' aggregate bookkeeping. Query compilation installs one per statement; without
// one a name raises -143 and every aggregate belongs to a single implicit block.
class DsBindHooks {
 public:
  virtual ~DsBindHooks() = default;
  // A bare name (kind 8) or a qualified name (operator code 37): the node that replaces it, a
  // column reference as a rule. Raises through RaiseAtStatement when the name is unknown.
  virtual DsExpr* ResolveName(DsBindContext& context, DsExpr* name) = 0;
  // The query block a column reference belongs to.
  virtual DsDfo* BlockOfColumn(const DsExpr* column_ref) = 0;
  // Whether the block already contains an aggregate; marks it as containing one.
  virtual bool BlockHasAggregate(DsDfo* block) = 0;
  virtual void MarkBlockAggregate(DsDfo* block) = 0;
  // Records a DISTINCT aggregate of the block over the argument; false when the block already
  // has one over another argument.
  virtual bool NoteDistinctAggregate(DsDfo* block, DsExpr* argument) = 0;
};

// The state of binding one statement's expressions. A local of the compiler.
struct DsBindContext {
  explicit DsBindContext(DsArena& a) : arena(a) {}

  DsArena& arena;
  DsBindHooks* hooks = nullptr;
  // The query block whose clause is being bound, and whether that clause allows aggregates.
  DsDfo* current_block = nullptr;
  bool aggregates_allowed = true;
  // An INSERT of one row of values is being compiled: no aggregate anywhere.
  bool insert_values = false;
  // Without hooks: the argument of the one block's DISTINCT aggregates, once one was seen.
  DsExpr* distinct_argument = nullptr;
  // While avg(DISTINCT x) binds its sum and count: the DISTINCT is counted already.
  bool distinct_already_noted = false;
};

}  // namespace zm
