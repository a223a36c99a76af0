#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/zmprov/query/scan/plan_fixture.h"

// The replacements below pair malloc with free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Counts allocations while a test asks for it, to show that scan steps make none.
namespace {
std::atomic<bool> counting{false};
std::atomic<size_t> allocations{0};
}  // namespace

void* operator new(size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace zm {
namespace {

class ScanAllocationTest : public PlanFixture {};

TEST_F(ScanAllocationTest, StepsOfTableAndIndexScansAllocateNothing) {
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
    allocations = 0;
    counting = true;
    while (op->Fetch(run_, kFwd) == DsDfoState::kOnRow) ++steps;
    counting = false;
    op->Close(run_);
    EXPECT_EQ(allocations.load(), 0u);
    EXPECT_EQ(steps, op == table ? 200u : 116u);
  }
}

}  // namespace
}  // namespace zm
