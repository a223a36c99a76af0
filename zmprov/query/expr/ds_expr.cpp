/*
 * Builds, copies, compares and inspects the nodes of expression trees, all of which live in a
 * statement's arena. The constructors fill in one node each and link the children they are given
 * without copying them. Wrappers such as temporary references, list cells and group-by references
 * are peeled off before nodes are compared, so a reference equals what it stands for. Cloning
 * carries one state through its recursion, which bounds the depth and redirects links inside a
 * CASE to the copied nodes. The aggregate flag of a node is derived from its children's flags and
 * so must be computed from the leaves upward.
 */
#include "zmprov/query/expr/ds_expr.h"

#include <cstring>

#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/expr/expr_walker.h"

namespace zm {

// Gives the operator to use once the operands are swapped: `a < b` becomes `b > a`, and `a >= b`
// becomes `b <= a`. Any other operator comes back unchanged.
DsOp MirroredComparison(DsOp op) {
  switch (op) {
    case DsOp::kGreater:
      return DsOp::kLess;
    case DsOp::kLess:
      return DsOp::kGreater;
    case DsOp::kGreaterEqual:
      return DsOp::kLessEqual;
    case DsOp::kLessEqual:
      return DsOp::kGreaterEqual;
    default:
      return op;
  }
}

namespace {

// Copies nest no deeper than this; deeper trees (long chains of one operator) fail cleanly.
constexpr int kMaxCopyDepth = 2000;

constexpr int64_t kSmallintMin = -32768;
constexpr int64_t kSmallintMax = 32767;

// Shared by all calls of one clone. The two first-case pointers form a pair, the node being copied
// and its copy, and are always replaced and restored together.
struct CloneState {
  DsArena& arena;
  int depth;
  const DsExpr* original_first_case;
  DsExpr* copied_first_case;
  // Set while copying the comparison of a quantified predicate: its sub-query column must stay
  // a column node, which the predicate's compiled form looks for.
  bool keep_subquery_columns = false;
};

DsExpr* CloneNode(CloneState& state, const DsExpr* node);

// Every recursive step of a clone comes through here, so the depth is counted in this one place.
// When the limit is passed the raise abandons the whole clone, and the state with it, so the
// counter needs no repair.
DsExpr* CloneChild(CloneState& state, const DsExpr* node) {
  if (node == nullptr) return nullptr;
  if (++state.depth > kMaxCopyDepth) {
    RaiseAtStatement(static_cast<int32_t>(SqlCode::kResourceLimit), node->position,
                     "expression copy");
  }
  DsExpr* copy = CloneNode(state, node);
  --state.depth;
  return copy;
}

// Makes a shallow copy: its child pointers still lead to the original's children until the caller
// replaces them. The slot is dropped for operators because two nodes writing to one slot would
// overwrite each other's result.
DsExpr* CopyFields(CloneState& state, const DsExpr* node) {
  DsExpr* copy = state.arena.New<DsExpr>(*node);
  copy->flags = static_cast<uint8_t>(node->flags & kExprCopiedFlags);
  copy->forward = nullptr;
  // Leaves share their value with the copy (a constant, a column of the same row source);
  // operators compute their own.
  switch (node->kind) {
    case DsExprKind::kConstant:
    case DsExprKind::kColumnRef:
    case DsExprKind::kRsValue:
      break;
    default:
      copy->slot = nullptr;
  }
  return copy;
}

DsExpr* CloneIf(CloneState& state, const DsExpr* node) {
  DsExpr* copy = CopyFields(state, node);
  // An `is_case` node without a `case_operand` is the one that nodes further down may point back
  // to through theirs. Its copy has to be registered before the children are cloned, or those
  // links would still lead into the original tree.
  const bool opens_simple_case = node->is_case && node->case_operand == nullptr;
  const DsExpr* saved_original = state.original_first_case;
  DsExpr* saved_copy = state.copied_first_case;
  if (opens_simple_case) {
    state.original_first_case = node;
    state.copied_first_case = copy;
  }
  copy->left = CloneChild(state, node->left);
  copy->then_expr = CloneChild(state, node->then_expr);
  copy->when_value = CloneChild(state, node->when_value);
  if (node->case_operand != nullptr) {
    // Only a link to the innermost open first case is redirected; a link to any other node is kept
    // and shared with the original.
    copy->case_operand = node->case_operand == state.original_first_case ? state.copied_first_case
                                                                         : node->case_operand;
  }
  copy->else_expr = CloneChild(state, node->else_expr);
  if (opens_simple_case) {
    // A CASE nested inside another one has replaced the pair, so the outer pair is put back for
    // the children of the outer CASE that are still to be cloned.
    state.original_first_case = saved_original;
    state.copied_first_case = saved_copy;
  }
  return copy;
}

// A predicate over a sub-query is computed where it stands, so a copy that lands in another
// condition (the two halves of a BETWEEN, which the planner may place apart) gets a node of its
// own and with it its own run of the sub-query; a reference would read a result never computed.
DsExpr* CloneSubQ(CloneState& state, const DsExpr* node) {
  DsExpr* copy = CopyFields(state, node);
  const DsExpr* compare = node->left;
  if (compare != nullptr) {
    DsExpr* compare_copy = CopyFields(state, compare);
    compare_copy->left = CloneChild(state, compare->left);
    // The sub-query's column is read from its result row, the same for every copy.
    const bool saved = state.keep_subquery_columns;
    state.keep_subquery_columns = true;
    compare_copy->right = CloneChild(state, compare->right);
    // Restored rather than cleared, since this predicate may itself lie in the right side of
    // another predicate's comparison, where the flag has to stay set.
    state.keep_subquery_columns = saved;
    copy->left = compare_copy;
  }
  return copy;
}

// Chooses between three treatments: operators are copied with their children, nodes whose value is
// produced elsewhere are replaced by a reference to the original, and the rest are copied
// shallowly.
DsExpr* CloneNode(CloneState& state, const DsExpr* node) {
  switch (node->kind) {
    case DsExprKind::kIf:
      return CloneIf(state, node);
    case DsExprKind::kBinary:
    case DsExprKind::kUnary:
    case DsExprKind::kList: {
      DsExpr* copy = CopyFields(state, node);
      copy->left = CloneChild(state, node->left);
      copy->right = CloneChild(state, node->right);
      return copy;
    }
    case DsExprKind::kSubQ:
      return CloneSubQ(state, node);
    case DsExprKind::kGroupBy:
    case DsExprKind::kInput:
    case DsExprKind::kRsValue:
    case DsExprKind::kSubQueryRef:
      // Group-by, input and result-set nodes always become references. A sub-query column does so
      // only when it is neither atomic nor inside a quantified comparison; otherwise it is copied
      // as a node of its own kind.
      if (node->kind != DsExprKind::kSubQueryRef ||
          (!node->atomic && !state.keep_subquery_columns)) {
        return DsMakeTempRef(state.arena, const_cast<DsExpr*>(node));
      }
      return CopyFields(state, node);
    case DsExprKind::kTempRef: {
      // The copy points to the same `referenced` node as the original, so the referenced tree is
      // not cloned.
      DsExpr* copy = CopyFields(state, node);
      return copy;
    }
    default:
      return CopyFields(state, node);
  }
}

}  // namespace

DsExpr* DsMakeNode(DsArena& arena, DsExprKind kind, uint32_t position) {
  DsExpr* node = arena.New<DsExpr>();
  node->kind = kind;
  node->position = position;
  return node;
}

DsExpr* DsMakeNullConstant(DsArena& arena, uint32_t position) {
  DsExpr* node = DsMakeNode(arena, DsExprKind::kConstant, position);
  node->width = 1;
  node->flags = kExprNull;
  return node;
}

DsExpr* DsMakeTypedConstant(DsArena& arena, uint32_t position, uint8_t type, uint16_t width) {
  DsExpr* node = DsMakeNode(arena, DsExprKind::kConstant, position);
  node->type = type;
  node->width = width;
  // Type 0 means that the constant has no type, which makes it NULL; callers passing 0 need not
  // set the flag themselves.
  if (type == 0) node->flags = kExprNull;
  return node;
}

DsExpr* DsMakeIntegerConstant(DsArena& arena, uint32_t position, int64_t value) {
  // The smallest fitting type of the two is taken: 32767 becomes a smallint, 32768 an integer, and
  // likewise -32768 and -32769.
  const SqlType type =
      value >= kSmallintMin && value <= kSmallintMax ? SqlType::kSmallint : SqlType::kInteger;
  DsExpr* node = DsMakeTypedConstant(arena, position, TypeCode(type), DefaultTypeWidth(type));
  node->int_value = value;
  return node;
}

DsExpr* DsMakeTextConstant(DsArena& arena, uint32_t position, uint8_t type, const char* text,
                           uint32_t length) {
  DsExpr* node = DsMakeTypedConstant(arena, position, type, 0);
  // The text is copied into the arena, so the caller's buffer may go away afterwards. `length`
  // leaves out the NUL that the copy adds.
  node->text = arena.CopyText(text, length);
  node->length = length;
  return node;
}

DsExpr* DsMakeBinary(DsArena& arena, DsOp code, DsExpr* left, DsExpr* right, uint32_t position) {
  DsExpr* node = DsMakeNode(arena, DsExprKind::kBinary, position);
  node->code = code;
  node->left = left;
  node->right = right;
  return node;
}

DsExpr* DsMakeUnary(DsArena& arena, DsExpr* child, DsOp code, uint32_t position) {
  DsExpr* node = DsMakeNode(arena, DsExprKind::kUnary, position);
  node->code = code;
  node->left = child;
  return node;
}

DsExpr* DsMakeCastNode(DsArena& arena, DsExpr* child, uint8_t type, uint16_t width,
                       uint32_t position) {
  DsExpr* node = DsMakeUnary(arena, child, DsOp::kCast, position);
  node->type = type;
  node->width = width;
  return node;
}

// Unlike a text constant, a name keeps the caller's pointer, so the text must live as long as the
// node.
DsExpr* DsMakeName(DsArena& arena, const char* text, uint32_t length, uint32_t position) {
  DsExpr* node = DsMakeNode(arena, DsExprKind::kName, position);
  node->text = text;
  node->length = length;
  return node;
}

DsExpr* DsMakeList(DsArena& arena, DsExpr* element, DsOp kind, uint32_t position) {
  DsExpr* node = DsMakeNode(arena, DsExprKind::kList, position);
  node->code = kind;
  node->left = element;
  return node;
}

// `node` must not be null. References are never stacked, because the target is looked up beneath
// other references and list cells first. Type and width are taken at this moment, so a later
// change to the target's type does not reach the reference.
DsExpr* DsMakeTempRef(DsArena& arena, DsExpr* node) {
  DsExpr* target = DsUnderlying(node);
  DsExpr* ref = DsMakeNode(arena, DsExprKind::kTempRef, target->position);
  ref->referenced = target;
  ref->type = target->type;
  ref->width = target->width;
  return ref;
}

// The result must be stored back, since an empty list starts with `cell` itself. `cell` may be a
// chain of its own, which is then linked in whole. Each call walks the list to its end, so
// appending one by one takes quadratic time.
DsExpr* DsAppendList(DsExpr* head, DsExpr* cell) {
  if (head == nullptr) return cell;
  DsLastListLink(head)->right = cell;
  return head;
}

uint32_t DsListLength(const DsExpr* list) {
  uint32_t count = 0;
  for (; list != nullptr; list = list->right) ++count;
  return count;
}

DsExpr* DsLastListLink(DsExpr* list) {
  while (list != nullptr && list->right != nullptr) list = list->right;
  return list;
}

// Follows temporary references and list cells in whatever order they are nested; a reference to a
// cell holding a column gives the column. Of a longer list only the first element is reached. A
// wrapper with nothing inside is returned as it is, and null gives null.
DsExpr* DsUnderlying(DsExpr* node) {
  while (node != nullptr) {
    if (node->kind == DsExprKind::kTempRef && node->referenced != nullptr) {
      node = node->referenced;
    } else if (node->kind == DsExprKind::kList && node->left != nullptr) {
      node = node->left;
    } else {
      return node;
    }
  }
  return node;
}

// Also looks through group-by references. Since one of these may stand for a further wrapper, the
// loop repeats until a round changes nothing.
DsExpr* DsExprNormalize(DsExpr* node) {
  for (;;) {
    DsExpr* next = DsUnderlying(node);
    if (next != nullptr && next->kind == DsExprKind::kGroupBy && next->referenced != nullptr) {
      next = next->referenced;
    }
    if (next == node) return node;
    node = next;
  }
}

DsExpr* DsCloneExpr(DsArena& arena, const DsExpr* node) {
  if (node == nullptr) return nullptr;
  // Each clone starts with fresh state, so links and depth from one copy cannot affect the next.
  CloneState state{arena, 0, nullptr, nullptr, false};
  return CloneNode(state, node);
}

DsExpr* DsCopyExpr(DsArena& arena, const DsExpr* node) {
  if (node == nullptr) return nullptr;
  DsExpr* copy = DsCloneExpr(arena, node);
  copy->position = node->position;
  copy->type = node->type;
  copy->width = node->width;
  return copy;
}

// Compares the nodes' own fields; the operands of unary and binary nodes are not looked at,
// because DsExprEqual visits them in its walk. Both arguments must be non-null.
bool DsNodeEquals(const DsExpr* a, const DsExpr* b) {
  if (a->kind != b->kind) return false;
  switch (a->kind) {
    case DsExprKind::kConstant: {
      const bool a_null = (a->flags & kExprNull) != 0;
      const bool b_null = (b->flags & kExprNull) != 0;
      // This is equality of expressions, not the SQL comparison: two NULL constants are equal,
      // whatever their types, and a NULL never equals a value.
      if (a_null || b_null) return a_null && b_null;
      if (a->type != b->type) return false;
      if (a->text != nullptr || b->text != nullptr) {
        return a->length == b->length && a->text != nullptr && b->text != nullptr &&
               std::memcmp(a->text, b->text, a->length) == 0;
      }
      return a->int_value == b->int_value && a->double_value == b->double_value;
    }
    case DsExprKind::kBinary:
    case DsExprKind::kUnary:
      return a->type == b->type && a->width == b->width && a->code == b->code;
    case DsExprKind::kColumnRef:
      return a->row_source == b->row_source && a->column == b->column;
    case DsExprKind::kFunc:
    case DsExprKind::kFuncAgg:
      return a->argument_count == b->argument_count && a->opcode == b->opcode;
    case DsExprKind::kSubQueryRef:
      return a->block == b->block && a->column == b->column;
    case DsExprKind::kIf:
      return a->type == b->type && a->width == b->width && a->code == b->code &&
             DsExprEqual(a->then_expr, b->then_expr) &&
             ((a->else_expr == nullptr && b->else_expr == nullptr) ||
              DsExprEqual(a->else_expr, b->else_expr));
    case DsExprKind::kSubQ:
      // A copy runs the same sub-query over the same comparison.
      if (a == b) return true;
      if (a->block != b->block || a->code != b->code) return false;
      return (a->left == nullptr && b->left == nullptr) ||
             (a->left != nullptr && b->left != nullptr && DsExprEqual(a->left, b->left));
    case DsExprKind::kInput:
      return a == b;
    default:
      // The remaining kinds answer false even for a node compared with itself; DsExprEqual
      // recognises identical roots by pointer before it calls here.
      return false;
  }
}

// Walks both trees in step and compares them node by node, so both must have the same shape and
// operand order: for two different columns, `a + b` does not equal `b + a`. Two nulls are equal,
// and null equals nothing else.
bool DsExprEqual(DsExpr* a, DsExpr* b) {
  a = DsExprNormalize(a);
  b = DsExprNormalize(b);
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  DsExprWalker walk_a;
  DsExprWalker walk_b;
  walk_a.StartPostOrder(&a);
  walk_b.StartPostOrder(&b);
  bool equal = true;
  for (;;) {
    DsExpr* x = walk_a.Next();
    DsExpr* y = walk_b.Next();
    if (x == nullptr || y == nullptr) {
      // Both walks must end in the same round; if one tree still has a node, the trees differ.
      equal = x == y;
      break;
    }
    if (!DsNodeEquals(DsExprNormalize(x), DsExprNormalize(y))) {
      equal = false;
      break;
    }
  }
  // Both walks are finished here on a mismatch as well, which is why the loop breaks instead of
  // returning.
  walk_a.Finish();
  walk_b.Finish();
  return equal;
}

bool DsMayBeNull(const DsExpr* node) {
  for (int depth = 0; node != nullptr; ++depth) {
    // Past the depth limit the search gives up with true, the cautious answer. Each recursive call
    // counts its own depth from zero.
    if (depth > kMaxCopyDepth) return true;
    switch (node->kind) {
      case DsExprKind::kBinary:
        // Long chains grow to the left; the right side nests only as deep as the parse.
        if (DsMayBeNull(node->right)) return true;
        node = node->left;
        continue;
      case DsExprKind::kUnary:
      case DsExprKind::kList:
        node = node->left;
        continue;
      case DsExprKind::kIf:
        if (DsMayBeNull(node->then_expr)) return true;
        node = node->else_expr;
        continue;
      case DsExprKind::kTempRef:
      case DsExprKind::kGroupBy:
        node = node->referenced;
        continue;
      case DsExprKind::kColumnRef:
      case DsExprKind::kInput:
      case DsExprKind::kSubQ:
      case DsExprKind::kSubQueryRef:
        return true;
      default:
        return false;
    }
  }
  return false;
}

// The children's flags must be up to date, as only they are read. In `SUM(x) + 1` the call is
// flagged first, by its name, and the addition then takes the flag from its left operand.
void DsExprComputeAggregateFlag(DsExpr* node, bool (*is_aggregate)(const DsExpr* name)) {
  auto has = [](const DsExpr* child) {
    return child != nullptr && (child->flags & kExprHasAggregate) != 0;
  };
  bool aggregate = false;
  switch (node->kind) {
    case DsExprKind::kIf:
      aggregate = has(node->then_expr) || has(node->else_expr);
      break;
    case DsExprKind::kList:
    case DsExprKind::kUnary:
      aggregate = has(node->left);
      break;
    case DsExprKind::kBinary:
      if (node->code == DsOp::kCallDistinct) {
        aggregate = true;
      } else if (node->code == DsOp::kCall) {
        // Without a callback a call is judged by its arguments alone. The flag is read from each
        // cell's element, so the cells themselves need not have been computed.
        aggregate = is_aggregate != nullptr && is_aggregate(node->left);
        for (const DsExpr* cell = node->right; cell != nullptr && !aggregate; cell = cell->right) {
          aggregate = has(cell->left);
        }
      } else {
        aggregate = has(node->left) || has(node->right);
      }
      break;
    default:
      break;
  }
  if (aggregate) {
    node->flags |= kExprHasAggregate;
  } else {
    // The flag is cleared as well as set, so that computing it again after a child has changed
    // gives the right answer.
    node->flags &= static_cast<uint8_t>(~kExprHasAggregate);
  }
}

bool DsIntegerConstantValue(const DsExpr* node, int64_t* out) {
  if (node == nullptr || node->kind != DsExprKind::kConstant || (node->flags & kExprNull) != 0) {
    return false;
  }
  switch (static_cast<SqlType>(node->type)) {
    case SqlType::kSmallint:
    case SqlType::kInteger:
    case SqlType::kTinyint:
    case SqlType::kBit:
    case SqlType::kUnsignedSmallint:
      break;
    case SqlType::kUnsignedInt:
      // Values with the top bit of 32 set are refused, as they do not fit a signed integer:
      // 3000000000 turns into -1294967296 here and gives false, while 2147483647 is accepted.
      if (static_cast<int32_t>(node->int_value) < 0) return false;
      break;
    default:
      return false;
  }
  *out = node->int_value;
  return true;
}

bool DsIsIntegerConstant(const DsExpr* node) {
  int64_t ignored = 0;
  return DsIntegerConstantValue(node, &ignored);
}

}  // namespace zm

namespace zm {

// Changes the list in place: the cell's element becomes the reference, and the former element is
// then reached through `referenced`. The cell and its element must both exist.
DsExpr* DsMakeGroupByRef(DsArena& arena, DsExpr* cell) {
  DsExpr* ref = DsMakeNode(arena, DsExprKind::kGroupBy, cell->left->position);
  ref->referenced = cell->left;
  ref->type = cell->left->type;
  ref->width = cell->left->width;
  cell->left = ref;
  return ref;
}

DsExpr* DsMakeRsValue(DsArena& arena, uint8_t type, uint16_t width, uint32_t position) {
  DsExpr* node = DsMakeNode(arena, DsExprKind::kRsValue, position);
  node->type = type;
  node->width = width;
  return node;
}

DsExpr* DsMakeSubQueryRef(DsArena& arena, DsDfo* block, uint16_t column, uint32_t position) {
  DsExpr* node = DsMakeNode(arena, DsExprKind::kSubQueryRef, position);
  node->block = block;
  node->column = column;
  return node;
}

// Order is kept by linking at the tail. Every new cell is a plain item cell, whatever the code of
// the original one, and an empty list gives null.
DsExpr* DsCopyExprList(DsArena& arena, const DsExpr* list) {
  DsExpr* head = nullptr;
  DsExpr* tail = nullptr;
  for (; list != nullptr; list = list->right) {
    DsExpr* cell =
        DsMakeList(arena, DsCopyExpr(arena, list->left), DsOp::kItemList, list->position);
    cell->flags = static_cast<uint8_t>(list->flags & kExprCopiedFlags);
    if (tail == nullptr) {
      head = cell;
    } else {
      tail->right = cell;
    }
    tail = cell;
  }
  return head;
}

void DsSetInputValue(DsExpr* input, DsExpr* value) {
  input->input_value = value;
  if (value->kind == DsExprKind::kConstant) input->flags |= kExprFlag3;
  value->flags |= kExprNull;
  // The value node's former position is lost; from here on it carries the position of the input.
  value->position = input->position;
}

}  // namespace zm
