/*
 * Binds expression trees in place, children before parents, replacing or annotating each node
 * through the slot that points to it. DsBindExpr walks with an explicit stack and asks
 * DsExprChildSlots which children to visit; BindNode then treats the node by its kind, using the
 * context's hooks for names and separate binding functions for operators, calls and IFs.
 * Comparisons made up for later WHEN branches go through DsBindExpr again. The DsBindContext is
 * shared by all steps, and its arena supplies the new nodes.
 */
#include "zmprov/query/bind/bind_expr.h"

#include <vector>

#include "zmprov/engine/error/sql_code.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/eval/eval_opcode.h"

namespace zm {
namespace {

SqlType TypeOf(const DsExpr* node) { return static_cast<SqlType>(node->type); }

// -c of a literal stays a constant, so that a negative number counts as a constant wherever
// one is asked for.
DsExpr* FoldNegatedLiteral(DsBindContext& c, DsExpr* node) {
  DsExpr* operand = node->left;
  // A null result sends the caller to the ordinary unary operator. NULL literals and constants
  // that have a slot take that way.
  if (operand->kind != DsExprKind::kConstant || DsIsNullLiteral(operand) ||
      operand->slot != nullptr) {
    return nullptr;
  }
  // Works on a copy, so the operand node stays as it was; the position becomes that of the minus
  // sign.
  DsExpr* folded = c.arena.New<DsExpr>(*operand);
  folded->position = node->position;
  switch (TypeOf(operand)) {
    case SqlType::kSmallint:
    case SqlType::kInteger: {
      const SqlType type = TypeOf(operand);
      // Negation wraps at the operand's width like the run-time operator.
      const uint64_t negated = 0 - static_cast<uint64_t>(operand->int_value);
      // For smallint, 5 becomes -5, while -32768 gives 32768, which wraps back to -32768 in 16
      // bits.
      folded->int_value = type == SqlType::kSmallint
                              ? static_cast<int16_t>(static_cast<uint16_t>(negated))
                              : static_cast<int32_t>(static_cast<uint32_t>(negated));
      return folded;
    }
    case SqlType::kDouble:
    case SqlType::kFloat:
      folded->double_value = -operand->double_value;
      return folded;
    case SqlType::kNumeric: {
      // Leaves room for a sign. An existing minus is removed instead of doubled: "1.5" becomes
      // "-1.5" and "-1.5" becomes "1.5".
      auto* text = static_cast<char*>(c.arena.Alloc(operand->length + 2));
      uint32_t length = 0;
      if (operand->length > 0 && operand->text[0] == '-') {
        for (uint32_t i = 1; i < operand->length; ++i) text[length++] = operand->text[i];
      } else {
        text[length++] = '-';
        for (uint32_t i = 0; i < operand->length; ++i) text[length++] = operand->text[i];
      }
      folded->text = text;
      folded->length = length;
      return folded;
    }
    default:
      return nullptr;
  }
}

// In CASE x WHEN 1 ... WHEN 2 ..., a later branch has only its value 2 and a link to the branch
// whose condition holds x. It gets its own condition x = 2, with x copied so that the two trees
// share no operand node.
void BindLaterWhen(DsBindContext& c, DsExpr* branch) {
  if (branch->left != nullptr || branch->case_operand == nullptr) return;
  DsExpr* first_condition = branch->case_operand->left;
  DsExpr* operand = first_condition != nullptr ? first_condition->left : nullptr;
  if (operand == nullptr || branch->when_value == nullptr) return;
  DsExpr* condition = DsMakeBinary(c.arena, DsOp::kEqual, DsCopyExpr(c.arena, operand),
                                   branch->when_value, branch->when_value->position);
  branch->left = condition;
  DsBindExpr(c, &branch->left);
}

void BindNode(DsBindContext& c, DsExpr** slot) {
  DsExpr* node = *slot;
  switch (node->kind) {
    case DsExprKind::kName:
      if (c.hooks == nullptr) {
        DsBindRaise(SqlCode::kColumnNotFound, node->position,
                    c.arena.CopyText(node->text, node->length));
      }
      *slot = c.hooks->ResolveName(c, node);
      return;
    case DsExprKind::kBinary:
      if (node->code == DsOp::kQualifiedName) {
        if (c.hooks == nullptr) DsBindRaise(SqlCode::kColumnNotFound, node->position);
        *slot = c.hooks->ResolveName(c, node);
        return;
      }
      if (node->code == DsOp::kCall || node->code == DsOp::kCallDistinct) {
        *slot = DsBindFunctionCall(c, node);
        return;
      }
      // The spatial rewrite gets the first chance; ordinary operator binding runs only when it
      // declines.
      if (!DsRewriteSpatialPredicate(c, slot)) DsBindBinaryOperator(c, slot);
      break;
    case DsExprKind::kUnary: {
      if (node->code == DsOp::kNegate) {
        if (DsExpr* folded = FoldNegatedLiteral(c, node)) {
          *slot = folded;
          return;
        }
      }
      DsBindUnaryOperator(c, slot);
      break;
    }
    case DsExprKind::kIf:
      // Has to precede the check below, as it may be what fills node->left.
      BindLaterWhen(c, node);
      // An IF or WHEN tests a condition and yields values: anything else is misplaced.
      if (node->left != nullptr && !DsIsBoolean(node->left)) {
        DsBindRaise(SqlCode::kSyntaxError, node->left->position);
      }
      for (const DsExpr* branch : {node->then_expr, node->else_expr}) {
        if (branch != nullptr && DsIsBoolean(branch)) {
          DsBindRaise(SqlCode::kSyntaxError, branch->position);
        }
      }
      DsBindIf(c, node);
      break;
    case DsExprKind::kSubQ:
      node->opcode =
          DsOpcodeByte(node->code == DsOp::kExists ? DsOpcode::kExists : DsOpcode::kQuantified);
      break;
    case DsExprKind::kList:
      if (node->left != nullptr) {
        node->type = node->left->type;
        node->width = node->left->width;
      }
      break;
    default:
      break;
  }
  // Reads through the slot, not node, because binding may have put another node there.
  DsExprComputeAggregateFlag(*slot, nullptr);
  if ((*slot)->kind == DsExprKind::kBinary &&
      ((*slot)->left != nullptr && ((*slot)->left->flags & kExprHasAggregate) != 0)) {
    (*slot)->flags |= kExprHasAggregate;
  }
}

}  // namespace

void DsBindExpr(DsBindContext& c, DsExpr** root) {
  struct Frame {
    DsExpr** slot;
    bool expanded;
  };
  std::vector<Frame> stack;
  stack.push_back({root, false});
  while (!stack.empty()) {
    Frame& top = stack.back();
    DsExpr* node = *top.slot;
    if (node == nullptr) {
      stack.pop_back();
      continue;
    }
    if (!top.expanded) {
      // Set before the pushes: push_back may reallocate the vector, after which top is a dangling
      // reference.
      top.expanded = true;
      DsExpr** children[4];
      const int n = DsExprChildSlots(node, children);
      // Pushed in reverse so that the first child is popped, and therefore bound, first. An IF
      // thus has its condition bound before its branches.
      for (int i = n - 1; i >= 0; --i) stack.push_back({children[i], false});
      continue;
    }
    DsExpr** slot = top.slot;
    stack.pop_back();
    BindNode(c, slot);
  }
}

int DsExprChildSlots(DsExpr* node, DsExpr** out[4]) {
  int n = 0;
  switch (node->kind) {
    case DsExprKind::kBinary:
      if (node->code == DsOp::kQualifiedName) break;
      // The left side of a call is not visited as an expression; only the right side is bound
      // before DsBindFunctionCall sees the node. Slots may hold null, which the walk skips.
      if (node->code != DsOp::kCall && node->code != DsOp::kCallDistinct) out[n++] = &node->left;
      out[n++] = &node->right;
      break;
    case DsExprKind::kUnary:
    case DsExprKind::kSubQ:
      out[n++] = &node->left;
      break;
    case DsExprKind::kList:
      out[n++] = &node->left;
      out[n++] = &node->right;
      break;
    case DsExprKind::kIf:
      out[n++] = &node->left;
      out[n++] = &node->then_expr;
      out[n++] = &node->else_expr;
      break;
    default:
      break;
  }
  return n;
}

}  // namespace zm
