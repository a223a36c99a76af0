#include "zmprov/query/temp/temp_table.h"

#include <gtest/gtest.h>

#include "tests/zmprov/query/scan/plan_fixture.h"

namespace zm {
namespace {

class TempTableTest : public PlanFixture {
 protected:
  // A temporary table over v: columns (a, b) keyed as given, filled from a scan of v.
  DsTempTableOp* SortOfV(std::vector<DsTempKey> keys, bool unique, DsMaterialize routine,
                         std::vector<uint16_t> columns = {0, 3}) {
    auto* input = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
    std::vector<DsTempColumn> layout;
    std::vector<DsExpr*> items;
    for (const uint16_t c : columns) {
      layout.push_back({SqlType::kInteger, 4});
      items.push_back(Col(input, c));
    }
    const uint16_t id = DsCreateTempTable(*db_, layout, keys, unique);
    EXPECT_NE(id, kNoTableId) << Code();
    auto* temp = plan_->Make<DsTempTableOp>(arena_, id, routine, input, List(items));
    Ready(temp);
    return temp;
  }
  std::vector<int32_t> Column(DsTempTableOp* temp, uint16_t n, CursorDirection d) {
    std::vector<int32_t> out;
    temp->Open(run_, d);
    while (temp->Fetch(run_, d) == DsDfoState::kOnRow) out.push_back(Int32(temp->Column(n)));
    temp->Close(run_);
    return out;
  }
};

TEST_F(TempTableTest, SortKeepsDuplicatesAndTiesInArrivalOrderBothWays) {
  AddRows({{1, 1, "a", 20}, {2, 2, "b", 10}, {3, 3, "c", 20}, {4, 4, "d", 10}, {5, 5, "e", 20}});
  DsTempTableOp* sort = SortOfV({{1, true}}, false, DsMaterialize::kInsertAll);
  EXPECT_EQ(Column(sort, 0, kFwd), (std::vector<int32_t>{1, 3, 5, 2, 4}));
  EXPECT_EQ(Column(sort, 0, kBwd), (std::vector<int32_t>{4, 2, 5, 3, 1}));
  EXPECT_EQ(Column(sort, 1, kFwd), (std::vector<int32_t>{20, 20, 20, 10, 10}));
  EXPECT_EQ(Code(), 0);
}

TEST_F(TempTableTest, DistinctKeepsOneRowPerKey) {
  AddRows({{1, 1, "a", 20},
           {2, 2, "b", 10},
           {3, 3, "c", 20},
           {4, 4, "d", std::nullopt},
           {5, 5, "e", std::nullopt}});
  DsTempTableOp* distinct = SortOfV({}, true, DsMaterialize::kInsertDistinct, {3});
  EXPECT_EQ(Column(distinct, 0, kFwd), (std::vector<int32_t>{-1, 10, 20}));
  EXPECT_EQ(Code(), 0);
}

TEST_F(TempTableTest, RepositionRefillsFromTheInput) {
  AddRows({{1, 1, "a", 5}});
  DsTempTableOp* sort = SortOfV({{1, false}}, false, DsMaterialize::kInsertAll);
  sort->Open(run_, kFwd);
  ASSERT_EQ(sort->Fetch(run_, kFwd), DsDfoState::kOnRow);
  EXPECT_EQ(sort->Fetch(run_, kFwd), DsDfoState::kAfterLast);
  AddRows({{2, 2, "b", 1}});
  EXPECT_EQ(sort->Reposition(run_, kBwd), DsDfoState::kAfterLast);
  std::vector<int32_t> keys;
  while (sort->Fetch(run_, kBwd) == DsDfoState::kOnRow) keys.push_back(Int32(sort->Column(0)));
  sort->Close(run_);
  EXPECT_EQ(keys, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(PlanText(sort), "temp:3[scan:3(v,primary)]");
}

TEST_F(TempTableTest, ThirtyThirdTemporaryTableIsRefused) {
  const std::vector<DsTempColumn> layout = {{SqlType::kInteger, 4}};
  std::vector<uint16_t> ids;
  for (size_t n = 0; n < kTemporaryTableSlots; ++n) {
    ids.push_back(DsCreateTempTable(*db_, layout, {}, false));
    ASSERT_NE(ids.back(), kNoTableId) << n;
  }
  EXPECT_EQ(DsCreateTempTable(*db_, layout, {}, false), kNoTableId);
  EXPECT_EQ(Code(), -817);
  ClearError();
  for (const uint16_t id : ids) EXPECT_TRUE(db_->DropTemporaryTable(id));
  EXPECT_NE(DsCreateTempTable(*db_, layout, {}, false), kNoTableId);
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

// SELECT b, count(*), sum(a) FROM v GROUP BY b through a grouping table: one row per key, in
// key order, NULL keys forming one group.
TEST_F(TempTableTest, GroupUpdateAccumulatesEachKeysRows) {
  AddRows({{1, 1, "a", 10},
           {2, 2, "b", 20},
           {3, 3, "c", 10},
           {4, 4, "d", std::nullopt},
           {5, 5, "e", 20},
           {6, 6, "f", 10}});
  auto* input = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  auto call = [&](const char* name, DsExpr* arg) {
    DsExpr* args = arg != nullptr ? DsMakeList(arena_, arg, DsOp::kValueList, 0) : nullptr;
    DsExpr* node = DsMakeBinary(
        arena_, DsOp::kCall, DsMakeName(arena_, name, static_cast<uint32_t>(std::strlen(name)), 0),
        args, 0);
    if (arg == nullptr) node->flags |= kExprStar;
    return node;
  };
  const DsExprListProgram* values =
      List({Col(input, 3), call("count", nullptr), call("sum", Col(input, 0))});
  std::vector<DsTempColumn> layout;
  for (uint32_t i = 0; i < values->count; ++i) {
    const ValueRef& v = values->items[i]->result->value;
    layout.push_back({v.Type(), v.Size()});
  }
  const uint16_t id = DsCreateTempTable(*db_, layout, std::vector<DsTempKey>{{0, false}}, true);
  ASSERT_NE(id, kNoTableId) << Code();
  auto* groups = plan_->Make<DsTempTableOp>(
      arena_, id, DsMaterializeFor(DsTempUse::kGroupBy, false), input, values);
  Ready(groups);
  std::vector<std::string> rows;
  for (const CursorDirection d : {kFwd, kBwd}) {
    groups->Open(run_, d);
    while (groups->Fetch(run_, d) == DsDfoState::kOnRow) {
      rows.push_back(std::to_string(Int32(groups->Column(0))) + ":" +
                     std::to_string(Int32(groups->Column(1))) + ":" +
                     std::to_string(Int32(groups->Column(2))));
    }
    groups->Close(run_);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"-1:1:4", "10:3:10", "20:2:7", "20:2:7", "10:3:10",
                                            "-1:1:4"}));
  EXPECT_EQ(Code(), 0);
}

}  // namespace
}  // namespace zm
