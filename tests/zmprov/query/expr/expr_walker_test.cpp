/*
 * Walks expression trees without a stack by reversing child links on the way down and putting them
 * back on the way up. During a walk the tree is therefore not in its normal shape, and a walk left
 * early needs Finish before the tree is used again. Further tests cover copying and comparing
 * trees, flags on nodes, and the arena that the nodes are allocated from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/expr/ds_arena.h"
#include "zmprov/query/expr/ds_expr.h"
#include "zmprov/query/expr/expr_walker.h"
#include "zmprov/query/parse/parse_context.h"
#include "zmprov/query/parse/parse_text.h"

namespace {

using zm::DsArena;
using zm::DsExpr;
using zm::DsExprWalker;
using zm::DsOp;

DsExpr* Name(DsArena& arena, const char* text) {
  return zm::DsMakeName(arena, text, static_cast<uint32_t>(std::char_traits<char>::length(text)),
                        0);
}

// Gives a node a short readable name, so that a visiting order can be compared as a list of
// strings.
std::string Label(const DsExpr* node) {
  if (node->kind == zm::DsExprKind::kName) return std::string(node->text, node->length);
  if (node->kind == zm::DsExprKind::kList) return "list";
  return node->code == DsOp::kAdd ? "+" : node->code == DsOp::kMultiply ? "*" : "op";
}

// Takes the root pointer by reference because the walker is given its address and can write a new
// root through it.
std::vector<std::string> PostOrder(DsExpr*& root) {
  std::vector<std::string> out;
  DsExprWalker walker;
  walker.StartPostOrder(&root);
  while (DsExpr* node = walker.Next()) out.push_back(Label(node));
  return out;
}

// a + b * c, with each node's children remembered to check that walks restore them.
struct Tree {
  // The arena must stay the first member: members are initialised in the order of declaration, and
  // the nodes below are allocated from it.
  DsArena arena;
  DsExpr* a = Name(arena, "a");
  DsExpr* b = Name(arena, "b");
  DsExpr* c = Name(arena, "c");
  DsExpr* mul = zm::DsMakeBinary(arena, DsOp::kMultiply, b, c, 0);
  DsExpr* root = zm::DsMakeBinary(arena, DsOp::kAdd, a, mul, 0);

  // Compares the links with the pointers saved at construction and requires the walk mark to be
  // cleared on all five nodes. It does not hold after a deliberate Replace.
  void ExpectIntact() const {
    EXPECT_EQ(root->left, a);
    EXPECT_EQ(root->right, mul);
    EXPECT_EQ(mul->left, b);
    EXPECT_EQ(mul->right, c);
    for (const DsExpr* n : {root, mul, a, b, c}) EXPECT_EQ(n->flags & zm::kExprWalkMark, 0);
  }
};

TEST(ExprWalker, PostOrderVisitsChildrenFirstAndRestoresTheTree) {
  Tree t;
  EXPECT_EQ(PostOrder(t.root), (std::vector<std::string>{"a", "b", "c", "*", "+"}));
  t.ExpectIntact();

  DsArena arena;
  DsExpr* single = Name(arena, "x");
  EXPECT_EQ(PostOrder(single), (std::vector<std::string>{"x"}));
}

TEST(ExprWalker, AnAbandonedWalkIsRestoredByFinish) {
  Tree t;
  DsExprWalker walker;
  walker.StartPostOrder(&t.root);
  walker.Next();
  walker.Next();  // b: the path to it is reversed now
  // Two nodes were returned and the walk is still below *, so the links on the path are put back
  // here and not by Next.
  walker.Finish();
  t.ExpectIntact();

  walker.StartPreOrder(&t.root);
  EXPECT_EQ(walker.Next(), t.root);
  EXPECT_EQ(walker.Next(), t.a);
  EXPECT_EQ(walker.Next(), t.mul);
  walker.Finish();
  t.ExpectIntact();
}

// Pre-order gives a parent before its children, which is what allows a caller to decide against
// entering it.
TEST(ExprWalker, PreOrderAndSkipping) {
  Tree t;
  DsExprWalker walker;
  walker.StartPreOrder(&t.root);
  std::vector<DsExpr*> seen;
  while (DsExpr* n = walker.Next()) seen.push_back(n);
  EXPECT_EQ(seen, (std::vector<DsExpr*>{t.root, t.a, t.mul, t.b, t.c}));
  t.ExpectIntact();

  walker.StartPreOrder(&t.root);
  walker.Next();                              // +
  walker.Next();                              // a
  EXPECT_EQ(walker.Next(), t.mul);            // *
  // NextSkipping passes over everything below the node returned last. Nothing follows * in this
  // tree, so the walk ends there and restores the links without a call to Finish.
  EXPECT_EQ(walker.NextSkipping(), nullptr);  // b and c lie inside *
  t.ExpectIntact();
}

// Replace acts on the node Next returned last and stores the new one in the link that led to it.
// In post-order the children b and c have been visited by then.
TEST(ExprWalker, ReplaceRewiresTheParentOrTheRoot) {
  Tree t;
  DsExpr* z = Name(t.arena, "z");
  DsExprWalker walker;
  walker.StartPostOrder(&t.root);
  while (DsExpr* n = walker.Next()) {
    if (n == t.mul) walker.Replace(z);
  }
  EXPECT_EQ(t.root->right, z);
  EXPECT_EQ(t.root->left, t.a);

  DsExpr* only = Name(t.arena, "only");
  DsExpr* root = only;
  // The single node has no parent, so the link to rewrite is the variable root itself.
  walker.StartPostOrder(&root);
  walker.Next();
  walker.Replace(z);
  walker.Finish();
  EXPECT_EQ(root, z);
}

// In a value list the right link counts as a child: x, then the second list with y, then the first
// list. For an item list the walk covers the element on the left and stays off the right link, so
// q is not visited and a caller steps through the elements itself.
TEST(ExprWalker, ValueListsAreWalkedWholeOtherListsByElement) {
  DsArena arena;
  DsExpr* second = zm::DsMakeList(arena, Name(arena, "y"), DsOp::kValueList, 0);
  DsExpr* in_list = zm::DsMakeList(arena, Name(arena, "x"), DsOp::kValueList, 0);
  in_list->right = second;
  EXPECT_EQ(PostOrder(in_list), (std::vector<std::string>{"x", "y", "list", "list"}));

  DsExpr* tail = zm::DsMakeList(arena, Name(arena, "q"), DsOp::kItemList, 0);
  DsExpr* select = zm::DsMakeList(arena, Name(arena, "p"), DsOp::kItemList, 0);
  select->right = tail;
  EXPECT_EQ(PostOrder(select), (std::vector<std::string>{"p", "list"}));
  EXPECT_EQ(select->right, tail);
}

TEST(ExprWalker, LongChainsNeedNoStack) {
  DsArena arena;
  DsExpr* root = Name(arena, "a");
  // Each round puts the old root on the left, which makes a tree 200000 levels deep. It has 200000
  // additions and 200001 names, hence 400001 visits; a walk recursing per level would need as many
  // stack frames.
  for (int i = 0; i < 200000; ++i) {
    root = zm::DsMakeBinary(arena, DsOp::kAdd, root, Name(arena, "a"), 0);
  }
  DsExprWalker walker;
  walker.StartPostOrder(&root);
  size_t count = 0;
  while (walker.Next() != nullptr) ++count;
  EXPECT_EQ(count, 400001u);
}

TEST(ExprCopy, CaseCopiesKeepTheirFlagWhenValuesAndOperandLink) {
  // BETWEEN copies its operand; the copy of a simple CASE must stay a simple CASE.
  zm::SqlStatement statement;
  ASSERT_EQ(zm::DsParseStatement(
                statement, "SELECT CASE 2 WHEN 1 THEN 10 WHEN 2 THEN 20 END BETWEEN 15 AND 25"),
            0);
  // BETWEEN is parsed into two comparisons joined by AND, and each has the CASE as its left
  // operand: the original in the first, a copy in the second.
  const DsExpr* between = statement.plan_root->select_list->left;
  ASSERT_EQ(between->code, DsOp::kAnd);
  const DsExpr* original = between->left->left;
  const DsExpr* copy = between->right->left;
  ASSERT_NE(original, copy);
  ASSERT_EQ(copy->kind, zm::DsExprKind::kIf);
  EXPECT_TRUE(copy->is_case);
  ASSERT_NE(copy->else_expr, nullptr);
  // Further WHEN branches hang in else_expr, and their case_operand points back to the first
  // branch. In the copy that pointer must lead to the copied first branch and not into the
  // original tree.
  const DsExpr* second = copy->else_expr;
  EXPECT_TRUE(second->is_case);
  EXPECT_EQ(second->case_operand, copy);
  ASSERT_NE(second->when_value, nullptr);
  EXPECT_NE(second->when_value, original->else_expr->when_value);
  EXPECT_EQ(second->when_value->int_value, 2);
  EXPECT_EQ(original->else_expr->case_operand, original);
  EXPECT_TRUE(
      zm::DsExprEqual(const_cast<DsExpr*>(original->left), const_cast<DsExpr*>(copy->left)));
}

TEST(ExprCopy, EqualityComparesWholeTrees) {
  zm::SqlStatement statement;
  ASSERT_EQ(zm::DsParseStatement(statement, "SELECT a + b * 2, a + b * 2, a + b * 3, a + b"), 0);
  DsExpr* items = statement.plan_root->select_list;
  DsExpr* x = items->left;
  DsExpr* y = items->right->left;
  DsExpr* z = items->right->right->left;
  DsExpr* w = items->right->right->right->left;
  EXPECT_FALSE(zm::DsExprEqual(x, y));  // names compare unequal until they are bound
  // Right of + is the product, and right of that its constant: 2, 2 and 3 for the first three
  // items. Constants can be compared without binding.
  const DsExpr* xl = x->right->right;
  const DsExpr* yl = y->right->right;
  const DsExpr* zl = z->right->right;
  EXPECT_TRUE(zm::DsNodeEquals(xl, yl));
  EXPECT_FALSE(zm::DsNodeEquals(xl, zl));
  EXPECT_FALSE(zm::DsExprEqual(x, w));
  // A node equals itself even though it contains unbound names.
  EXPECT_TRUE(zm::DsExprEqual(x, x));
}

TEST(ExprNodes, MayBeNullAndAggregateFlag) {
  zm::SqlStatement statement;
  ASSERT_EQ(zm::DsParseStatement(statement, "SELECT NULL, a, IF a THEN 1 ENDIF, 1 + ?"), 0);
  const DsExpr* items = statement.plan_root->select_list;
  EXPECT_FALSE(zm::DsMayBeNull(items->left));  // the NULL constant answers false, as it always has
  EXPECT_FALSE(zm::DsMayBeNull(items->right->left));
  EXPECT_FALSE(zm::DsMayBeNull(items->right->right->left));
  // The host variable may be NULL, and the addition takes that over from its operand.
  EXPECT_TRUE(zm::DsMayBeNull(items->right->right->right->left));

  DsArena arena;
  DsExpr* call = zm::DsMakeBinary(arena, DsOp::kCallDistinct, Name(arena, "count"), nullptr, 0);
  // The flag is computed for the call first and then for the sum, which has no aggregate of its
  // own and gets the flag through its operand.
  zm::DsExprComputeAggregateFlag(call, nullptr);
  DsExpr* plus = zm::DsMakeBinary(arena, DsOp::kAdd, call, Name(arena, "a"), 0);
  zm::DsExprComputeAggregateFlag(plus, nullptr);
  EXPECT_NE(plus->flags & zm::kExprHasAggregate, 0);
}

TEST(Arena, LargeRequestsGetTheirOwnBlockAndTheBoundRaises) {
  DsArena arena;
  auto* big = static_cast<char*>(arena.Alloc(9000));
  // The request is larger than a normal block, so the total grows by little more than its own
  // size. The small request after it opens a block of kBlockSize.
  EXPECT_EQ(arena.TotalBytes(), 9008u);
  big[8999] = 1;
  arena.Alloc(16);
  EXPECT_EQ(arena.TotalBytes(), 9008u + DsArena::kBlockSize);
  // Release goes back to the state at the mark: the 20000 bytes taken since no longer count, while
  // the earlier blocks stay.
  const DsArena::Mark mark = arena.GetMark();
  arena.Alloc(20000);
  arena.Release(mark);
  EXPECT_EQ(arena.TotalBytes(), 9008u + DsArena::kBlockSize);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(arena.Alloc(1)) % alignof(std::max_align_t), 0u);

  // The constructor's argument bounds the total. The first request uses up the one block allowed,
  // so the next raises StatementUnwind with -78 instead of returning null.
  DsArena small(DsArena::kBlockSize);
  small.Alloc(100);
  try {
    small.Alloc(DsArena::kBlockSize);
    FAIL() << "no -78";
  } catch (const zm::StatementUnwind& unwind) {
    EXPECT_EQ(unwind.sqlcode, -78);
  }
}

}  // namespace

namespace {

TEST(ExprNodes, InputsMatchTheirMarkerNamesAndListsCopyDeep) {
  zm::SqlStatement statement;
  ASSERT_EQ(zm::DsParseStatement(statement, "SELECT a + 1, b FROM t WHERE c = :Amount"), 0);
  const DsExpr* input = statement.inputs;
  // The marker was written :Amount, so letter case is ignored, but the length must agree: the
  // first 5 letters alone do not match.
  EXPECT_TRUE(zm::DsInputMatchesName(input, statement, "amount", 6));
  EXPECT_FALSE(zm::DsInputMatchesName(input, statement, "amoun", 5));

  DsExpr* items = statement.plan_root->select_list;
  DsExpr* copy = zm::DsCopyExprList(statement.arena, items);
  ASSERT_EQ(zm::DsListLength(copy), 2u);
  // Both the item and the constant inside it are new nodes, so a change to the copy leaves the
  // original list alone.
  EXPECT_NE(copy->left, items->left);
  EXPECT_NE(copy->left->right, items->left->right);
  EXPECT_EQ(copy->left->right->int_value, 1);
  EXPECT_EQ(copy->left->code, DsOp::kAdd);

  // The reference takes the item's place in the list and keeps the expression in referenced;
  // normalizing looks through it to that expression.
  DsExpr* ref = zm::DsMakeGroupByRef(statement.arena, copy);
  EXPECT_EQ(copy->left, ref);
  EXPECT_EQ(zm::DsExprNormalize(ref), ref->referenced);
}

}  // namespace
