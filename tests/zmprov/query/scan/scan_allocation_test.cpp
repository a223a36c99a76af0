/*
 * Steps a full table scan and a bounded index scan over the same 200 rows and checks that, once
 * the first row is fetched, walking to the end takes no heap blocks.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/alloc/allocation_count.h"
#include "tests/zmprov/query/scan/plan_fixture.h"

namespace zm {
namespace {

class ScanAllocationTest : public PlanFixture {};

TEST_F(ScanAllocationTest, StepsOfTableAndIndexScansAllocateNothing) {
  ASSERT_TRUE(qv_test::CountingHeapBlocks());
  std::vector<VRow> rows;
  for (int32_t a = 1; a <= 200; ++a) rows.push_back({a, a % 50, nullptr, a});
  AddRows(rows);
  auto* table = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  auto* index =
      plan_->Make<DsIndexScanOp>(arena_, v_, kByS, DsScanBound{}, DsScanBound{}, 0, false);
  DsScanBound low;
  low.key_values.push_back(Value(Num("10.5", 3, 1)));
  low.predicate = Pred(Cmp(DsOp::kGreaterEqual, Col(index, 1), Num("10.5", 3, 1)));
  DsScanBound high;
  high.predicate = Pred(Cmp(DsOp::kLess, Col(index, 1), Int(40)));
  index->SetBounds(low, high);
  for (DsOperator* op : std::vector<DsOperator*>{table, index}) {
    Ready(op);
    op->Open(run_, kFwd);
    ASSERT_EQ(op->Fetch(run_, kFwd), DsDfoState::kOnRow);
    size_t steps = 1;
    // Counting starts after Open and the first Fetch, so their allocations stay out.
    const qv_test::HeapBlocksSince blocks;
    while (op->Fetch(run_, kFwd) == DsDfoState::kOnRow) ++steps;
    const uint64_t taken = blocks.Taken();
    op->Close(run_);
    EXPECT_EQ(taken, 0u);
    // Column s is a % 50, so each of 0 to 49 occurs four times; 10.5 <= s < 40 keeps 11 to 39, and
    // 29 * 4 = 116.
    EXPECT_EQ(steps, op == table ? 200u : 116u);
  }
}

}  // namespace
}  // namespace zm
