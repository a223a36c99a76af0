#pragma once

#include "zmprov/query/eval/expr_program.h"

namespace zm {

// Turns bound expression trees into programs. Leaves get their slots (constants their values,
// host inputs a slot the statement layer fills, columns the slot of their row source); every
// other node gets a result slot of its type and width. Runs once, when the statement is
// prepared; the trees must stay as they are while the programs live.
class DsExprCompiler {
 public:
  DsExprCompiler(DsArena& arena, DsEvalContext& context, DsEvalSources* sources)
      : arena_(arena), context_(context), sources_(sources) {}

  DsExprProgram* Compile(DsExpr* root);
  // Splits a top-level AND chain into conjuncts; an absent predicate has none.
  DsPredicateProgram* CompilePredicate(DsExpr* predicate);
  // A chain of list cells (each cell's element is one expression).
  DsExprListProgram* CompileList(DsExpr* list);

  // The slot of a node, made on first use.
  DsSlot* SlotOf(DsExpr* node);

 private:
  struct Builder;
  void Emit(Builder& b, DsExpr* root);
  // The operand slot of steps that lack an operand: never NULL, never written.
  DsSlot* Absent();

  DsArena& arena_;
  DsEvalContext& context_;
  DsEvalSources* sources_;
  DsSlot* absent_ = nullptr;
};

// Evaluation. Each answers true when evaluation may go on, false when an error is pending
// (its node's position is in the context).
bool DsEvaluateExprTree(DsEvalContext& context, const DsExprProgram* program);
// Every item is evaluated even after a failure; false when any failed.
bool DsEvaluateExprChain(DsEvalContext& context, const DsExprListProgram* list);
// The statement layer's name for the same walk.
inline bool DsCompileExprList(DsEvalContext& context, const DsExprListProgram* list) {
  return DsEvaluateExprChain(context, list);
}
// Three-valued: -1 false, 0 unknown, 1 true; an absent or empty predicate is true. A failed
// evaluation answers -1 with the error pending.
int DsEvalPredicate(DsEvalContext& context, const DsPredicateProgram* predicate);
// Puts every aggregate of the program into its start-of-group state.
void DsResetAggregates(const DsExprProgram* program);
void DsResetAggregates(const DsExprListProgram* list);

// One operator step; exposed for the quantified comparison and for tests of single opcodes.
bool DsEvaluateOperator(DsEvalContext& context, const DsEvalStep& step);

}  // namespace zm
