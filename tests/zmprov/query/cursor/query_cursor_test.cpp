/*
 * Builds operator trees by hand, without SQL text, and drives them through the cursor and
 * positioned-statement calls. Query wraps a source operator in a root, readies and opens it, and
 * DsCursorMove then steps that root. Deletes and updates act on the row where the scan below
 * stands, so the tests move first, change next, and check both the outcome code and the keys left
 * in the table. The keyset test also changes rows behind the cursor's back, and the last test
 * checks generated INSERT text.
 */
#include "zmprov/query/cursor/query_cursor.h"

#include <gtest/gtest.h>

#include "tests/zmprov/query/scan/plan_fixture.h"
#include "zmprov/query/scan/keyset_cursor.h"
#include "zmprov/query/temp/temp_table.h"

namespace zm {
namespace {

class QueryCursorTest : public PlanFixture {
 protected:
  // SELECT <items> FROM v, opened.
  DsQueryCursor Query(DsOperator* from, std::vector<DsExpr*> items) {
    auto* root = plan_->Make<DsRootOp>(from, List(std::move(items)), false);
    Ready(root);
    DsQueryCursor q;
    q.root = root;
    q.run = &run_;
    // Opening leaves the cursor before its first row, so a move has to come before any column is
    // read.
    q.open = root->Open(run_, kFwd) == DsDfoState::kBeforeFirst;
    return q;
  }
  // Changes column b of row a of v in a statement of its own; deletes with b absent.
  void ChangeRow(int32_t a, std::optional<int32_t> b) {
    TableDefinition& table = *db_->Table(v_);
    RowBuffer row(table.layout);
    TableCursor cursor;
    // Starts with every column NULL and then fills in column 0 alone, which is the key the lookup
    // below searches for. The buffer is the one handed to Open, so it has to hold the key before
    // LookupKey runs.
    row.SetAllNull(true);
    row.SetNullBit(0, false);
    row.Column(0).SetInt(a);
    ASSERT_TRUE(cursor.Open(nullptr, v_, 0, kFwd, &row));
    ASSERT_TRUE(cursor.LookupKey(kFwd, 1));
    if (b) {
      // Column 3 is b. Its NULL bit is cleared along with setting the value, since a set bit would
      // make the new value count as NULL.
      row.SetNullBit(3, false);
      row.Column(3).SetInt(*b);
      ASSERT_TRUE(cursor.UpdateRow());
    } else {
      ASSERT_TRUE(cursor.DeleteRow());
    }
    cursor.Close();
    ASSERT_EQ(EndStatement(), kOk);
  }
  // The keys still in v as text, read through index 0 and not through the cursor under test.
  std::vector<std::string> Keys() {
    std::vector<std::string> out;
    for (const int32_t id : IdsByIndex(v_, 0)) out.push_back(std::to_string(id));
    return out;
  }
};

TEST_F(QueryCursorTest, MoveCountsRowsAndStopsAtTheEnds) {
  AddRows({{1, 1, "a", 1}, {2, 2, "b", 2}, {3, 3, "c", 3}});
  auto* scan = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  DsQueryCursor q = Query(scan, {Col(scan, 0)});
  EXPECT_TRUE(DsCursorMove(run_, nullptr, q.root, kFwd, 2, false));
  EXPECT_EQ(Int32(scan->Column(0)), 2);
  // A move by 0 succeeds while the cursor is on a row. The next move by 2 from row 2 of 3 would
  // need a row 4, so it fails, and a further move by 1 fails as well.
  EXPECT_TRUE(DsCursorMove(run_, nullptr, q.root, kFwd, 0, false));
  EXPECT_FALSE(DsCursorMove(run_, nullptr, q.root, kFwd, 2, false));
  EXPECT_FALSE(DsCursorMove(run_, nullptr, q.root, kFwd, 1, false));
  // Reused from the other end.
  EXPECT_TRUE(DsCursorMove(run_, nullptr, q.root, kBwd, 1, true));
  EXPECT_EQ(Int32(scan->Column(0)), 3);
  q.root->Close(run_);
}

TEST_F(QueryCursorTest, PositionedDeleteAndUpdateCheckWhereTheCursorStands) {
  AddRows({{1, 1, "a", 1}, {2, 2, "b", 2}, {3, 3, "c", 3}});
  auto* scan = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  DsQueryCursor q = Query(scan, {Col(scan, 0), Col(scan, 3)});
  // Before the first row.
  EXPECT_FALSE(StatementDeleteCurrentRow(q));
  EXPECT_EQ(Outcome(), -197);
  ASSERT_TRUE(DsCursorMove(run_, nullptr, q.root, kFwd, 2, false));
  EXPECT_TRUE(StatementDeleteCurrentRow(q)) << Code();
  EXPECT_EQ(Outcome(), 0);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"1", "3"}));

  // Row 2 is gone, so one step from its place lands on row 3, the row the update below changes.
  ASSERT_TRUE(DsCursorMove(run_, nullptr, q.root, kFwd, 1, false));
  EXPECT_TRUE(StatementBeginUpdate(q));
  EXPECT_TRUE(StatementCheckColumnUpdatable(q, q.root->SelectList()->items[1]->root));
  // A second begin is refused while an update is open, but the first stays in force: the apply
  // below still succeeds.
  EXPECT_FALSE(StatementBeginUpdate(q));
  EXPECT_EQ(Outcome(), -187);
  // The new value goes straight into the scan's row buffer, from which the apply takes it. Once
  // applied, the update is over, so another apply or column check gives -187.
  scan->Row().Column(3).SetInt(33);
  EXPECT_TRUE(StatementApplyUpdate(q)) << Code();
  EXPECT_FALSE(StatementApplyUpdate(q));
  EXPECT_EQ(Outcome(), -187);
  EXPECT_FALSE(StatementCheckColumnUpdatable(q, q.root->SelectList()->items[1]->root));
  EXPECT_EQ(Outcome(), -187);
  q.root->Close(run_);
  ASSERT_EQ(Commit(), kOk);

  auto* check = plan_->Make<DsEquiScanOp>(arena_, v_, kPrimary, DsScanBound{});
  DsScanBound key;
  key.key_values.push_back(Value(Int(3)));
  key.predicate = Pred(Cmp(DsOp::kEqual, Col(check, 0), Int(3)));
  // The same key bounds both ends, so the scan covers just a = 3 and reads the stored value back
  // after the commit.
  check->SetBounds(key, key);
  Ready(check);
  check->Open(run_, kFwd);
  ASSERT_EQ(check->Fetch(run_, kFwd), DsDfoState::kOnRow);
  EXPECT_EQ(Int32(check->Column(3)), 33);
  check->Close(run_);

  // A read-only result takes no change.
  DsQueryCursor read_only = q;
  read_only.read_only = true;
  EXPECT_FALSE(StatementDeleteCurrentRow(read_only));
  EXPECT_EQ(Outcome(), -813);
}

TEST_F(QueryCursorTest, JoinNeedsATableNameToDelete) {
  AddRows({{1, 1, "a", 1}, {2, 2, "b", 2}});
  auto* left = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  auto* right = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  right->SetCorrelationName("r");
  // With keys 1 and 2, left < right holds for one pair, (1, 2). Deleting through the right scan
  // therefore removes row 2 and leaves row 1.
  auto* join =
      plan_->Make<DsJoinOp>(left, right, Pred(Cmp(DsOp::kLess, Col(left, 0), Col(right, 0))));
  DsQueryCursor q = Query(join, {Col(left, 0), Col(right, 0)});
  ASSERT_TRUE(DsCursorMove(run_, nullptr, q.root, kFwd, 1, false));
  EXPECT_FALSE(StatementDeleteCurrentRow(q));
  EXPECT_EQ(Outcome(), -199);
  // Two scans of v: the table name alone chooses neither.
  EXPECT_FALSE(StatementDeleteCurrentRowOfTable(q, "v"));
  EXPECT_EQ(Outcome(), -199);
  // The correlation name was set as "r" and is given here as "R", so the match ignores case.
  EXPECT_TRUE(StatementDeleteCurrentRowOfTable(q, "R")) << Code();
  EXPECT_EQ(Outcome(), 0);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"1"}));
  std::string text;
  // An INSERT needs one target table, so the join is refused here with the same code as the
  // unnamed delete.
  EXPECT_FALSE(BuildInsertStatementText(q, text));
  EXPECT_EQ(Outcome(), -199);
  q.root->Close(run_);
}

// SELECT a, b FROM v ORDER BY b through a keyset: the order and the rows are those of when the
// keys were taken, the values those of now.
TEST_F(QueryCursorTest, KeysetRereadsBaseRowsAndChangesGoToItsScans) {
  AddRows({{1, 1, "a", 30}, {2, 2, "b", 10}, {3, 3, "c", 20}});
  auto* source = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  // The temp table holds (b, a) and sorts on its column 0, b: (10, 2), (20, 3), (30, 1). Rows
  // therefore come in the order 2, 3, 1.
  const std::vector<DsTempColumn> layout = {{SqlType::kInteger, 4}, {SqlType::kInteger, 4}};
  const uint16_t id = DsCreateTempTable(*db_, layout, std::vector<DsTempKey>{{0, false}}, false);
  ASSERT_NE(id, kNoTableId);
  auto* keys = plan_->Make<DsTempTableOp>(arena_, id, DsMaterialize::kInsertAll, source,
                                          List({Col(source, 3), Col(source, 0)}));
  auto* base = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  DsKeysetTable table;
  table.scan = base;
  // Column 1 of the temp table is a, the primary key of v, with which the base scan finds each row
  // again.
  table.key = {keys->Column(1)};
  auto* keyset = plan_->Make<DsKeysetCursorOp>(keys, std::vector<DsKeysetTable>{table});
  // The select list reads the base scan, not the source that filled the temp table; otherwise it
  // could not show later changes.
  DsQueryCursor q = Query(keyset, {Col(base, 0), Col(base, 3)});
  auto current = [&] {
    return std::to_string(Int32(base->Column(0))) + ":" + std::to_string(Int32(base->Column(3)));
  };
  ASSERT_TRUE(DsCursorMove(run_, nullptr, q.root, kFwd, 1, false));
  EXPECT_EQ(current(), "2:10");
  // Row 3 was sorted with b = 20. Changing it to 99 before the cursor arrives leaves it second,
  // ahead of row 1 with 30, but shows the new value.
  ChangeRow(3, 99);
  ASSERT_TRUE(DsCursorMove(run_, nullptr, q.root, kFwd, 1, false));
  EXPECT_EQ(current(), "3:99");
  EXPECT_FALSE(keyset->CurrentRowGone(run_));
  // Deletes the row the cursor stands on. The cursor keeps its place in the key list, so the next
  // move still reaches row 1.
  ChangeRow(3, std::nullopt);
  EXPECT_TRUE(keyset->CurrentRowGone(run_));
  ASSERT_TRUE(DsCursorMove(run_, nullptr, q.root, kFwd, 1, false));
  EXPECT_EQ(current(), "1:30");
  // A positioned delete goes through the keyset's own scan of v.
  EXPECT_TRUE(StatementDeleteCurrentRow(q)) << Code();
  EXPECT_EQ(Outcome(), 0);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"2"}));
  // Going back over the deleted row 3: its re-read fails.
  EXPECT_EQ(q.root->Fetch(run_, kBwd), DsDfoState::kFailed);
  q.root->Close(run_);
  EXPECT_EQ(PlanText(keyset), "keyset:3[temp:4[scan:3(v,primary)]]");
}

TEST_F(QueryCursorTest, InsertTextQuotesEveryName) {
  auto odd = std::make_unique<TableDefinition>();
  odd->name = "order items";
  odd->columns.push_back(Column("select", SqlType::kInteger, 0, false));
  odd->columns.push_back(Column("x y]", SqlType::kInteger, 0, true));
  odd->columns[0].id = 1;
  odd->columns[1].id = 2;
  odd->indexes.push_back(Index("primary", kIndexUnique, {0}));
  odd->indexes.back().id = 1;
  ASSERT_TRUE(db_->CreateTable(std::move(odd))) << Code();
  uint16_t id = 0;
  // Finds the new table's id by searching the table slots for its name; slots without a table are
  // skipped.
  for (uint16_t n = 0; n < kTablesToSearch; ++n) {
    if (db_->Table(n) != nullptr && db_->Table(n)->name == "order items") id = n;
  }
  auto* scan = plan_->Make<DsTableScanOp>(arena_, id, 0);
  // The items are in the reverse of table order, which shows that the INSERT's column list follows
  // the select list.
  DsQueryCursor q = Query(scan, {Col(scan, 1), Col(scan, 0)});
  std::string text;
  ASSERT_TRUE(BuildInsertStatementText(q, text)) << Code();
  EXPECT_EQ(text, "INSERT INTO \"order items\"(\"x y]\",\"select\") VALUES(?,?)");
  q.root->Close(run_);

  auto* scan2 = plan_->Make<DsTableScanOp>(arena_, id, 0);
  DsQueryCursor expression =
      Query(scan2, {DsMakeBinary(arena_, DsOp::kAdd, Col(scan2, 0), Int(1), 0)});
  // An item computed as column + 1 names no column to insert into, so no text is built.
  EXPECT_FALSE(BuildInsertStatementText(expression, text));
  EXPECT_EQ(Outcome(), -190);
  expression.root->Close(run_);
}

}  // namespace
}  // namespace zm
