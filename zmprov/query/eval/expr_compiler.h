#pragma once

#include <vector>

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
  struct Task;
  // Lays out the steps of a tree in evaluation order: children before their parents, a
  // conditional's branches between its jumps. Iterative, so that deep trees (long IN lists
  // become long OR chains) need no deep recursion.
  void Emit(Builder& b, DsExpr* root);
  void Visit(Builder& b, std::vector<Task>& tasks, DsExpr* node);
  void EmitNode(Builder& b, DsExpr* node);
  void EmitCall(Builder& b, DsExpr* node, DsEvalStep& s);
  void EmitQuantified(DsExpr* node, DsEvalStep& s);
  void PrepareLike(const DsExpr* node, DsEvalStep& s);
  void EmitIfCondition(Builder& b, const Task& task);
  void EmitIfThen(Builder& b, const Task& task);
  void EmitIfElse(Builder& b, const Task& task);
  void EmitIfBranch(Builder& b, DsExpr* node, DsExpr* branch);
  DsEvalStep OperatorStep(DsExpr* node);
  DsExprProgram* MakeProgram(DsExpr* root, const Builder& b);

  // Constants hold their value; leaves that read a row source take the source's slot.
  void GiveLeafSlot(DsExpr* leaf);
  // A temporary or group-by reference shares the slot of the node it stands for.
  void ShareReferencedSlot(DsExpr* reference);
  DsSlot* SourceSlot(DsExpr* node);
  DsSubquery* SourceSubquery(DsExpr* node);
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
// Three-valued: -1 false, 0 unknown, 1 true; an absent or empty predicate is true. A failed
// evaluation answers -1 with the error pending.
int DsEvalPredicate(DsEvalContext& context, const DsPredicateProgram* predicate);
// Puts every aggregate of the program into its start-of-group state.
void DsResetAggregates(const DsExprProgram* program);
void DsResetAggregates(const DsExprListProgram* list);

// One operator step of a program.
bool DsEvaluateOperator(DsEvalContext& context, const DsEvalStep& step);

}  // namespace zm
