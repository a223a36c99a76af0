/*
 * Turns expression trees into flat programs of steps, laid out so that operands come before the
 * operator that reads them. Nodes are tied together by slots: each step holds pointers to the
 * slots of its operands and its result, so a child must have its slot before its parent's step is
 * built. Emit walks the tree with its own stack of tasks, and Visit schedules children and
 * follow-up work on it. The steps gather in a Builder, where conditional jumps are patched, and
 * MakeProgram then copies them into the arena. Leaves need no steps, only slots.
 */
#include "zmprov/query/eval/expr_compiler.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/eval/direct_steps.h"
#include "zmprov/query/eval/eval_opcode.h"
#include "zmprov/query/eval/plain_like.h"
#include "zmprov/query/functions/string/like_pattern.h"

namespace zm {
namespace {

// A conditional's jumps before they are patched.
constexpr uint32_t kNoStep = UINT32_MAX;

// Gives null for an empty list, so the count has to be kept beside the pointer. No constructors
// run on the arena memory, which suits the plain steps and pointers copied here.
template <typename T>
T* CopyToArena(DsArena& arena, const std::vector<T>& items) {
  if (items.empty()) return nullptr;
  auto* out = static_cast<T*>(arena.Alloc(std::span<const T>(items).size_bytes()));
  std::copy(items.begin(), items.end(), out);
  return out;
}

// In a call the left operand is the function information and the right one the list of arguments,
// so neither may be treated as an ordinary operand.
bool IsCall(const DsExpr* node) {
  return node->kind == DsExprKind::kBinary &&
         (node->code == DsOp::kCall || node->code == DsOp::kCallDistinct) &&
         node->left != nullptr &&
         (node->left->kind == DsExprKind::kFunc || node->left->kind == DsExprKind::kFuncAgg);
}

// The argument expressions of a call, in order: the cells of its right operand, as many as the
// function information counts.
std::vector<DsExpr*> CallArguments(const DsExpr* call) {
  std::vector<DsExpr*> args;
  DsExpr* cell = call->right;
  for (uint16_t i = 0; i < call->left->argument_count && cell != nullptr; ++i) {
    args.push_back(cell->left);
    cell = cell->right;
  }
  return args;
}

// Leaves whose value a row source keeps up to date: their slot comes from the sources.
bool ReadsRowSource(const DsExpr* node) {
  return node->kind == DsExprKind::kColumnRef || node->kind == DsExprKind::kRsValue ||
         (node->kind == DsExprKind::kSubQueryRef && !node->atomic);
}

// The node that stands for the sub-query's column inside a quantified comparison.
DsExpr* FindSubqueryColumn(DsExpr* root) {
  // An atomic reference is a scalar sub-query with a step of its own, not the column looked for,
  // so the search goes past it.
  std::vector<DsExpr*> stack{root};
  while (!stack.empty()) {
    DsExpr* node = stack.back();
    stack.pop_back();
    if (node == nullptr) continue;
    if (node->kind == DsExprKind::kSubQueryRef && !node->atomic) return node;
    stack.push_back(node->left);
    stack.push_back(node->right);
  }
  return nullptr;
}

// Never returns, so callers may use the pointer they have just tested without another check.
[[noreturn]] void RaiseInternal(uint32_t position) {
  DsBindRaise(SqlCode::kInternalError, position);
}

}  // namespace

DsEvalContext::DsEvalContext() = default;
DsEvalContext::~DsEvalContext() = default;

void DsEvalContext::RecordErrorPosition(uint32_t position) {
  error_position = position;
  if (engine_context.sqlca != nullptr) {
    // The SQLCA gets the position counted from one, so offset 0 is reported as 1, while
    // error_position keeps the offset itself.
    engine_context.sqlca->SetSqlCount(static_cast<int32_t>(position + 1));
  }
}

// The steps of one program as they are laid out, and the jumps of its conditionals that wait
// for the end of a branch.
struct DsExprCompiler::Builder {
  // Tasks refer to an entry by its index, not its address, because nested conditionals make the
  // list grow while an outer one is still open.
  struct Conditional {
    uint32_t condition_jump = kNoStep;  // jumps over the THEN branch
    uint32_t then_jump = kNoStep;       // jumps over the ELSE branch
  };

  std::vector<DsEvalStep> steps;
  // Indices into steps; addresses would go stale as the vector grows. MakeProgram turns them into
  // pointers.
  std::vector<uint32_t> aggregates;
  std::vector<Conditional> conditionals;
  DsExpr* skip = nullptr;  // a node already evaluated by the enclosing program

  uint32_t Add(const DsEvalStep& step) {
    steps.push_back(step);
    return static_cast<uint32_t>(steps.size() - 1);
  }
  // The index that the next step will get, used as a jump target. It equals the final count when a
  // conditional ends the program.
  uint32_t Next() const { return static_cast<uint32_t>(steps.size()); }
};

// What the walk still has to do, innermost last: visit a node (schedule its children), lay out
// its step once they are done, share a child's slot, or lay out one part of a conditional.
struct DsExprCompiler::Task {
  enum Kind : uint8_t { kVisit, kNode, kShare, kIfCondition, kIfThen, kIfElse };
  Kind kind;
  DsExpr* node;
  uint32_t conditional;  // conditional tasks: the entry in the builder's list
};

// One slot shared by all missing operands. It is marked as a value so that the evaluator's NULL
// test passes over it, and no step may use it as a result.
DsSlot* DsExprCompiler::Absent() {
  if (absent_ == nullptr) {
    absent_ = DsNewSlot(arena_, SqlType::kNone, 0);
    absent_->SetValue();
  }
  return absent_;
}

// Creates the slot on first use and gives the same one afterwards, which is how separately
// compiled programs come to share a node's value.
DsSlot* DsExprCompiler::SlotOf(DsExpr* node) {
  if (node->slot == nullptr) {
    node->slot = DsNewSlot(arena_, static_cast<SqlType>(node->type), node->width);
  }
  return node->slot;
}

// A column that no row source knows is an internal error at the column's position, as is a
// compiler without sources.
DsSlot* DsExprCompiler::SourceSlot(DsExpr* node) {
  DsSlot* slot = sources_ != nullptr ? sources_->ColumnSlot(node) : nullptr;
  if (slot == nullptr) RaiseInternal(node->position);
  return slot;
}

DsSubquery* DsExprCompiler::SourceSubquery(DsExpr* node) {
  DsSubquery* subquery = sources_ != nullptr ? sources_->Subquery(node) : nullptr;
  if (subquery == nullptr) RaiseInternal(node->position);
  return subquery;
}

// A slot already given is kept. Nodes that are neither constants nor fed by a row source are left
// without one.
void DsExprCompiler::GiveLeafSlot(DsExpr* leaf) {
  if (leaf->slot != nullptr) return;
  if (leaf->kind == DsExprKind::kConstant) {
    DsConstantSlot(arena_, leaf);
  } else if (ReadsRowSource(leaf)) {
    leaf->slot = SourceSlot(leaf);
  }
}

// Follows the chain to its end: for a group reference to a temporary reference to a column, the
// group reference gets the column's slot. A target that is a computed expression gets its slot
// here if it has none yet, and its own program will then write to the same slot.
void DsExprCompiler::ShareReferencedSlot(DsExpr* reference) {
  DsExpr* target = reference;
  while ((target->kind == DsExprKind::kTempRef || target->kind == DsExprKind::kGroupBy) &&
         target->referenced != nullptr) {
    target = target->referenced;
  }
  // A reference shares the slot of what it stands for, found by that node's own rule.
  if (target != reference) GiveLeafSlot(target);
  reference->slot = SlotOf(target);
}

void DsExprCompiler::Visit(Builder& b, std::vector<Task>& tasks, DsExpr* node) {
  // The skipped node keeps the slot from the enclosing program and gets no steps here.
  if (node == nullptr || node == b.skip) return;
  // Tasks are taken from the end, so whatever has to happen last is pushed first.
  auto then = [&](Task::Kind kind, DsExpr* n) { tasks.push_back({kind, n, 0}); };
  switch (node->kind) {
    case DsExprKind::kConstant:
    case DsExprKind::kColumnRef:
    case DsExprKind::kRsValue:
      GiveLeafSlot(node);
      break;
    case DsExprKind::kInput:
      // Only the slot is made; this program has no step that fills it.
      SlotOf(node);
      break;
    case DsExprKind::kSubQueryRef:
      if (node->atomic) {
        then(Task::kNode, node);
      } else {
        GiveLeafSlot(node);
      }
      break;
    case DsExprKind::kTempRef:
    case DsExprKind::kGroupBy:
      ShareReferencedSlot(node);
      break;
    case DsExprKind::kAlias:
      if (node->alias_cell != nullptr && node->alias_cell->left != nullptr) {
        then(Task::kShare, node);
        then(Task::kVisit, node->alias_cell->left);
      }
      break;
    case DsExprKind::kList:
      then(Task::kShare, node);
      then(Task::kVisit, node->left);
      break;
    case DsExprKind::kIf: {
      // The conditional's slot has to exist before its branches are laid out, as both copy into
      // it.
      SlotOf(node);
      const auto conditional = static_cast<uint32_t>(b.conditionals.size());
      b.conditionals.emplace_back();
      // Pushed in reverse: the tasks run as condition, its jump, THEN value, its copy and jump,
      // ELSE value, its copy. Each branch's steps thus lie directly before the copy that takes its
      // value.
      tasks.push_back({Task::kIfElse, node, conditional});
      then(Task::kVisit, node->else_expr);
      tasks.push_back({Task::kIfThen, node, conditional});
      then(Task::kVisit, node->then_expr);
      tasks.push_back({Task::kIfCondition, node, conditional});
      then(Task::kVisit, node->left);
      break;
    }
    case DsExprKind::kBinary:
      then(Task::kNode, node);
      if (IsCall(node)) {
        const std::vector<DsExpr*> args = CallArguments(node);
        // Counts down so that the arguments are taken from the stack, and evaluated, from first to
        // last.
        for (size_t i = args.size(); i-- > 0;) then(Task::kVisit, args[i]);
      } else if (node->code == DsOp::kPassThrough) {
        // The left operand of a pass-through is not evaluated, and EmitNode leaves its slot absent
        // to match.
        then(Task::kVisit, node->right);
      } else {
        then(Task::kVisit, node->right);
        then(Task::kVisit, node->left);
      }
      break;
    case DsExprKind::kUnary:
      then(Task::kNode, node);
      then(Task::kVisit, node->left);
      break;
    case DsExprKind::kSubQ:
      then(Task::kNode, node);
      if (node->code == DsOp::kQuantified && node->left != nullptr) {
        // Only the tested expression belongs to this program; the comparison around it is compiled
        // by EmitQuantified.
        then(Task::kVisit, node->left->left);
      }
      break;
    default:
      break;
  }
}

void DsExprCompiler::EmitIfCondition(Builder& b, const Task& task) {
  DsExpr* node = task.node;
  // Without a condition slot no jump is added, and condition_jump stays kNoStep, which EmitIfThen
  // checks.
  if (node->left == nullptr || node->left->slot == nullptr) return;
  DsEvalStep jump{};
  jump.kind = DsStepKind::kJumpUnlessTrue;
  jump.node = node;
  jump.left = node->left->slot;
  b.conditionals[task.conditional].condition_jump = b.Add(jump);
}

// A branch copies its value into the conditional's slot; an absent branch gives NULL.
void DsExprCompiler::EmitIfBranch(Builder& b, DsExpr* node, DsExpr* branch) {
  DsEvalStep copy{};
  copy.node = node;
  copy.result = node->slot;
  if (branch != nullptr) {
    copy.kind = DsStepKind::kCopy;
    copy.left = branch->slot;
  } else {
    copy.kind = DsStepKind::kSetNull;
  }
  b.Add(copy);
}

// For IF a = 1 THEN b ELSE c over plain columns the steps are: 0 compare, 1 conditional jump to 4,
// 2 copy b, 3 jump to 5, 4 copy c. The first target is patched here, after the jump at 3 is added,
// so that it points at the ELSE branch and not at that jump.
void DsExprCompiler::EmitIfThen(Builder& b, const Task& task) {
  EmitIfBranch(b, task.node, task.node->then_expr);
  DsEvalStep jump{};
  jump.kind = DsStepKind::kJump;
  jump.node = task.node;
  Builder::Conditional& conditional = b.conditionals[task.conditional];
  conditional.then_jump = b.Add(jump);
  if (conditional.condition_jump != kNoStep) {
    b.steps[conditional.condition_jump].target = b.Next();
  }
}

void DsExprCompiler::EmitIfElse(Builder& b, const Task& task) {
  EmitIfBranch(b, task.node, task.node->else_expr);
  // By now the ELSE branch is complete, so the next index is the first step after the whole
  // conditional.
  b.steps[b.conditionals[task.conditional].then_jump].target = b.Next();
}

// Both operands start as the absent slot, so the evaluator can read their null flags without
// testing the pointers.
DsEvalStep DsExprCompiler::OperatorStep(DsExpr* node) {
  DsEvalStep s{};
  s.kind = DsStepKind::kOperator;
  s.opcode = node->opcode;
  s.node = node;
  s.result = SlotOf(node);
  s.left = Absent();
  s.right = Absent();
  return s;
}

DsExprProgram* DsExprCompiler::MakeProgram(DsExpr* root, const Builder& b) {
  auto* program = arena_.New<DsExprProgram>();
  program->root = root;
  // A lone column or constant gives a program of no steps whose result is simply the leaf's slot.
  program->result = root->slot != nullptr ? root->slot : SlotOf(root);
  program->steps = CopyToArena(arena_, b.steps);
  program->count = static_cast<uint32_t>(b.steps.size());
  std::vector<DsEvalStep*> aggregates;
  aggregates.reserve(b.aggregates.size());
  // Must follow the copy of the steps: the pointers refer to the arena's steps, not to the
  // builder's.
  for (uint32_t i : b.aggregates) aggregates.push_back(&program->steps[i]);
  program->aggregates = CopyToArena(arena_, aggregates);
  program->aggregate_count = static_cast<uint32_t>(aggregates.size());
  return program;
}

// The node's child is the comparison of the tested expression (evaluated by this program)
// with the sub-query's column; that comparison becomes a program of its own, run once per
// value of the sub-query.
void DsExprCompiler::EmitQuantified(DsExpr* node, DsEvalStep& s) {
  s.opcode = DsOpcodeByte(DsOpcode::kQuantified);
  DsExpr* comparison = node->left;
  DsExpr* column = FindSubqueryColumn(comparison->right);
  if (column == nullptr) RaiseInternal(node->position);
  auto* q = arena_.New<DsQuantifiedState>();
  // Given before the inner walk, which keeps an existing slot; otherwise it would ask the row
  // sources for one. The evaluator writes each fetched value into this slot.
  q->column = SlotOf(column);
  Builder inner;
  // The tested expression is evaluated once by the outer program, and the inner one reads its slot
  // for every row.
  inner.skip = comparison->left;
  Emit(inner, comparison);
  q->compare = MakeProgram(comparison, inner);
  s.quantified = q;
}

// The call record holds pointers into the argument slots, not values, so each run sees what the
// preceding steps have just written there.
void DsExprCompiler::EmitCall(Builder& b, DsExpr* node, DsEvalStep& s) {
  const DsExpr* info = node->left;
  std::vector<ValueRef*> arg_values;
  std::vector<const bool*> arg_nulls;
  for (DsExpr* arg : CallArguments(node)) {
    arg_values.push_back(&arg->slot->value);
    arg_nulls.push_back(&arg->slot->null);
  }
  const size_t count = arg_values.size();
  auto* call = arena_.New<BuiltinCall>();
  call->opcode = info->opcode;
  call->width = node->width;
  call->result = &s.result->value;
  call->result_null = &s.result->null;
  call->args = std::span<ValueRef* const>(CopyToArena(arena_, arg_values), count);
  call->arg_nulls = std::span<const bool* const>(CopyToArena(arena_, arg_nulls), count);
  s.call = call;
  // Asked only once the call record is attached; a step with no function of its own stays a
  // general operator step.
  s.run = DsDirectStepFunction(s);
  if (s.run != nullptr) s.kind = DsStepKind::kDirect;
  if (info->kind != DsExprKind::kFuncAgg) {
    b.Add(s);
    return;
  }
  // An aggregate over distinct values remembers the previous argument.
  if (node->opcode == DsOpcodeByte(DsOpcode::kDistinctStep) && count > 0) {
    auto* d = arena_.New<DsDistinctState>();
    const DsExpr* first = node->right->left;
    // Has the type of the first argument, since the evaluator compares and copies the two as
    // values of the same type.
    d->previous = DsNewSlot(arena_, static_cast<SqlType>(first->type), first->width);
    s.distinct = d;
  }
  // Aggregates are also listed apart, so that they can be reached without searching the steps.
  b.aggregates.push_back(b.Add(s));
}

// A constant pattern is compiled once here; any other is compiled by each evaluation.
void DsExprCompiler::PrepareLike(const DsExpr* node, DsEvalStep& s) {
  // The context owns both matchers and the step holds bare pointers, so the context has to outlive
  // the program.
  context_.like_programs.push_back(std::make_unique<LikeProgram>());
  s.like = context_.like_programs.back().get();
  context_.plain_likes.push_back(std::make_unique<PlainLike>());
  s.plain_like = context_.plain_likes.back().get();
  // A NULL constant is left uncompiled; the operator is strict and gives NULL before it looks at
  // the matchers.
  if (node->right->kind != DsExprKind::kConstant || node->right->slot->null) return;
  const ValueRef& p = node->right->slot->value;
  const std::span<const uint8_t> pattern(p.Bytes(), p.StoredLength());
  const Collation collation = CurrentCollation();
  s.like->Compile(collation, pattern, LikeProgram::kNoEscape, false);
  // Both forms are compiled because like_compiled stops any later compilation: if the settings
  // change and the plain form is no longer usable, the general one must be ready.
  s.plain_like->Compile(collation, CurrentCaseSensitive(), pattern);
  s.like_compiled = true;
}

// Runs after the children's tasks, so their slots are in place when they are copied into the step.
void DsExprCompiler::EmitNode(Builder& b, DsExpr* node) {
  DsEvalStep s = OperatorStep(node);
  switch (node->kind) {
    case DsExprKind::kSubQueryRef:
      s.kind = DsStepKind::kScalarSubquery;
      s.subquery = SourceSubquery(node);
      b.Add(s);
      return;
    case DsExprKind::kSubQ:
      s.subquery = SourceSubquery(node);
      if (node->code == DsOp::kQuantified) {
        EmitQuantified(node, s);
      } else {
        s.opcode = DsOpcodeByte(DsOpcode::kExists);
      }
      b.Add(s);
      return;
    case DsExprKind::kBinary:
    case DsExprKind::kUnary:
      break;
    default:
      return;
  }
  // Calls keep the absent operands: their arguments travel in the call record.
  if (IsCall(node)) {
    EmitCall(b, node, s);
    return;
  }
  // Needs the pattern's slot, which the visit of the right operand has filled in for a constant.
  if (node->opcode == DsOpcodeByte(DsOpcode::kLike)) PrepareLike(node, s);
  if (node->code != DsOp::kPassThrough && node->left != nullptr) s.left = node->left->slot;
  if (node->kind == DsExprKind::kBinary && node->right != nullptr) s.right = node->right->slot;
  s.run = DsDirectStepFunction(s);
  if (s.run != nullptr) s.kind = DsStepKind::kDirect;
  b.Add(s);
}

void DsExprCompiler::Emit(Builder& b, DsExpr* root) {
  std::vector<Task> tasks{{Task::kVisit, root, 0}};
  while (!tasks.empty()) {
    // Taken by value: Visit pushes onto the same vector, which may move its elements.
    const Task task = tasks.back();
    tasks.pop_back();
    DsExpr* node = task.node;
    switch (task.kind) {
      case Task::kVisit:
        Visit(b, tasks, node);
        break;
      case Task::kShare: {
        DsExpr* source = node->kind == DsExprKind::kAlias ? node->alias_cell->left : node->left;
        // Aliases and lists add no step: they take over the slot of the expression inside, whose
        // visit has come first. An empty list gets a slot of its own.
        node->slot = source != nullptr ? source->slot : SlotOf(node);
        break;
      }
      case Task::kIfCondition:
        EmitIfCondition(b, task);
        break;
      case Task::kIfThen:
        EmitIfThen(b, task);
        break;
      case Task::kIfElse:
        EmitIfElse(b, task);
        break;
      case Task::kNode:
        EmitNode(b, node);
        break;
    }
  }
}

DsExprProgram* DsExprCompiler::Compile(DsExpr* root) {
  if (root == nullptr) return nullptr;
  Builder b;
  Emit(b, root);
  return MakeProgram(root, b);
}

// Splits along the right operands only: a AND (b AND c) gives three programs, while (a AND b) AND
// c gives two, the first evaluating its AND as an operator. No predicate gives a program with no
// conjuncts.
DsPredicateProgram* DsExprCompiler::CompilePredicate(DsExpr* predicate) {
  std::vector<DsExprProgram*> conjuncts;
  DsExpr* rest = predicate;
  while (rest != nullptr) {
    if (rest->kind == DsExprKind::kBinary && rest->code == DsOp::kAnd) {
      conjuncts.push_back(Compile(rest->left));
      rest = rest->right;
    } else {
      conjuncts.push_back(Compile(rest));
      rest = nullptr;
    }
  }
  auto* p = arena_.New<DsPredicateProgram>();
  p->conjuncts = CopyToArena(arena_, conjuncts);
  p->count = static_cast<uint32_t>(conjuncts.size());
  return p;
}

DsExprListProgram* DsExprCompiler::CompileList(DsExpr* list) {
  std::vector<DsExprProgram*> items;
  for (DsExpr* cell = list; cell != nullptr; cell = cell->right) {
    // An empty cell gives a null program but still takes its place, so positions in items match
    // those in the list.
    items.push_back(Compile(cell->left));
    if (cell->left != nullptr) cell->slot = cell->left->slot;
  }
  auto* p = arena_.New<DsExprListProgram>();
  p->items = CopyToArena(arena_, items);
  p->count = static_cast<uint32_t>(items.size());
  return p;
}

}  // namespace zm
