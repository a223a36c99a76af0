#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zmprov/query/expr/ds_arena.h"
#include "zmprov/query/expr/ds_expr.h"
#include "zmprov/query/expr/ds_slot.h"
#include "zmprov/query/functions/builtin_call.h"

namespace zm {

class LikeProgram;
class PlainLike;

// A sub-query as an expression sees it: run forward from its start, one row at a time, the
// value of its first select item. The planner supplies one per sub-query predicate or scalar
// sub-query; it lives as long as the plan.
class DsSubquery {
 public:
  virtual ~DsSubquery() = default;
  // False when the sub-query could not be opened (the error is pending).
  virtual bool Open() = 0;
  // 1 on a row, 0 at the end, -1 on failure.
  virtual int Fetch() = 0;
  virtual const DsSlot& Value() = 0;
  virtual void Close() = 0;
};

// Where the leaves of an expression take their values from. The planner installs one while it
// compiles a statement's expressions.
class DsEvalSources {
 public:
  virtual ~DsEvalSources() = default;
  // Column references, result-set values and columns of derived tables: the slot their row
  // source keeps up to date.
  virtual DsSlot* ColumnSlot(DsExpr* node) = 0;
  // A sub-query predicate (kind 15) or a scalar sub-query (kind 12, atomic).
  virtual DsSubquery* Subquery(DsExpr* node) = 0;
};

// Run-time state of one statement's expressions that is not kept in the arena: compiled LIKE
// programs and their plain forms. Owned by the statement next to its arena.
struct DsEvalContext {
  DsEvalContext();
  ~DsEvalContext();
  DsEvalContext(const DsEvalContext&) = delete;
  DsEvalContext& operator=(const DsEvalContext&) = delete;

  // Source position of the node at which the last evaluation failed; the SQLCA's count word
  // receives it plus one.
  uint32_t error_position = 0;
  void RecordErrorPosition(uint32_t position);
  std::vector<std::unique_ptr<LikeProgram>> like_programs;
  std::vector<std::unique_ptr<PlainLike>> plain_likes;
};

enum class DsStepKind : uint8_t {
  kOperator,        // an evaluator opcode over result, left and right
  kDirect,          // an operator step that runs its own function (direct_steps.h)
  kJumpUnlessTrue,  // to `target` unless the left slot is true
  kJump,            // to `target`
  kCopy,            // left into result, converted to the result's type
  kSetNull,         // result NULL
  kScalarSubquery,  // result from the first row of a sub-query
};

// State of an aggregate step over distinct values (opcode 75).
struct DsDistinctState {
  bool has_previous;
  bool previous_null;
  DsSlot* previous;
};

// State of a quantified comparison (opcode 71): the sub-query, the slot that stands for its
// column and the steps that compare one of its values.
struct DsQuantifiedState;

struct DsEvalStep;
// A step's own function (kDirect steps): true when evaluation may go on.
using DsStepFunction = bool (*)(DsEvalContext&, const DsEvalStep&);

// One step of a compiled expression. Its operand slots are never null: an operator without a
// second operand (or a pass-through without a first) reads a slot that is never NULL.
struct DsEvalStep {
  DsStepKind kind;
  uint8_t opcode;
  DsExpr* node;
  DsSlot* result;
  DsSlot* left;
  DsSlot* right;
  uint32_t target;
  BuiltinCall* call;          // opcodes 74, 75
  DsDistinctState* distinct;  // opcode 75
  LikeProgram* like;          // opcode 65
  PlainLike* plain_like;      // opcode 65: the pattern's plain form, when it has one
  bool like_compiled;         // a constant pattern, compiled once
  DsSubquery* subquery;       // opcodes 71, 72 and scalar sub-queries
  DsQuantifiedState* quantified;
  DsStepFunction run;  // kDirect
};

// An expression flattened into steps at prepare time, in evaluation order. Evaluating it walks
// the steps once, with no allocation and no name lookup. Lives in the statement arena.
struct DsExprProgram {
  DsExpr* root;
  DsSlot* result;
  DsEvalStep* steps;
  uint32_t count;
  // The aggregate steps, for resetting them at the start of a group.
  DsEvalStep** aggregates;
  uint32_t aggregate_count;
};

struct DsQuantifiedState {
  DsSlot* column;
  DsExprProgram* compare;  // the comparison of one value (its result is the comparison's)
};

// A predicate compiled as its top-level AND conjuncts.
struct DsPredicateProgram {
  DsExprProgram** conjuncts;
  uint32_t count;
};

// A list of expressions (select list, group keys, aggregate list).
struct DsExprListProgram {
  DsExprProgram** items;
  uint32_t count;
};

}  // namespace zm
