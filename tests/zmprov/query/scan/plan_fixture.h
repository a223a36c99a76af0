#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "tests/zmprov/engine/txn/txn_fixture.h"
#include "zmprov/query/bind/bind_context.h"
#include "zmprov/query/bind/bind_expr.h"
#include "zmprov/query/eval/expr_compiler.h"
#include "zmprov/query/operators/row_operators.h"
#include "zmprov/query/scan/table_scans.h"

namespace zm {

// A started database with table "v" (a integer primary key, s smallint, c varchar(5), b
// integer; indexes primary(a), by_s(s), uc(c) unique), and the parts to build plans by hand
// over it: an arena, an evaluation context, a plan and a run.
class PlanFixture : public TxnFixture {
 protected:
  static constexpr uint8_t kPrimary = 0;
  static constexpr uint8_t kByS = 1;
  static constexpr uint8_t kByC = 2;
  static constexpr CursorDirection kFwd = CursorDirection::kForward;
  static constexpr CursorDirection kBwd = CursorDirection::kBackward;

  void SetUp() override {
    TxnFixture::SetUp();
    auto v = std::make_unique<TableDefinition>();
    v->name = "v";
    v->columns.push_back(Column("a", SqlType::kInteger, 0, false));
    v->columns.push_back(Column("s", SqlType::kSmallint, 0, true));
    v->columns.push_back(Column("c", SqlType::kVarchar, 5, true));
    v->columns.push_back(Column("b", SqlType::kInteger, 0, true));
    for (uint16_t i = 0; i < v->columns.size(); ++i) {
      v->columns[i].id = static_cast<uint16_t>(i + 1);
    }
    v->indexes.push_back(Index("primary", kIndexUnique, {0}));
    v->indexes.push_back(Index("by_s", 0, {1}));
    v->indexes.push_back(Index("uc", kIndexUnique, {2}));
    for (uint16_t i = 0; i < v->indexes.size(); ++i) {
      v->indexes[i].id = static_cast<uint16_t>(i + 1);
    }
    ASSERT_TRUE(db_->CreateTable(std::move(v))) << Code();
    for (uint16_t id = 0; id < kTablesToSearch; ++id) {
      if (db_->Table(id) != nullptr && db_->Table(id)->name == "v") v_ = id;
    }
    ClearError();
  }

  void TearDown() override {
    plan_.reset();
    TxnFixture::TearDown();
    // Later tests of this program run without a database: nothing current may point into
    // this fixture once it is gone.
    DiscardPendingError();
    engine_context.sqlca = nullptr;
  }

  struct VRow {
    int32_t a;
    std::optional<int32_t> s;
    const char* c;
    std::optional<int32_t> b;
  };
  // Inserts committed rows into v.
  void AddRows(const std::vector<VRow>& rows) {
    TableDefinition& table = *db_->Table(v_);
    RowBuffer row(table.layout);
    TableCursor cursor;
    ASSERT_TRUE(cursor.Open(nullptr, v_, 0, kFwd, &row));
    for (const VRow& r : rows) {
      row.Clear();
      row.SetAllNull(true);
      row.SetNullBit(0, false);
      row.Column(0).SetInt(r.a);
      if (r.s) {
        row.SetNullBit(1, false);
        row.Column(1).SetSmallInt(static_cast<int16_t>(*r.s));
      }
      if (r.c != nullptr) {
        row.SetNullBit(2, false);
        row.Column(2).SetText(r.c);
      }
      if (r.b) {
        row.SetNullBit(3, false);
        row.Column(3).SetInt(*r.b);
      }
      ASSERT_TRUE(cursor.InsertRow()) << Code();
    }
    cursor.Close();
    ASSERT_EQ(EndStatement(), kOk);
    ASSERT_EQ(Commit(), kOk);
  }

  // Sets column b of the row with key a (deletes the row for no value) through a cursor of
  // its own, as another statement of the connection would.
  void ChangeB(int32_t a, std::optional<int32_t> b) {
    TableDefinition& table = *db_->Table(v_);
    RowBuffer row(table.layout);
    row.SetAllNull(true);
    row.SetNullBit(0, false);
    row.Column(0).SetInt(a);
    TableCursor cursor;
    ASSERT_TRUE(cursor.Open(nullptr, v_, kPrimary, kFwd, &row));
    ASSERT_TRUE(cursor.LookupKey(kFwd, 1)) << a;
    if (b) {
      row.Column(3).SetInt(*b);
      ASSERT_TRUE(cursor.UpdateRow()) << Code();
    } else {
      ASSERT_TRUE(cursor.DeleteRow()) << Code();
    }
    cursor.Close();
    ASSERT_EQ(EndStatement(), kOk);
  }

  DsExpr* Col(DsTableScanBase* scan, uint16_t n) {
    const ColumnDefinition& c = scan->Table().columns[n];
    DsExpr* ref = DsMakeNode(arena_, DsExprKind::kColumnRef, 0);
    ref->type = TypeCode(c.Type());
    ref->width = c.width == 0 ? DefaultWidth(c.Type()) : c.width;
    ref->slot = scan->Column(n);
    return ref;
  }
  static uint16_t DefaultWidth(SqlType type) {
    return type == SqlType::kSmallint ? uint16_t{2} : uint16_t{4};
  }
  DsExpr* Int(int64_t v) { return DsMakeIntegerConstant(arena_, 0, v); }
  DsExpr* Num(const char* text, int precision, int scale) {
    DsExpr* node = DsMakeTextConstant(arena_, 0, TypeCode(SqlType::kNumeric), text,
                                      static_cast<uint32_t>(std::strlen(text)));
    node->width = PrecisionScaleWord(precision, scale);
    return node;
  }
  DsExpr* Text(const char* text) {
    const auto length = static_cast<uint32_t>(std::strlen(text));
    DsExpr* node =
        DsMakeTypedConstant(arena_, 0, TypeCode(SqlType::kVarchar), static_cast<uint16_t>(length));
    node->text = text;
    node->length = length;
    return node;
  }
  // The plan text of a tree under a query block.
  std::string PlanText(DsOperator* op) {
    DsRootOp root(op, nullptr, false);
    return DsDfoPlanString(&root);
  }
  DsExpr* Null() { return DsMakeNullConstant(arena_, 0); }
  DsExpr* Cmp(DsOp op, DsExpr* a, DsExpr* b) { return DsMakeBinary(arena_, op, a, b, 0); }
  DsExpr* And(DsExpr* a, DsExpr* b) { return DsMakeBinary(arena_, DsOp::kAnd, a, b, 0); }
  DsExpr* Bound(DsExpr* e) {
    DsBindContext c(arena_);
    DsBindExpr(c, &e);
    return e;
  }
  const DsPredicateProgram* Pred(DsExpr* e) {
    if (e == nullptr) return nullptr;
    DsExprCompiler compiler(arena_, eval_, nullptr);
    return compiler.CompilePredicate(Bound(e));
  }
  const DsExprProgram* Value(DsExpr* e) {
    DsExprCompiler compiler(arena_, eval_, nullptr);
    return compiler.Compile(Bound(e));
  }
  const DsExprListProgram* List(std::vector<DsExpr*> items) {
    DsExpr* head = nullptr;
    for (DsExpr* item : items) {
      head = DsAppendList(head, DsMakeList(arena_, Bound(item), DsOp::kItemList, 0));
    }
    DsExprCompiler compiler(arena_, eval_, nullptr);
    return compiler.CompileList(head);
  }
  // Lays out the run's state for a tree.
  void Ready(DsOperator* root) {
    state_.assign(DsAssignRunState(root) + kStateSlack, 0);
    run_.eval = &eval_;
    run_.state = state_.data();
  }
  // Column a of every row the operator delivers in a direction, from open to end.
  std::vector<int32_t> Keys(DsOperator* op, DsTableScanBase* scan, CursorDirection d) {
    std::vector<int32_t> keys;
    op->Open(run_, d);
    while (op->Fetch(run_, d) == DsDfoState::kOnRow) keys.push_back(Int32(scan->Column(0)));
    op->Close(run_);
    return keys;
  }
  static int32_t Int32(const DsSlot* slot) { return slot->null ? -1 : slot->value.GetInt(); }

  static constexpr uint16_t kTablesToSearch = 16;
  static constexpr size_t kStateSlack = 64;
  uint16_t v_ = 0;
  DsArena arena_;
  DsEvalContext eval_;
  std::unique_ptr<DsPlan> plan_ = std::make_unique<DsPlan>();
  DsRun run_;
  std::vector<uint8_t> state_;
};

}  // namespace zm
