#include "zmprov/query/eval/expr_compiler.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/eval/plain_like.h"
#include "zmprov/query/functions/string/like_pattern.h"

namespace zm {
namespace {

constexpr uint8_t kLikeOpcode = 65;
constexpr uint8_t kQuantifiedOpcode = 71;
constexpr uint8_t kExistsOpcode = 72;
constexpr uint8_t kDistinctCallOpcode = 75;

template <typename T>
T* CopyToArena(DsArena& arena, const std::vector<T>& items) {
  if (items.empty()) return nullptr;
  auto* out = static_cast<T*>(arena.Alloc(std::span<const T>(items).size_bytes()));
  std::copy(items.begin(), items.end(), out);
  return out;
}

bool IsCall(const DsExpr* node) {
  return node->kind == DsExprKind::kBinary &&
         (node->code == DsOp::kCall || node->code == DsOp::kCallDistinct) &&
         node->left != nullptr &&
         (node->left->kind == DsExprKind::kFunc || node->left->kind == DsExprKind::kFuncAgg);
}

DsExpr* FindSubqueryColumn(DsExpr* root, const DsDfo* block) {
  std::vector<DsExpr*> stack{root};
  while (!stack.empty()) {
    DsExpr* node = stack.back();
    stack.pop_back();
    if (node == nullptr) continue;
    if (node->kind == DsExprKind::kSubQueryRef && !node->atomic &&
        (block == nullptr || node->block == block)) {
      return node;
    }
    stack.push_back(node->left);
    stack.push_back(node->right);
  }
  return nullptr;
}

[[noreturn]] void RaiseInternal(uint32_t position) {
  DsBindRaise(SqlCode::kInternalError, position);
}

}  // namespace

DsEvalContext::DsEvalContext() = default;
DsEvalContext::~DsEvalContext() = default;

void DsEvalContext::RecordErrorPosition(uint32_t position) {
  error_position = position;
  if (engine_context.sqlca != nullptr) {
    engine_context.sqlca->SetSqlCount(static_cast<int32_t>(position + 1));
  }
}

struct DsExprCompiler::Builder {
  std::vector<DsEvalStep> steps;
  std::vector<uint32_t> aggregates;
  DsExpr* skip = nullptr;  // a node already evaluated by the enclosing program

  uint32_t Add(const DsEvalStep& step) {
    steps.push_back(step);
    return static_cast<uint32_t>(steps.size() - 1);
  }
};

DsSlot* DsExprCompiler::Absent() {
  if (absent_ == nullptr) {
    absent_ = DsNewSlot(arena_, SqlType::kNone, 0);
    absent_->SetValue();
  }
  return absent_;
}

DsSlot* DsExprCompiler::SlotOf(DsExpr* node) {
  if (node->slot == nullptr) {
    node->slot = DsNewSlot(arena_, static_cast<SqlType>(node->type), node->width);
  }
  return node->slot;
}

void DsExprCompiler::Emit(Builder& b, DsExpr* root) {
  enum class Task : uint8_t { kVisit, kNode, kIfCondition, kIfThen, kIfElse, kShare };
  struct Item {
    Task task;
    DsExpr* node;
    uint32_t mark;  // IF: the step to patch
  };
  std::vector<Item> stack{{Task::kVisit, root, 0}};
  auto step_for = [&](DsExpr* node) {
    DsEvalStep s{};
    s.kind = DsStepKind::kOperator;
    s.opcode = node->opcode;
    s.node = node;
    s.result = SlotOf(node);
    s.left = Absent();
    s.right = Absent();
    return s;
  };
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    DsExpr* node = item.node;
    switch (item.task) {
      case Task::kVisit: {
        if (node == nullptr) break;
        if (node == b.skip) break;
        switch (node->kind) {
          case DsExprKind::kConstant:
            DsConstantSlot(arena_, node);
            break;
          case DsExprKind::kInput:
            SlotOf(node);
            break;
          case DsExprKind::kColumnRef:
          case DsExprKind::kRsValue:
            if (node->slot == nullptr) {
              if (sources_ == nullptr) RaiseInternal(node->position);
              node->slot = sources_->ColumnSlot(node);
              if (node->slot == nullptr) RaiseInternal(node->position);
            }
            break;
          case DsExprKind::kSubQueryRef:
            if (node->atomic) {
              stack.push_back({Task::kNode, node, 0});
            } else if (node->slot == nullptr) {
              if (sources_ == nullptr) RaiseInternal(node->position);
              node->slot = sources_->ColumnSlot(node);
              if (node->slot == nullptr) RaiseInternal(node->position);
            }
            break;
          case DsExprKind::kTempRef:
          case DsExprKind::kGroupBy: {
            DsExpr* target = node;
            while ((target->kind == DsExprKind::kTempRef || target->kind == DsExprKind::kGroupBy) &&
                   target->referenced != nullptr) {
              target = target->referenced;
            }
            // A reference shares the slot of what it stands for, found by that node's own rule.
            if (target->slot == nullptr && target != node) {
              if (target->kind == DsExprKind::kConstant) {
                DsConstantSlot(arena_, target);
              } else if (target->kind == DsExprKind::kColumnRef ||
                         target->kind == DsExprKind::kRsValue ||
                         (target->kind == DsExprKind::kSubQueryRef && !target->atomic)) {
                if (sources_ == nullptr) RaiseInternal(target->position);
                target->slot = sources_->ColumnSlot(target);
                if (target->slot == nullptr) RaiseInternal(target->position);
              }
            }
            node->slot = SlotOf(target);
            break;
          }
          case DsExprKind::kAlias:
            if (node->alias_cell != nullptr && node->alias_cell->left != nullptr) {
              stack.push_back({Task::kShare, node, 0});
              stack.push_back({Task::kVisit, node->alias_cell->left, 0});
            }
            break;
          case DsExprKind::kList:
            stack.push_back({Task::kShare, node, 0});
            stack.push_back({Task::kVisit, node->left, 0});
            break;
          case DsExprKind::kIf:
            SlotOf(node);
            stack.push_back({Task::kIfElse, node, 0});
            stack.push_back({Task::kVisit, node->else_expr, 0});
            stack.push_back({Task::kIfThen, node, 0});
            stack.push_back({Task::kVisit, node->then_expr, 0});
            stack.push_back({Task::kIfCondition, node, 0});
            stack.push_back({Task::kVisit, node->left, 0});
            break;
          case DsExprKind::kBinary:
            stack.push_back({Task::kNode, node, 0});
            if (IsCall(node)) {
              std::vector<DsExpr*> args;
              DsExpr* cell = node->right;
              for (uint16_t i = 0; i < node->left->argument_count && cell != nullptr; ++i) {
                args.push_back(cell->left);
                cell = cell->right;
              }
              for (size_t i = args.size(); i-- > 0;) stack.push_back({Task::kVisit, args[i], 0});
            } else if (node->code == DsOp::kPassThrough) {
              stack.push_back({Task::kVisit, node->right, 0});
            } else {
              stack.push_back({Task::kVisit, node->right, 0});
              stack.push_back({Task::kVisit, node->left, 0});
            }
            break;
          case DsExprKind::kUnary:
            stack.push_back({Task::kNode, node, 0});
            stack.push_back({Task::kVisit, node->left, 0});
            break;
          case DsExprKind::kSubQ:
            stack.push_back({Task::kNode, node, 0});
            if (node->code == DsOp::kQuantified && node->left != nullptr) {
              stack.push_back({Task::kVisit, node->left->left, 0});
            }
            break;
          default:
            break;
        }
        break;
      }
      case Task::kShare: {
        DsExpr* source = node->kind == DsExprKind::kAlias ? node->alias_cell->left : node->left;
        node->slot = source != nullptr ? source->slot : SlotOf(node);
        break;
      }
      case Task::kIfCondition: {
        DsEvalStep s{};
        s.kind = DsStepKind::kJumpUnlessTrue;
        s.node = node;
        s.left = node->left != nullptr ? node->left->slot : nullptr;
        if (s.left == nullptr) break;
        const uint32_t at = b.Add(s);
        // The THEN task patches this jump once the THEN branch is laid out.
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
          if (it->task == Task::kIfThen && it->node == node) {
            it->mark = at + 1;
            break;
          }
        }
        break;
      }
      case Task::kIfThen: {
        DsEvalStep copy{};
        copy.node = node;
        copy.result = node->slot;
        if (node->then_expr != nullptr) {
          copy.kind = DsStepKind::kCopy;
          copy.left = node->then_expr->slot;
        } else {
          copy.kind = DsStepKind::kSetNull;
        }
        b.Add(copy);
        DsEvalStep jump{};
        jump.kind = DsStepKind::kJump;
        jump.node = node;
        const uint32_t at = b.Add(jump);
        if (item.mark != 0) b.steps[item.mark - 1].target = at + 1;
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
          if (it->task == Task::kIfElse && it->node == node) {
            it->mark = at + 1;
            break;
          }
        }
        break;
      }
      case Task::kIfElse: {
        DsEvalStep copy{};
        copy.node = node;
        copy.result = node->slot;
        if (node->else_expr != nullptr) {
          copy.kind = DsStepKind::kCopy;
          copy.left = node->else_expr->slot;
        } else {
          copy.kind = DsStepKind::kSetNull;
        }
        b.Add(copy);
        b.steps[item.mark - 1].target = static_cast<uint32_t>(b.steps.size());
        break;
      }
      case Task::kNode: {
        DsEvalStep s = step_for(node);
        if (node->kind == DsExprKind::kSubQueryRef) {
          s.kind = DsStepKind::kScalarSubquery;
          s.subquery = sources_ != nullptr ? sources_->Subquery(node) : nullptr;
          if (s.subquery == nullptr) RaiseInternal(node->position);
          b.Add(s);
          break;
        }
        if (node->kind == DsExprKind::kSubQ) {
          s.subquery = sources_ != nullptr ? sources_->Subquery(node) : nullptr;
          if (s.subquery == nullptr) RaiseInternal(node->position);
          if (node->code == DsOp::kQuantified) {
            s.opcode = kQuantifiedOpcode;
            DsExpr* comparison = node->left;
            DsExpr* column = FindSubqueryColumn(comparison->right, nullptr);
            if (column == nullptr) RaiseInternal(node->position);
            auto* q = arena_.New<DsQuantifiedState>();
            q->column = SlotOf(column);
            Builder inner;
            inner.skip = comparison->left;
            Emit(inner, comparison);
            auto* program = arena_.New<DsExprProgram>();
            program->root = comparison;
            program->result = comparison->slot;
            program->steps = CopyToArena(arena_, inner.steps);
            program->count = static_cast<uint32_t>(inner.steps.size());
            q->compare = program;
            s.quantified = q;
          } else {
            s.opcode = kExistsOpcode;
          }
          b.Add(s);
          break;
        }
        if (node->kind == DsExprKind::kBinary || node->kind == DsExprKind::kUnary) {
          if (IsCall(node)) {
            DsExpr* info = node->left;
            const uint16_t n = info->argument_count;
            std::vector<ValueRef*> arg_values;
            std::vector<const bool*> arg_nulls;
            DsExpr* cell = node->right;
            for (uint16_t i = 0; i < n && cell != nullptr; ++i, cell = cell->right) {
              DsSlot* arg = cell->left->slot;
              arg_values.push_back(&arg->value);
              arg_nulls.push_back(&arg->null);
            }
            const size_t count = arg_values.size();
            ValueRef** args = CopyToArena(arena_, arg_values);
            const bool** nulls = CopyToArena(arena_, arg_nulls);
            auto* call = arena_.New<BuiltinCall>();
            call->opcode = info->opcode;
            call->width = node->width;
            call->result = &s.result->value;
            call->result_null = &s.result->null;
            call->args = std::span<ValueRef* const>(args, count);
            call->arg_nulls = std::span<const bool* const>(nulls, count);
            s.call = call;
            if (info->kind == DsExprKind::kFuncAgg) {
              if (node->opcode == kDistinctCallOpcode && count > 0 && node->right != nullptr) {
                auto* d = arena_.New<DsDistinctState>();
                DsExpr* first = node->right->left;
                d->previous = DsNewSlot(arena_, static_cast<SqlType>(first->type), first->width);
                s.distinct = d;
              }
              b.aggregates.push_back(b.Add(s));
              break;
            }
          } else if (node->opcode == kLikeOpcode) {
            context_.like_programs.push_back(std::make_unique<LikeProgram>());
            s.like = context_.like_programs.back().get();
            context_.plain_likes.push_back(std::make_unique<PlainLike>());
            s.plain_like = context_.plain_likes.back().get();
            if (node->right->kind == DsExprKind::kConstant && !node->right->slot->null) {
              const ValueRef& p = node->right->slot->value;
              const Collation collation = CurrentCollation();
              s.like->Compile(collation, {p.Bytes(), p.StoredLength()}, LikeProgram::kNoEscape,
                              false);
              s.plain_like->Compile(collation, CurrentCaseSensitive(),
                                    {p.Bytes(), p.StoredLength()});
              s.like_compiled = true;
            }
          }
          // Calls keep the absent operands: their arguments travel in the call record.
          if (!IsCall(node)) {
            if (node->code != DsOp::kPassThrough && node->left != nullptr) {
              s.left = node->left->slot;
            }
            if (node->kind == DsExprKind::kBinary && node->right != nullptr) {
              s.right = node->right->slot;
            }
          }
          b.Add(s);
        }
        break;
      }
    }
  }
}

DsExprProgram* DsExprCompiler::Compile(DsExpr* root) {
  if (root == nullptr) return nullptr;
  Builder b;
  Emit(b, root);
  auto* program = arena_.New<DsExprProgram>();
  program->root = root;
  program->result = root->slot != nullptr ? root->slot : SlotOf(root);
  program->steps = CopyToArena(arena_, b.steps);
  program->count = static_cast<uint32_t>(b.steps.size());
  std::vector<DsEvalStep*> aggregates;
  for (uint32_t i : b.aggregates) aggregates.push_back(&program->steps[i]);
  program->aggregates = CopyToArena(arena_, aggregates);
  program->aggregate_count = static_cast<uint32_t>(aggregates.size());
  return program;
}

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
    items.push_back(Compile(cell->left));
    if (cell->left != nullptr) cell->slot = cell->left->slot;
  }
  auto* p = arena_.New<DsExprListProgram>();
  p->items = CopyToArena(arena_, items);
  p->count = static_cast<uint32_t>(items.size());
  return p;
}

}  // namespace zm
