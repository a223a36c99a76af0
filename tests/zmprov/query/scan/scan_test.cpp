#include "zmprov/query/scan/table_scans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "tests/zmprov/query/scan/plan_fixture.h"
#include "zmprov/query/cursor/query_cursor.h"

namespace zm {
namespace {

class ScanTest : public PlanFixture {
 protected:
  // a: s, c, b
  void SampleRows() {
    AddRows({{1, 1, "ab", 10},
             {2, 2, "abc", 20},
             {3, 3, "b", 30},
             {4, 4, "abcde", 40},
             {5, std::nullopt, nullptr, 50},
             {6, 5, "c", 60}});
  }
};

TEST_F(ScanTest, TableScanWalksAnIndexBothWaysOrTheRowDirectory) {
  AddRows({{3, 1, "x", 1}, {1, 2, "y", 2}, {2, 3, "z", 3}});
  auto* scan = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  Ready(scan);
  EXPECT_EQ(Keys(scan, scan, kFwd), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Keys(scan, scan, kBwd), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(PlanText(scan), "scan:6(v,primary)");

  // Turning midway re-reads the row before.
  scan->Open(run_, kFwd);
  ASSERT_EQ(scan->Fetch(run_, kFwd), DsDfoState::kOnRow);
  ASSERT_EQ(scan->Fetch(run_, kFwd), DsDfoState::kOnRow);
  ASSERT_EQ(scan->Fetch(run_, kBwd), DsDfoState::kOnRow);
  EXPECT_EQ(Int32(scan->Column(0)), 1);
  EXPECT_EQ(scan->Fetch(run_, kBwd), DsDfoState::kBeforeFirst);
  scan->Close(run_);

  auto* walk = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  // A query whose rows may change through its cursor walks the directory under the index's name.
  DsAllowUnorderedWalks(walk, /*read_only=*/false);
  EXPECT_FALSE(walk->WalksRowDirectory());
  EXPECT_EQ(walk->WalkKind(), TableCursorKind::kRowDirectory);
  DsAllowUnorderedWalks(walk, /*read_only=*/true);
  EXPECT_TRUE(walk->WalksRowDirectory());
  Ready(walk);
  std::vector<int32_t> keys = Keys(walk, walk, kFwd);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(PlanText(walk), "scan:3(v)");

  // A scan that must keep its index order stays on the index.
  auto* ordered = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  ordered->SetScanFlags(kScanOrderRequired);
  DsAllowUnorderedWalks(ordered, true);
  EXPECT_FALSE(ordered->WalksRowDirectory());
  DsAllowUnorderedWalks(ordered, false);
  EXPECT_EQ(ordered->WalkKind(), TableCursorKind::kIndex);
}

// A changed row takes a new row id, behind or ahead of a walk of the row directory. The walk
// still meets every row once, at the place the row had: the row it stands on changed through
// its own cursor, a row ahead whose new version takes a free id behind the walk, and a row
// behind whose new version lands ahead. Turning at the end meets them once more each.
TEST_F(ScanTest, RowDirectoryWalkMeetsEveryRowOnceWhileRowsMove) {
  AddRows({{1, 1, "a", 10},
           {2, 2, "b", 20},
           {3, 3, "c", 30},
           {4, 4, "d", 40},
           {5, 5, "e", 50},
           {6, 6, "f", 60}});
  // The committed delete frees row id 2 for the next new version.
  ChangeB(2, std::nullopt);
  ASSERT_EQ(Commit(), kOk);

  auto* walk = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  DsAllowUnorderedWalks(walk, /*read_only=*/false);
  Ready(walk);
  using Seen = std::vector<std::pair<int32_t, int32_t>>;
  const auto fetch_all = [&](CursorDirection d, bool change) {
    Seen seen;
    while (walk->Fetch(run_, d) == DsDfoState::kOnRow) {
      seen.emplace_back(Int32(walk->Column(0)), Int32(walk->Column(3)));
      if (change && seen.back().first == 3) {
        ChangeB(6, 600);
        walk->Row().Column(3).SetInt(300);
        EXPECT_TRUE(walk->Cursor().UpdateRow()) << Code();
        EXPECT_EQ(EndStatement(), kOk);
        ChangeB(1, 100);
      }
    }
    return seen;
  };
  walk->Open(run_, kFwd);
  EXPECT_EQ(fetch_all(kFwd, true), (Seen{{1, 10}, {3, 30}, {4, 40}, {5, 50}, {6, 600}}));
  EXPECT_EQ(fetch_all(kBwd, false), (Seen{{6, 600}, {5, 50}, {4, 40}, {3, 300}, {1, 100}}));
  EXPECT_EQ(fetch_all(kFwd, false), (Seen{{1, 100}, {3, 300}, {4, 40}, {5, 50}, {6, 600}}));
  walk->Close(run_);
  ASSERT_EQ(Commit(), kOk);

  // A new walk meets the rows at their present ids.
  std::vector<int32_t> keys = Keys(walk, walk, kFwd);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<int32_t>{1, 3, 4, 5, 6}));
}

// A walk reads the rows of one record page one after another; the page's records move when
// rows on it go, and other reads take its place in the storage's held pages. Rows spread over
// many pages are changed between steps: the walk still reads every row as it is.
TEST_F(ScanTest, RowDirectoryWalkReadsRowsThatMoveOnTheirPage) {
  constexpr int32_t kRows = 3000;
  constexpr int32_t kChangeEvery = 250;
  constexpr int32_t kOtherReads = 24;
  constexpr int32_t kGone = std::numeric_limits<int32_t>::min();
  std::vector<VRow> rows;
  for (int32_t a = 1; a <= kRows; ++a) rows.push_back({a, a % 7, nullptr, a * 10});
  AddRows(rows);
  // Without a row cache the walk reads each row from its record.
  db_->row_cache.Release();
  ASSERT_TRUE(db_->row_cache.Bypassed(v_));
  const auto b_of = [&](int32_t a) {
    RowBuffer row(db_->Table(v_)->layout);
    row.SetAllNull(true);
    row.SetNullBit(0, false);
    row.Column(0).SetInt(a);
    TableCursor cursor;
    EXPECT_TRUE(cursor.Open(nullptr, v_, kPrimary, kFwd, &row));
    // The lookup stands on the next key when the row is gone.
    return cursor.LookupKey(kFwd, 1) && row.Column(0).GetInt() == a ? row.Column(3).GetInt()
                                                                    : kGone;
  };

  // Column b of row a once the walk has passed row `reached`.
  const auto b_after = [&](int32_t a, int32_t reached) {
    const int32_t changed_at = (a - 1) / kChangeEvery * kChangeEvery + 1;
    if (changed_at > reached) return a * 10;
    if (a == changed_at + 1) return kGone;
    return a == changed_at + 2 ? -changed_at : a * 10;
  };

  auto* walk = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  DsAllowUnorderedWalks(walk, /*read_only=*/true);
  ASSERT_TRUE(walk->WalksRowDirectory());
  Ready(walk);
  using Seen = std::vector<std::pair<int32_t, int32_t>>;
  Seen seen;
  walk->Open(run_, kFwd);
  while (walk->Fetch(run_, kFwd) == DsDfoState::kOnRow) {
    const int32_t a = Int32(walk->Column(0));
    seen.emplace_back(a, Int32(walk->Column(3)));
    if (a % kChangeEvery != 1) continue;
    // The next row goes (its record is freed at the commit, which compacts the page), the one
    // after it gets a new version elsewhere, and rows on other pages are read meanwhile.
    ChangeB(a + 1, std::nullopt);
    ChangeB(a + 2, -a);
    ASSERT_EQ(Commit(), kOk);
    for (int32_t n = 1; n <= kOtherReads; ++n) {
      const int32_t other = (a + n * (kRows / kOtherReads)) % kRows + 1;
      EXPECT_EQ(b_of(other), b_after(other, a)) << other;
    }
  }
  walk->Close(run_);
  Seen expected;
  for (int32_t a = 1; a <= kRows; ++a) {
    if (b_after(a, kRows) != kGone) expected.emplace_back(a, b_after(a, kRows));
  }
  EXPECT_EQ(seen, expected);
}

// An index only positions the scan: a bound that its key column cannot hold exactly, or at
// all, gives the rows the comparison itself gives, and no error.
TEST_F(ScanTest, IndexBoundsNeverChangeTheResult) {
  SampleRows();
  struct Case {
    const char* name;
    uint8_t index;
    std::function<DsExpr*(DsTableScanBase*)> low_key;  // null: no low bound
    std::function<DsExpr*(DsTableScanBase*)> low;
    std::function<DsExpr*(DsTableScanBase*)> high_key;
    std::function<DsExpr*(DsTableScanBase*)> high;
    uint8_t flags;
    uint16_t equalities;
    std::vector<int32_t> forward;  // column a, in index order
  };
  const auto s = [this](DsTableScanBase* t) { return Col(t, 1); };
  const auto c = [this](DsTableScanBase* t) { return Col(t, 2); };
  const std::vector<Case> cases = {
      {"s >= 1.5",
       kByS,
       [&](auto*) { return Num("1.5", 2, 1); },
       [&](auto* t) { return Cmp(DsOp::kGreaterEqual, s(t), Num("1.5", 2, 1)); },
       nullptr,
       nullptr,
       0,
       0,
       {2, 3, 4, 6}},
      {"s > 70000",
       kByS,
       [&](auto*) { return Int(70000); },
       [&](auto* t) { return Cmp(DsOp::kGreater, s(t), Int(70000)); },
       nullptr,
       nullptr,
       kScanForwardExclusive,
       0,
       {}},
      {"s < 70000",
       kByS,
       nullptr,
       nullptr,
       [&](auto*) { return Int(70000); },
       [&](auto* t) { return Cmp(DsOp::kLess, s(t), Int(70000)); },
       kScanBackwardExclusive,
       0,
       {1, 2, 3, 4, 6}},
      {"s = 2.5",
       kByS,
       [&](auto*) { return Num("2.5", 2, 1); },
       [&](auto* t) { return Cmp(DsOp::kEqual, s(t), Num("2.5", 2, 1)); },
       [&](auto*) { return Num("2.5", 2, 1); },
       [&](auto* t) { return Cmp(DsOp::kEqual, s(t), Num("2.5", 2, 1)); },
       0,
       1,
       {}},
      {"2 <= s < 4",
       kByS,
       [&](auto*) { return Int(2); },
       [&](auto* t) { return Cmp(DsOp::kGreaterEqual, s(t), Int(2)); },
       [&](auto*) { return Int(4); },
       [&](auto* t) { return Cmp(DsOp::kLess, s(t), Int(4)); },
       kScanBackwardExclusive,
       0,
       {2, 3}},
      {"s >= NULL",
       kByS,
       [&](auto*) { return Null(); },
       [&](auto* t) { return Cmp(DsOp::kGreaterEqual, s(t), Null()); },
       nullptr,
       nullptr,
       0,
       0,
       {}},
      {"c = 'abcdefg' on a unique index",
       kByC,
       [&](auto*) { return Text("abcdefg"); },
       [&](auto* t) { return Cmp(DsOp::kEqual, c(t), Text("abcdefg")); },
       [&](auto*) { return Text("abcdefg"); },
       [&](auto* t) { return Cmp(DsOp::kEqual, c(t), Text("abcdefg")); },
       0,
       1,
       {}},
      {"c > 'abcdef'",
       kByC,
       [&](auto*) { return Text("abcdef"); },
       [&](auto* t) { return Cmp(DsOp::kGreater, c(t), Text("abcdef")); },
       nullptr,
       nullptr,
       kScanForwardExclusive,
       0,
       {3, 6}},
      {"s < 3",
       kByS,
       nullptr,
       nullptr,
       [&](auto*) { return Int(3); },
       [&](auto* t) { return Cmp(DsOp::kLess, s(t), Int(3)); },
       kScanBackwardExclusive,
       0,
       {1, 2}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto* scan = plan_->Make<DsIndexScanOp>(arena_, v_, k.index, DsScanBound{}, DsScanBound{},
                                            k.equalities, false);
    DsScanBound low;
    DsScanBound high;
    if (k.low_key) low.key_values.push_back(Value(k.low_key(scan)));
    if (k.low) low.predicate = Pred(k.low(scan));
    if (k.high_key) high.key_values.push_back(Value(k.high_key(scan)));
    if (k.high) high.predicate = Pred(k.high(scan));
    scan->SetBounds(low, high);
    scan->SetScanFlags(k.flags);
    Ready(scan);
    EXPECT_EQ(Keys(scan, scan, kFwd), k.forward);
    std::vector<int32_t> backward(k.forward.rbegin(), k.forward.rend());
    EXPECT_EQ(Keys(scan, scan, kBwd), backward);
    EXPECT_EQ(Code(), 0);
    EXPECT_FALSE(ErrorPending());
  }
}

// A reverse scan walks the index against the requested direction; its start bound for a
// forward fetch is the top of the key range.
TEST_F(ScanTest, ReverseIndexScanDeliversDescendingKeys) {
  SampleRows();
  auto* scan = plan_->Make<DsIndexScanOp>(arena_, v_, kByS, DsScanBound{}, DsScanBound{}, 0,
                                          /*reverse=*/true);
  DsScanBound top;
  top.key_values.push_back(Value(Num("4.5", 2, 1)));
  top.predicate = Pred(Cmp(DsOp::kLess, Col(scan, 1), Num("4.5", 2, 1)));
  DsScanBound bottom;
  bottom.key_values.push_back(Value(Int(2)));
  bottom.predicate = Pred(Cmp(DsOp::kGreaterEqual, Col(scan, 1), Int(2)));
  scan->SetBounds(top, bottom);
  scan->SetScanFlags(kScanForwardExclusive);
  Ready(scan);
  EXPECT_EQ(Keys(scan, scan, kFwd), (std::vector<int32_t>{4, 3, 2}));
  EXPECT_EQ(Keys(scan, scan, kBwd), (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(Code(), 0);
}

TEST_F(ScanTest, EqualityScanDeliversOneRowAndLeavesTheTableAlone) {
  SampleRows();
  auto* scan = plan_->Make<DsEquiScanOp>(arena_, v_, kPrimary, DsScanBound{});
  DsScanBound key;
  key.key_values.push_back(Value(Int(3)));
  key.predicate = Pred(Cmp(DsOp::kEqual, Col(scan, 0), Int(3)));
  scan->SetBounds(key, key);
  Ready(scan);
  EXPECT_EQ(Keys(scan, scan, kFwd), (std::vector<int32_t>{3}));
  EXPECT_EQ(Keys(scan, scan, kBwd), (std::vector<int32_t>{3}));
  scan->Open(run_, kFwd);
  ASSERT_EQ(scan->Fetch(run_, kFwd), DsDfoState::kOnRow);
  EXPECT_EQ(scan->Fetch(run_, kFwd), DsDfoState::kAfterLast);
  EXPECT_EQ(scan->Fetch(run_, kBwd), DsDfoState::kOnRow);
  EXPECT_EQ(Int32(scan->Column(0)), 3);
  EXPECT_EQ(scan->Fetch(run_, kBwd), DsDfoState::kBeforeFirst);
  scan->Close(run_);
  EXPECT_EQ(PlanText(scan), "index-scan:4(v,primary)");

  auto* none = plan_->Make<DsEquiScanOp>(arena_, v_, kPrimary, DsScanBound{});
  DsScanBound missing;
  missing.key_values.push_back(Value(Int(99)));
  missing.predicate = Pred(Cmp(DsOp::kEqual, Col(none, 0), Int(99)));
  none->SetBounds(missing, missing);
  Ready(none);
  EXPECT_EQ(Keys(none, none, kFwd), std::vector<int32_t>{});
  EXPECT_EQ(Keys(none, none, kBwd), std::vector<int32_t>{});
}

// The inner side of a nested loop seeks again for every outer row.
TEST_F(ScanTest, InnerIndexScanSeeksForEveryOuterRow) {
  AddRows({{1, 1, "a", 3}, {2, 2, "b", 1}, {3, 3, "c", 9}});
  auto* outer = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  auto* inner = plan_->Make<DsEquiScanOp>(arena_, v_, kPrimary, DsScanBound{});
  DsScanBound key;
  key.key_values.push_back(Value(Col(outer, 3)));
  key.predicate = Pred(Cmp(DsOp::kEqual, Col(inner, 0), Col(outer, 3)));
  inner->SetBounds(key, key);
  auto* join = plan_->Make<DsJoinOp>(outer, inner, nullptr);
  Ready(join);
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (const CursorDirection d : {kFwd, kBwd}) {
    join->Open(run_, d);
    while (join->Fetch(run_, d) == DsDfoState::kOnRow) {
      pairs.emplace_back(Int32(outer->Column(0)), Int32(inner->Column(0)));
    }
    join->Close(run_);
  }
  const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 3}, {2, 1}, {2, 1}, {1, 3}};
  EXPECT_EQ(pairs, expected);
}

TEST_F(ScanTest, LikeScanWalksThePrefixRange) {
  SampleRows();
  for (const char* pattern : {"ab%", "%b", ""}) {
    SCOPED_TRACE(pattern);
    auto* scan = plan_->Make<DsLikeScanOp>(arena_, v_, kByC, Value(Text(pattern)), false);
    Ready(scan);
    const std::vector<int32_t> keys = Keys(scan, scan, kFwd);
    const std::vector<int32_t> back = Keys(scan, scan, kBwd);
    EXPECT_EQ(std::vector<int32_t>(back.rbegin(), back.rend()), keys);
    if (std::string(pattern) == "ab%") {
      EXPECT_EQ(keys, (std::vector<int32_t>{1, 2, 4}));
    } else {
      EXPECT_EQ(keys.size(), 6u);
    }
  }
  auto* null_pattern = plan_->Make<DsLikeScanOp>(arena_, v_, kByC, Value(Null()), false);
  Ready(null_pattern);
  EXPECT_EQ(Keys(null_pattern, null_pattern, kFwd).size(), 6u);
}

// A scan reads its rows only as far as the last column the plan refers to (and its keys); a
// change through the query's cursor reads the row in full first, so that what the query did
// not read is written back as it was stored.
TEST_F(ScanTest, ScanReadsTheColumnsThePlanRefersToAndAllBeforeAnUpdate) {
  SampleRows();
  auto* scan = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  auto* root = plan_->Make<DsRootOp>(scan, List({Col(scan, 1)}), false);
  DsReadReferencedColumnsOnly(root);
  EXPECT_EQ(scan->ColumnsToRead(), 2);
  Ready(root);
  DsQueryCursor q;
  q.root = root;
  q.run = &run_;
  q.open = root->Open(run_, kFwd) == DsDfoState::kBeforeFirst;
  ASSERT_TRUE(DsCursorMove(run_, nullptr, root, kFwd, 5, false));
  EXPECT_TRUE(scan->Column(1)->null);
  ASSERT_TRUE(DsCursorMove(run_, nullptr, root, kFwd, 1, false));
  EXPECT_EQ(Int32(scan->Column(0)), 6);
  EXPECT_EQ(Int32(scan->Column(1)), 5);
  ASSERT_TRUE(StatementBeginUpdate(q)) << Code();
  EXPECT_EQ(Int32(scan->Column(3)), 60);
  scan->Row().Column(1).SetSmallInt(7);
  ASSERT_TRUE(StatementApplyUpdate(q)) << Code();
  root->Close(run_);
  ASSERT_EQ(Commit(), kOk);

  // Read back in full: only s changed.
  auto* check = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  Ready(check);
  check->Open(run_, kBwd);
  ASSERT_EQ(check->Fetch(run_, kBwd), DsDfoState::kOnRow);
  EXPECT_EQ(Int32(check->Column(0)), 6);
  EXPECT_EQ(Int32(check->Column(1)), 7);
  EXPECT_EQ(check->Column(2)->value.NewText(), "c");
  EXPECT_EQ(Int32(check->Column(3)), 60);
  check->Close(run_);
}

TEST_F(ScanTest, DummyScanHasOneRowEitherWay) {
  auto* dummy = plan_->Make<DsDummyScanOp>();
  Ready(dummy);
  for (const CursorDirection d : {kFwd, kBwd}) {
    EXPECT_EQ(dummy->Open(run_, d), StartState(d));
    EXPECT_EQ(dummy->Fetch(run_, d), DsDfoState::kOnRow);
    EXPECT_EQ(dummy->Fetch(run_, d), EndState(d));
    EXPECT_EQ(dummy->Close(run_), DsDfoState::kClosed);
  }
}

}  // namespace
}  // namespace zm
