/*
 * Parses statements and writes down the operator kinds a walk returns, as numbers in visiting
 * order. The Nested setting decides how far a post-order walk enters query blocks, and Cut takes a
 * subtree out of the plan during a walk.
 */
#include "zmprov/query/statement_tree/dfo_walker.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/zmprov/query/parse/tree_text.h"
#include "zmprov/query/parse/parse_text.h"

namespace {

// Drains the walker until Next gives null, after which the same walker can be started again.
std::string Kinds(zm::DsDfoWalker& walker) {
  std::string out;
  while (zm::DsDfo* op = walker.Next()) {
    if (!out.empty()) out += ' ';
    out += std::to_string(static_cast<int>(op->kind));
  }
  return out;
}

TEST(DfoWalker, VisitsJoinInputsInOrderAndNestedBlocksWhenAsked) {
  zm::SqlStatement s;
  ASSERT_EQ(zm::DsParseStatement(s,
                                 "SELECT a FROM t JOIN u ON a = b LEFT JOIN "
                                 "(SELECT c FROM v WHERE c > 1) d ON a = c"),
            0);
  zm::DsDfoWalker walker;
  // Block(16) > lojoin(8) > [join(7) > scan, scan], derived block(16) > filter(6) > scan.
  walker.StartPostOrder(s.plan_root, zm::DsDfoWalker::Nested::kEverywhere);
  EXPECT_EQ(Kinds(walker), "2 2 7 2 6 16 8 16");
  // The root block is entered but the derived one is not: its 16 still appears, without the filter
  // and scan (6 and 2) below it.
  walker.StartPostOrder(s.plan_root, zm::DsDfoWalker::Nested::kFromRootOnly);
  EXPECT_EQ(Kinds(walker), "2 2 7 16 8 16");
  walker.StartPostOrder(s.plan_root, zm::DsDfoWalker::Nested::kNever);
  EXPECT_EQ(Kinds(walker), "16");
  walker.StartPreOrder(s.plan_root);
  EXPECT_EQ(Kinds(walker), "16 8 7 2 2 16 6 2");
}

TEST(DfoWalker, UnionBranchesAndCut) {
  zm::SqlStatement s;
  ASSERT_EQ(zm::DsParseStatement(s, "SELECT a FROM t WHERE a > 1 UNION ALL SELECT b FROM u"), 0);
  zm::DsDfoWalker walker;
  walker.StartPostOrder(s.plan_root, zm::DsDfoWalker::Nested::kEverywhere);
  EXPECT_EQ(Kinds(walker), "2 6 16 2 16 11 16");
  // Started at the union itself, every branch is one of the root's own inputs.
  walker.StartPostOrder(s.plan_root->input, zm::DsDfoWalker::Nested::kFromRootOnly);
  EXPECT_EQ(Kinds(walker), "16 16 11");

  zm::DsDfo* filter = s.plan_root->input->branches[0]->input;
  walker.StartPreOrder(filter);
  ASSERT_EQ(walker.Next(), filter);
  // Cut works on the node Next gave last: it returns that node's input and clears the link, so a
  // second Cut finds nothing.
  zm::DsDfo* scan = walker.Cut();
  ASSERT_NE(scan, nullptr);
  EXPECT_EQ(scan->kind, zm::DsDfoKind::kTableScan);
  EXPECT_EQ(filter->input, nullptr);
  EXPECT_EQ(walker.Cut(), nullptr);
}

}  // namespace
