#include "zmprov/query/dml/dml_exec.h"

#include <gtest/gtest.h>

#include "tests/zmprov/query/scan/plan_fixture.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/dml/subquery_cache.h"
#include "zmprov/query/script/sql_file_reader.h"

namespace zm {
namespace {

class DmlTest : public PlanFixture {
 protected:
  // Every row of v as "a:s:b" ("-" for NULL), in key order.
  std::vector<std::string> Rows() {
    TableDefinition& table = *db_->Table(v_);
    RowBuffer row(table.layout);
    TableCursor cursor;
    std::vector<std::string> out;
    EXPECT_TRUE(cursor.Open(nullptr, v_, 0, kFwd, &row));
    while (cursor.Step(kFwd)) {
      auto text = [&](size_t n) {
        return row.IsColumnNull(n) ? std::string("-") : std::to_string(row.Column(n).GetInt());
      };
      out.push_back(text(0) + ":" + text(1) + ":" + text(3));
    }
    return out;
  }
  // UPDATE v SET <columns> = <values> [WHERE predicate], over the given scan.
  DsDmlStatement Update(DsTableScanBase* scan, std::vector<uint16_t> columns,
                        std::vector<DsExpr*> values, DsExpr* where = nullptr) {
    DsOperator* input = scan;
    if (where != nullptr) input = plan_->Make<DsFilterOp>(Pred(where), scan);
    const DsExprListProgram* list = List(std::move(values));
    auto* root = plan_->Make<DsRootOp>(input, list, false);
    Ready(root);
    DsDmlStatement s;
    s.kind = DsDmlKind::kUpdate;
    s.run = &run_;
    s.query = root;
    s.values = list;
    s.target = scan;
    s.columns = std::move(columns);
    return s;
  }
};

TEST_F(DmlTest, UpdateCopiesEverySetValueFirstSoThatColumnsSwap) {
  AddRows({{1, 2, "a", 7}, {2, 3, "b", 9}});
  auto* scan = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  DsDmlStatement s = Update(scan, {1, 3}, {Col(scan, 3), Col(scan, 1)});
  EXPECT_TRUE(DsExecuteDml(s)) << Code();
  EXPECT_EQ(s.rows_changed, 2u);
  // Callers read the rows a statement changed from the status's row count.
  EXPECT_EQ(engine_context.sqlca->SqlCount(), 2);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1:7:2", "2:9:3"}));
}

// New versions enter the index at statement end: the scan goes on from the entry it stood on,
// so a key that moves forward is not met again.
TEST_F(DmlTest, UpdateThroughTheIndexItChangesMeetsEachRowOnce) {
  AddRows({{1, 1, "a", 0}, {2, 2, "b", 0}, {3, 3, "c", 0}});
  auto* scan = plan_->Make<DsIndexScanOp>(arena_, v_, kByS, DsScanBound{}, DsScanBound{}, 0, false);
  DsDmlStatement s = Update(scan, {1}, {DsMakeBinary(arena_, DsOp::kAdd, Col(scan, 1), Int(1), 0)});
  EXPECT_TRUE(DsExecuteDml(s)) << Code();
  EXPECT_EQ(s.rows_changed, 3u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1:2:0", "2:3:0", "3:4:0"}));
}

// One statement packs its rows into one buffer: a row shorter than the one before it must be
// stored at its own length, and a longer one whole.
TEST_F(DmlTest, UpdateStoresRowsOfDifferentSizesWhole) {
  AddRows({{1, 1, "abcde", 10}, {2, 2, "a", 20}, {3, 3, "abc", 30}, {4, 4, "abcd", 40}});
  auto* scan = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  DsDmlStatement s = Update(scan, {3}, {DsMakeBinary(arena_, DsOp::kAdd, Col(scan, 3), Int(1), 0)});
  EXPECT_TRUE(DsExecuteDml(s)) << Code();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1:1:11", "2:2:21", "3:3:31", "4:4:41"}));
  TableDefinition& table = *db_->Table(v_);
  RowBuffer row(table.layout);
  TableCursor cursor;
  ASSERT_TRUE(cursor.Open(nullptr, v_, 0, kFwd, &row));
  std::vector<std::string> texts;
  DatabaseStorage& storage = db_->Storage();
  while (cursor.Step(kFwd)) {
    char text[8] = {};
    row.Column(2).GetText(text, sizeof(text), true);
    texts.emplace_back(text);
    // The record holds the row's packed bytes and nothing after them.
    RecordPin pin;
    ASSERT_NE(storage.GetRecord(table.Directory().Lookup(cursor.CurrentRow()), false, pin),
              nullptr);
    EXPECT_TRUE(StoredRowMatches(row, {reinterpret_cast<const uint8_t*>(pin.data), pin.length}))
        << text;
    storage.ReleaseRecord(pin);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"abcde", "a", "abc", "abcd"}));
}

TEST_F(DmlTest, NoMatchingRowWarnsAndAFailedStatementChangesNothing) {
  AddRows({{1, 1, "a", 5}, {2, 2, "b", 6}});
  auto* scan = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  DsDmlStatement none = Update(scan, {3}, {Int(0)}, Cmp(DsOp::kEqual, Col(scan, 0), Int(99)));
  engine_context.sqlca->SetSqlCount(1);
  EXPECT_TRUE(DsExecuteDml(none));
  EXPECT_EQ(engine_context.sqlca->SqlCount(), 0);
  EXPECT_EQ(Outcome(), 100);

  // The second row's NULL into a NOT NULL column fails the statement after the first row was
  // changed: the first change goes too.
  auto* scan2 = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  DsExpr* value = Bound(DsMakeBinary(arena_, DsOp::kDivide, Int(12), Col(scan2, 0), 0));
  DsDmlStatement failing = Update(scan2, {3}, {value});
  EXPECT_TRUE(DsExecuteDml(failing));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1:1:12", "2:2:6"}));
  auto* scan3 = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  DsDmlStatement nulls = Update(
      scan3, {3, 0},
      {Int(1), DsMakeBinary(arena_, DsOp::kDivide, Int(12),
                            DsMakeBinary(arena_, DsOp::kSubtract, Int(2), Col(scan3, 0), 0), 0)});
  EXPECT_FALSE(DsExecuteDml(nulls));
  EXPECT_NE(Outcome(), 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1:1:12", "2:2:6"}));
}

TEST_F(DmlTest, DeleteByFilterAndInsertSelectIsUndoneWholeOnADuplicate) {
  AddRows({{1, 1, "a", 5}, {2, 2, "b", 6}, {3, 3, "c", 7}});
  auto* scan = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  auto* where = plan_->Make<DsFilterOp>(Pred(Cmp(DsOp::kEqual, Col(scan, 0), Int(2))), scan);
  auto* root = plan_->Make<DsRootOp>(where, nullptr, false);
  Ready(root);
  DsDmlStatement del;
  del.kind = DsDmlKind::kDelete;
  del.run = &run_;
  del.query = root;
  del.target = scan;
  EXPECT_TRUE(DsExecuteDml(del)) << Code();
  EXPECT_EQ(del.rows_changed, 1u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1:1:5", "3:3:7"}));

  // INSERT INTO v (a, b) SELECT a + 2, b FROM v: 3 -> 5 fits, 1 -> 3 collides at statement end.
  auto* source = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  const DsExprListProgram* values =
      List({DsMakeBinary(arena_, DsOp::kAdd, Col(source, 0), Int(2), 0), Col(source, 3)});
  auto* select = plan_->Make<DsRootOp>(source, values, false);
  auto* target = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  auto* both = plan_->Make<DsJoinOp>(select, target, nullptr);
  Ready(both);
  DsDmlStatement ins;
  ins.kind = DsDmlKind::kInsertSelect;
  ins.run = &run_;
  ins.query = select;
  ins.values = values;
  ins.target = target;
  ins.columns = {0, 3};
  EXPECT_FALSE(DsExecuteDml(ins));
  EXPECT_EQ(engine_context.sqlca->SqlCount(), 0);
  EXPECT_EQ(Outcome(), -193);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1:1:5", "3:3:7"}));

  // INSERT ... VALUES with a NULL key: -195 and nothing stored.
  DsDmlStatement one;
  one.kind = DsDmlKind::kInsertValues;
  one.run = &run_;
  one.values = List({Null(), Int(4)});
  one.target = target;
  one.columns = {0, 3};
  EXPECT_FALSE(DsExecuteDml(one));
  EXPECT_EQ(Outcome(), -195);
  one.values = List({Int(9), Int(4)});
  EXPECT_TRUE(DsExecuteDml(one)) << Code();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1:1:5", "3:3:7", "9:-:4"}));

  // The row of INSERT ... VALUES enters the indexes at once: a duplicate fails the statement,
  // counts no row and leaves nothing behind, in either index.
  one.values = List({Int(3), Int(8)});
  EXPECT_FALSE(DsExecuteDml(one));
  EXPECT_EQ(engine_context.sqlca->SqlCount(), 0);
  EXPECT_EQ(Outcome(), -193);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1:1:5", "3:3:7", "9:-:4"}));
  TableDefinition& table = *db_->Table(v_);
  RowBuffer row(table.layout);
  TableCursor by_s;
  ASSERT_TRUE(by_s.Open(nullptr, v_, kByS, kFwd, &row));
  size_t entries = 0;
  while (by_s.Step(kFwd)) ++entries;
  EXPECT_EQ(entries, 3u);
}

// LOAD TABLE into w (a integer autoincrement primary key, n integer NOT NULL, t varchar(20),
// x binary(8)).
class LoadTest : public PlanFixture {
 protected:
  void SetUp() override {
    PlanFixture::SetUp();
    auto w = std::make_unique<TableDefinition>();
    w->name = "w";
    w->columns.push_back(Column("a", SqlType::kInteger, 0, false, DefaultKind::kAutoIncrement));
    w->columns.push_back(Column("n", SqlType::kInteger, 0, false));
    w->columns.push_back(Column("t", SqlType::kVarchar, 20, true));
    w->columns.push_back(Column("x", SqlType::kBinary, 8, true));
    for (size_t i = 0; i < w->columns.size(); ++i) {
      w->columns[i].id = static_cast<uint16_t>(i + 1);
    }
    w->indexes.push_back(Index("primary", kIndexUnique, {0}));
    w->indexes.back().id = 1;
    ASSERT_TRUE(db_->CreateTable(std::move(w))) << Code();
    for (uint16_t id = 0; id < kTablesToSearch; ++id) {
      if (db_->Table(id) != nullptr && db_->Table(id)->name == "w") w_ = id;
    }
    ClearError();
  }
  // Loads the text; the SQLCODE (its parameters in last_params_).
  int32_t Load(const std::string& text, std::vector<uint16_t> columns, uint8_t flags = 0,
               uint32_t skip = 0) {
    DsLoadStatement s;
    s.table = w_;
    s.columns = std::move(columns);
    s.flags = flags;
    s.skip_lines = skip;
    ZMMemoryReader reader(text);
    DsExecLoadTableFrom(s, reader);
    const int32_t code = Outcome();
    const std::vector<std::string> params = last_params_;
    Commit();
    last_params_ = params;
    return code;
  }
  // Rows of w as "a|n|t|x" with "-" for NULL and x in hexadecimal.
  std::vector<std::string> Rows() {
    TableDefinition& table = *db_->Table(w_);
    RowBuffer row(table.layout);
    TableCursor cursor;
    std::vector<std::string> out;
    EXPECT_TRUE(cursor.Open(nullptr, w_, 0, kFwd, &row));
    while (cursor.Step(kFwd)) {
      std::string line = std::to_string(row.Column(0).GetInt()) + "|" +
                         std::to_string(row.Column(1).GetInt()) + "|";
      if (row.IsColumnNull(2)) {
        line += "-";
      } else {
        line += row.Column(2).NewText();
      }
      line += "|";
      if (row.IsColumnNull(3)) {
        line += "-";
      } else {
        uint8_t bytes[8] = {};
        const size_t n = row.Column(3).GetBytes(bytes, sizeof bytes);
        static const char* kHex = "0123456789abcdef";
        for (size_t i = 0; i < n; ++i) {
          line += kHex[bytes[i] >> 4];
          line += kHex[bytes[i] & 15];
        }
      }
      out.push_back(line);
    }
    return out;
  }
  uint16_t w_ = 0;
};

TEST_F(LoadTest, FieldsLoadByTheirColumnTypes) {
  const std::string text =
      "header line\r\n"
      "1,,'it''s\\x41',0x0a0B\r\n"
      "2 , 5 ,'a\\tb\\\\c\\nd' ,\r\n"
      "\r\n"
      "3,7,,0X\n"
      "4,8,'x\ry',0x01";
  EXPECT_EQ(Load(text, {0, 1, 2, 3}, 0, 1), 0) << (last_params_.empty() ? "" : last_params_[0]);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1|0|it'sA|0a0b", "2|5|a\\tb\\c\nd|-", "3|7|-|",
                                              "4|8|xy|01"}));
}

TEST_F(LoadTest, BadInputFailsWithItsCodeAndLeavesNoRow) {
  struct Case {
    const char* name;
    std::string text;
    int32_t code;
    std::vector<std::string> params;
  };
  const std::vector<Case> cases = {
      {"bad hex digit", "1,1,'a',0x01\n2,2,'b',0x0G\n", -162, {"0G", "binary", "x", "2"}},
      {"odd hex digits", "1,1,'a',0x012\n", -162, {"2", "binary", "x", "1"}},
      {"0 without x", "1,1,'a',07\n", -162, {"07", "binary", "x", "1"}},
      {"open quote at the end", "1,1,'abc", -1496, {"1"}},
      {"short line", "1,1,'a',0x00\n2,3\n", -1496, {"2"}},
      {"no line feed after the last field", "1,1,'a',0x00 9\n", -1496, {"1"}},
      {"bad number", "1,x1,'a',\n", -157, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Load(k.text, {0, 1, 2, 3}), k.code);
    if (!k.params.empty()) {
      EXPECT_EQ(last_params_, k.params);
    }
    EXPECT_EQ(Rows(), std::vector<std::string>{});
  }
}

TEST_F(LoadTest, UnlistedColumnsAndAutoincrement) {
  // Without DEFAULTS ON an unlisted column is NULL, and a NOT NULL one refuses the row.
  EXPECT_EQ(Load("5\n", {1}), -195);
  EXPECT_EQ(Rows(), std::vector<std::string>{});
  // A loaded autoincrement value raises the mark that a later default continues from.
  EXPECT_EQ(Load("10,1\n", {0, 1}), 0);
  EXPECT_EQ(Load("2\n3\n", {1}, kLoadFlagDefaults), 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"10|1|-|-", "11|2|-|-", "12|3|-|-"}));
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

// A correlated sub-query (SELECT b FROM v WHERE a > :outer) evaluated again with the same outer
// value reads its cache and not the table; another outer value runs it again.
TEST_F(DmlTest, SubqueryCacheRunsTheSubqueryOncePerOuterValue) {
  AddRows({{1, 1, "a", 10}, {2, 2, "b", std::nullopt}, {3, 3, "c", 30}});
  DsSlot* outer = DsNewSlot(arena_, SqlType::kInteger, 4);
  DsExpr* outer_ref = DsMakeNode(arena_, DsExprKind::kColumnRef, 0);
  outer_ref->type = TypeCode(SqlType::kInteger);
  outer_ref->width = 4;
  outer_ref->slot = outer;
  auto* scan = plan_->Make<DsTableScanOp>(arena_, v_, kPrimary);
  auto* where = plan_->Make<DsFilterOp>(Pred(Cmp(DsOp::kGreater, Col(scan, 0), outer_ref)), scan);
  auto* root = plan_->Make<DsRootOp>(where, List({Col(scan, 3)}), true);
  Ready(root);
  DsSubqueryCache cache(run_, root, {outer});
  auto values = [&](size_t limit) {
    std::vector<int32_t> out;
    EXPECT_TRUE(cache.Open());
    while (out.size() < limit && cache.Fetch() == 1) {
      out.push_back(cache.Value().null ? -1 : cache.Value().value.GetInt());
    }
    cache.Close();
    return out;
  };
  outer->SetValue();
  outer->value.SetInt(0);
  // Stopped after one value, then read whole: the first value comes from the cache.
  EXPECT_EQ(values(1), (std::vector<int32_t>{10}));
  EXPECT_EQ(values(9), (std::vector<int32_t>{10, -1, 30}));
  const uint32_t scanned = scan->RowsProduced();
  EXPECT_EQ(values(9), (std::vector<int32_t>{10, -1, 30}));
  EXPECT_EQ(scan->RowsProduced(), scanned);
  outer->value.SetInt(1);
  EXPECT_EQ(values(9), (std::vector<int32_t>{-1, 30}));
  EXPECT_GT(scan->RowsProduced(), scanned);
  EXPECT_EQ(cache.ClosePlan(), DsDfoState::kClosed);
}

}  // namespace
}  // namespace zm
