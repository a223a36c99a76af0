#include "zmprov/query/temp/temp_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "tests/zmprov/query/scan/plan_fixture.h"
#include "zmprov/engine/rows/row_directory.h"

namespace zm {
namespace {

class TempTableTest : public PlanFixture {
 protected:
  // A temporary table over v: columns (a, b) keyed as given, filled from a scan of v.
  DsTempTableOp* SortOfV(std::vector<DsTempKey> keys, bool unique, DsMaterialize routine,
                         const std::vector<uint16_t>& columns = {0, 3}) {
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
  // SELECT b, count(*), sum(a) FROM v GROUP BY b through a grouping table.
  DsTempTableOp* GroupsOfV() {
    auto* input = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
    auto call = [&](const char* name, DsExpr* arg) {
      DsExpr* args = arg != nullptr ? DsMakeList(arena_, arg, DsOp::kValueList, 0) : nullptr;
      DsExpr* node = DsMakeBinary(
          arena_, DsOp::kCall,
          DsMakeName(arena_, name, static_cast<uint32_t>(std::strlen(name)), 0), args, 0);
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
    EXPECT_NE(id, kNoTableId) << Code();
    auto* groups =
        plan_->Make<DsTempTableOp>(arena_, id, DsMaterialize::kGroupUpdate, input, values);
    Ready(groups);
    return groups;
  }
  // The groups read in the direction, each as "key:count:sum".
  std::vector<std::string> Groups(DsTempTableOp* groups, CursorDirection d) {
    std::vector<std::string> rows;
    groups->Open(run_, d);
    while (groups->Fetch(run_, d) == DsDfoState::kOnRow) {
      rows.push_back(std::to_string(Int32(groups->Column(0))) + ":" +
                     std::to_string(Int32(groups->Column(1))) + ":" +
                     std::to_string(Int32(groups->Column(2))));
    }
    groups->Close(run_);
    return rows;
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
  DsTempTableOp* groups = GroupsOfV();
  std::vector<std::string> rows = Groups(groups, kFwd);
  const std::vector<std::string> backward = Groups(groups, kBwd);
  rows.insert(rows.end(), backward.begin(), backward.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"-1:1:4", "10:3:10", "20:2:7", "20:2:7", "10:3:10",
                                            "-1:1:4"}));
  EXPECT_EQ(Code(), 0);
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

// Holds the memory bound of temporary tables at a value for one scope.
class MemoryBound {
 public:
  explicit MemoryBound(size_t bytes) : before_(DsSetTempTableMemoryBound(bytes)) {}
  ~MemoryBound() { DsSetTempTableMemoryBound(before_); }
  MemoryBound(const MemoryBound&) = delete;
  MemoryBound& operator=(const MemoryBound&) = delete;

 private:
  size_t before_;
};

class TempTableSpillTest : public TempTableTest {
 protected:
  static constexpr int32_t kRows = 300;
  static constexpr int32_t kKeys = 13;
  static constexpr int32_t kNullEvery = 17;

  // Rows a = 1..kRows, b = a * 7 % kKeys with a NULL b now and then, inserted in a order.
  void SetUp() override {
    TempTableTest::SetUp();
    std::vector<VRow> rows;
    for (int32_t a = 1; a <= kRows; ++a) {
      std::optional<int32_t> b;
      if (a % kNullEvery != 0) b = a * 7 % kKeys;
      rows.push_back({a, std::nullopt, nullptr, b});
      input_.emplace_back(a, b.value_or(-1));
    }
    AddRows(rows);
  }

  // (a, b) pairs read from a table over v with columns (a, b), NULL as -1.
  std::vector<std::pair<int32_t, int32_t>> Pairs(DsTempTableOp* temp, CursorDirection d) {
    std::vector<std::pair<int32_t, int32_t>> out;
    temp->Open(run_, d);
    while (temp->Fetch(run_, d) == DsDfoState::kOnRow) {
      out.emplace_back(Int32(temp->Column(0)), Int32(temp->Column(1)));
    }
    temp->Close(run_);
    return out;
  }

  // Rows left in a temporary table's storage.
  size_t StoredRows(DsTempTableOp* temp) {
    RowDirectory directory = temp->Table().Directory();
    size_t rows = 0;
    ForEachDirectoryEntry(directory, false, [&rows](const RowEntry&) {
      ++rows;
      return true;
    });
    return rows;
  }

  std::vector<std::pair<int32_t, int32_t>> input_;
};

// Whether the rows stay in memory, move to the index after the first row or part-way through,
// the result is the same: ties in arrival order, both directions.
TEST_F(TempTableSpillTest, SortAndDistinctGiveTheSameRowsPastTheMemoryBound) {
  // b descending (NULL last), equal b in arrival order.
  std::vector<std::pair<int32_t, int32_t>> sorted = input_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& x, const auto& y) { return x.second > y.second; });
  std::vector<int32_t> distinct;
  for (const auto& row : input_) distinct.push_back(row.second);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  const size_t in_memory = DsTempTableMemoryBound();
  for (const size_t bound : {in_memory, size_t{0}, size_t{2000}}) {
    SCOPED_TRACE(bound);
    MemoryBound scope(bound);
    DsTempTableOp* sort = SortOfV({{1, true}}, false, DsMaterialize::kInsertAll);
    EXPECT_EQ(Pairs(sort, kFwd), sorted);
    std::vector<std::pair<int32_t, int32_t>> backward = Pairs(sort, kBwd);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, sorted);
    // Past the bound the rows stand in runs in the temporary file until the table closes.
    sort->Open(run_, kFwd);
    ASSERT_EQ(sort->Fetch(run_, kFwd), DsDfoState::kOnRow);
    EXPECT_EQ(sort->RunRecords() != 0, bound != in_memory) << sort->RunRecords();
    sort->Close(run_);
    EXPECT_EQ(StoredRows(sort) + sort->RunRecords(), 0u);
    DsTempTableOp* unique = SortOfV({}, true, DsMaterialize::kInsertDistinct, {3});
    EXPECT_EQ(Column(unique, 0, kFwd), distinct);
    std::vector<int32_t> down = Column(unique, 0, kBwd);
    std::reverse(down.begin(), down.end());
    EXPECT_EQ(down, distinct);
    EXPECT_EQ(Code(), 0);
  }
}

// A walk over merged runs may turn at any row and at either end, and a merging table's walk
// passes over the duplicates it left out in both directions.
TEST_F(TempTableSpillTest, AWalkOverMergedRunsTurnsAtAnyRow) {
  std::vector<std::pair<int32_t, int32_t>> sorted = input_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& x, const auto& y) { return x.second > y.second; });
  std::vector<int32_t> distinct;
  for (const auto& row : input_) distinct.push_back(row.second);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  MemoryBound scope(0);
  // Steps forward (+n) and back (-n), checking each row against its place in the order.
  const auto zigzag = [&](DsTempTableOp* temp, size_t rows, auto value_at, auto read) {
    const std::vector<int> moves = {5, -3, 1, -2, -1, 7, static_cast<int>(rows), -2, -1, 4};
    temp->Open(run_, kFwd);
    int64_t at = -1;
    for (const int move : moves) {
      const CursorDirection d = move > 0 ? kFwd : kBwd;
      for (int i = 0; i < std::abs(move); ++i) {
        at += move > 0 ? 1 : -1;
        const bool on_row = temp->Fetch(run_, d) == DsDfoState::kOnRow;
        if (at < 0 || at >= static_cast<int64_t>(rows)) {
          EXPECT_FALSE(on_row) << at;
          at = at < 0 ? -1 : static_cast<int64_t>(rows);
          continue;
        }
        ASSERT_TRUE(on_row) << at;
        EXPECT_EQ(read(temp), value_at(static_cast<size_t>(at))) << at;
      }
    }
    temp->Close(run_);
  };
  DsTempTableOp* sort = SortOfV({{1, true}}, false, DsMaterialize::kInsertAll);
  sort->Open(run_, kFwd);
  ASSERT_EQ(sort->Fetch(run_, kFwd), DsDfoState::kOnRow);
  EXPECT_NE(sort->RunRecords(), 0u);
  sort->Close(run_);
  zigzag(
      sort, sorted.size(), [&](size_t i) { return sorted[i]; },
      [&](DsTempTableOp* t) { return std::make_pair(Int32(t->Column(0)), Int32(t->Column(1))); });
  DsTempTableOp* unique = SortOfV({}, true, DsMaterialize::kInsertDistinct, {3});
  zigzag(
      unique, distinct.size(), [&](size_t i) { return distinct[i]; },
      [&](DsTempTableOp* t) { return Int32(t->Column(0)); });
  EXPECT_EQ(Code(), 0);
}

// A grouping table that passes the bound goes on accumulating its groups in the index.
TEST_F(TempTableSpillTest, GroupsAccumulatePastTheMemoryBound) {
  std::map<int32_t, std::pair<int32_t, int32_t>> want;  // b: count, sum(a)
  for (const auto& [a, b] : input_) {
    want[b].first += 1;
    want[b].second += a;
  }
  std::vector<std::string> expected;
  expected.reserve(want.size());
  for (const auto& [b, group] : want) {
    expected.push_back(std::to_string(b) + ":" + std::to_string(group.first) + ":" +
                       std::to_string(group.second));
  }
  for (const size_t bound : {DsTempTableMemoryBound(), size_t{0}, size_t{300}}) {
    SCOPED_TRACE(bound);
    MemoryBound scope(bound);
    DsTempTableOp* groups = GroupsOfV();
    for (const CursorDirection d : {kFwd, kBwd}) {
      std::vector<std::string> rows = Groups(groups, d);
      if (d == kBwd) std::reverse(rows.begin(), rows.end());
      EXPECT_EQ(rows, expected);
    }
    EXPECT_EQ(Code(), 0);
  }
}

}  // namespace
}  // namespace zm
