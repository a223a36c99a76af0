#include <utility>
#include <vector>

#include "zmprov/query/bind/bind_expr.h"
#include "zmprov/query/eval/eval_opcode.h"

namespace zm {
namespace {

// Bodies of the two spatial predicates whose truth a plain comparison can state.
constexpr uint8_t kStEqualsBody = 113;
constexpr uint8_t kStIntersectsRectBody = 114;
constexpr int kEqualsArguments = 2;
constexpr int kIntersectsRectArguments = 3;

// The body number of a bound built-in call, or 0 for anything else.
uint8_t CallBody(const DsExpr* node) {
  if (node->kind != DsExprKind::kBinary || node->code != DsOp::kCall ||
      node->opcode != DsOpcodeByte(DsOpcode::kBuiltin) || node->left == nullptr ||
      node->left->kind != DsExprKind::kFunc) {
    return 0;
  }
  return node->left->opcode;
}

// call > 0, call <> 0, call >= 1 and call = 1 each say that the predicate holds.
bool StatesTrue(DsOp op, int64_t value) {
  switch (op) {
    case DsOp::kGreater:
    case DsOp::kNotEqual:
      return value == 0;
    case DsOp::kGreaterEqual:
    case DsOp::kEqual:
      return value == 1;
    default:
      return false;
  }
}

// The first `count` arguments of a call; false when it has fewer.
bool Arguments(const DsExpr* call, int count, DsExpr** out) {
  const DsExpr* cell = call->right;
  for (int i = 0; i < count; ++i, cell = cell->right) {
    if (cell == nullptr || cell->left == nullptr) return false;
    out[i] = cell->left;
  }
  return cell == nullptr;
}

// Copies of a sub-query would run it twice: such operands keep the call alone.
bool CopiesSafely(DsExpr* root) {
  std::vector<DsExpr*> stack{root};
  while (!stack.empty()) {
    DsExpr* node = stack.back();
    stack.pop_back();
    if (node == nullptr) continue;
    if (node->kind == DsExprKind::kSubQ || node->kind == DsExprKind::kSubQueryRef) return false;
    DsExpr** children[4];
    const int n = DsExprChildSlots(node, children);
    for (int i = 0; i < n; ++i) stack.push_back(*children[i]);
  }
  return true;
}

DsExpr* BoundBinary(DsBindContext& c, DsOp code, DsExpr* left, DsExpr* right, uint32_t position) {
  DsExpr* node = DsMakeBinary(c.arena, code, left, right, position);
  DsBindBinaryOperator(c, &node);
  DsExprComputeAggregateFlag(node, nullptr);
  return node;
}

}  // namespace

bool DsRewriteSpatialPredicate(DsBindContext& c, DsExpr** slot) {
  DsExpr* node = *slot;
  if (node->code < DsOp::kGreater || node->code > DsOp::kNotEqual) return false;
  DsExpr* call = node->left;
  DsExpr* constant = node->right;
  DsOp op = node->code;
  if (CallBody(call) == 0) {
    std::swap(call, constant);
    op = MirroredComparison(op);
  }
  const uint8_t body = CallBody(call);
  int64_t value = 0;
  if (body == 0 || !DsIntegerConstantValue(constant, &value) || !StatesTrue(op, value)) {
    return false;
  }
  DsExpr* args[kIntersectsRectArguments] = {};
  if (body == kStEqualsBody && Arguments(call, kEqualsArguments, args)) {
    // A point equals another exactly when the two compare equal, SRID included.
    *slot = BoundBinary(c, DsOp::kEqual, args[0], args[1], node->position);
    return true;
  }
  if (body == kStIntersectsRectBody && Arguments(call, kIntersectsRectArguments, args) &&
      CopiesSafely(args[0]) && CopiesSafely(args[1]) && CopiesSafely(args[2])) {
    // The call stays; the two bounds it implies let an index on the point narrow the rows.
    DsBindBinaryOperator(c, slot);
    DsExprComputeAggregateFlag(*slot, nullptr);
    const uint32_t at = node->position;
    DsExpr* low = BoundBinary(c, DsOp::kGreaterEqual, DsCopyExpr(c.arena, args[0]),
                              DsCopyExpr(c.arena, args[1]), at);
    DsExpr* high = BoundBinary(c, DsOp::kLessEqual, DsCopyExpr(c.arena, args[0]),
                               DsCopyExpr(c.arena, args[2]), at);
    *slot = BoundBinary(c, DsOp::kAnd, *slot, BoundBinary(c, DsOp::kAnd, low, high, at), at);
    return true;
  }
  return false;
}

}  // namespace zm
