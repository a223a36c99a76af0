#include "zmprov/query/optimizer/join_order.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "tests/zmprov/query/parse/tree_text.h"
#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/optimizer/index_estimate.h"
#include "zmprov/query/parse/parse_text.h"

namespace zm_test {
namespace {

using namespace zm;

std::string Name(const DsExpr* e) { return std::string(e->text, e->length); }

// A cost model over the names in unbound predicates: a table's index on column c gives 40 when
// a conjunct equates t.c with a constant or with a column of a placed table; a table with any
// usable conjunct gives 80, one without 100, one without indexes all ones.
class NameCostModel : public DsJoinCostModel {
 public:
  std::map<std::string, std::set<std::string>> indexes;  // table -> first key columns
  size_t calls = 0;

  uint32_t Estimate(const DsJoinTable& table, std::span<DsDfo* const> placed,
                    std::span<const DsJoinPredicate> predicates) override {
    ++calls;
    const std::string me = Name(table.scan->table_name);
    std::set<std::string> available;
    for (DsDfo* p : placed) available.insert(Name(p->table_name));
    bool usable = false;
    bool keyed = false;
    for (const DsJoinPredicate& p : predicates) {
      std::vector<DsExpr*> conjuncts{p.predicate};
      while (!conjuncts.empty()) {
        DsExpr* c = conjuncts.back();
        conjuncts.pop_back();
        if (c->code == DsOp::kAnd) {
          conjuncts.push_back(c->left);
          conjuncts.push_back(c->right);
          continue;
        }
        if (c->code != DsOp::kEqual) continue;
        for (int side = 0; side < 2; ++side) {
          const DsExpr* mine = side == 0 ? c->left : c->right;
          const DsExpr* other = side == 0 ? c->right : c->left;
          if (mine->code != DsOp::kQualifiedName || Name(mine->left) != me) continue;
          const bool other_ok =
              other->kind == DsExprKind::kConstant ||
              (other->code == DsOp::kQualifiedName && available.count(Name(other->left)) != 0);
          if (!other_ok) continue;
          usable = true;
          if (indexes[me].count(Name(mine->right)) != 0) keyed = true;
        }
      }
    }
    if (indexes[me].empty()) return kJoinNoIndex;
    if (keyed) return kJoinEqualityOnFirstKey;
    return usable ? kJoinNoFirstKeyPredicate : kJoinNoPredicate;
  }
};

class JoinOrder : public ::testing::Test {
 protected:
  DsDfo* Parse(const std::string& sql) {
    statement_ = std::make_unique<SqlStatement>();
    EXPECT_EQ(DsParseStatement(*statement_, sql), 0) << sql;
    return statement_->plan_root;
  }
  std::string Optimize(const std::string& sql) {
    DsDfo* root = Parse(sql);
    DsOptimizeJoinOrder(statement_->arena, &root, model_);
    return PlanText(root->input);
  }
  NameCostModel model_;
  std::unique_ptr<SqlStatement> statement_;
};

TEST_F(JoinOrder, PlacesTheTableThatMakesAnIndexUsableFirst) {
  model_.indexes["t2"] = {"b"};
  model_.indexes["t1"] = {"z"};
  // Neither table has a usable index at first; placing t1 first lets t2 use its index on b.
  EXPECT_EQ(Optimize("SELECT 1 FROM t2, t1 WHERE t1.a = t2.b"), "filter[join[scan(t1),scan(t2)]]");
  EXPECT_EQ(Optimize("SELECT 1 FROM t2 JOIN t1 ON t1.a = t2.b"), "filter[join[scan(t1),scan(t2)]]");
  // A constant bound on an indexed column goes first.
  model_.indexes["t3"] = {"k"};
  EXPECT_EQ(Optimize("SELECT 1 FROM t1, t2, t3 WHERE t3.k = 5 AND t1.a = t3.k AND t1.a = t2.b"),
            "filter[join[join[scan(t3),scan(t1)],scan(t2)]]");
}

TEST_F(JoinOrder, KeepsWrittenOrderWithoutInnerJoinsOrPredicates) {
  model_.indexes["t1"] = {"a"};
  model_.indexes["t2"] = {"b"};
  EXPECT_EQ(Optimize("SELECT 1 FROM t2 LEFT JOIN t1 ON t1.a = t2.b"), "lojoin[scan(t2),scan(t1)]");
  EXPECT_EQ(Optimize("SELECT 1 FROM t2, t1"), "join[scan(t2),scan(t1)]");
  // A table without indexes comes last among tables without usable predicates.
  model_.indexes["t3"] = {};
  EXPECT_EQ(Optimize("SELECT 1 FROM t3, t2, t1 WHERE t1.a = 1"),
            "filter[join[join[scan(t1),scan(t2)],scan(t3)]]");
}

TEST_F(JoinOrder, ManyTablesAreOrderedWithBoundedWork) {
  // A chain t0.c = 1, t1.c = t0.c, ..., written in reverse; each table indexed on c.
  constexpr int kTables = 24;
  std::string from;
  std::string where = "t0.c = 1";
  for (int i = kTables - 1; i >= 0; --i) {
    from += (from.empty() ? "" : ", ") + std::string("t") + std::to_string(i);
    model_.indexes["t" + std::to_string(i)] = {"c"};
    if (i > 0) {
      where += " AND t" + std::to_string(i) + ".c = t" + std::to_string(i - 1) + ".c";
    }
  }
  const std::string plan = Optimize("SELECT 1 FROM " + from + " WHERE " + where);
  std::string want = "scan(t0)";
  for (int i = 1; i < kTables; ++i) {
    std::string next = "join[";
    next += want;
    next += ",scan(t";
    next += std::to_string(i);
    next += ")]";
    want = std::move(next);
  }
  EXPECT_EQ(plan, "filter[" + want + "]");
  // Greedy steps with a look-ahead only when no table has a usable index: far below n!.
  EXPECT_LE(model_.calls, static_cast<size_t>(kTables * kTables * kTables));
}

TEST_F(JoinOrder, TooManyRegionsFail) {
  std::string sql = "SELECT a FROM t0";
  for (int i = 1; i <= 32; ++i) sql += " UNION ALL SELECT a FROM t" + std::to_string(i);
  DsDfo* root = Parse(sql);
  try {
    DsOptimizeJoinOrder(statement_->arena, &root, model_);
    ADD_FAILURE() << "33 regions were accepted";
  } catch (const StatementUnwind& unwind) {
    EXPECT_EQ(unwind.sqlcode, -685);
  }
  sql = "SELECT a FROM t0";
  for (int i = 1; i <= 31; ++i) sql += " UNION ALL SELECT a FROM t" + std::to_string(i);
  root = Parse(sql);
  EXPECT_NO_THROW(DsOptimizeJoinOrder(statement_->arena, &root, model_));
}

}  // namespace
}  // namespace zm_test

namespace zm_test {
namespace {

TEST(IndexEstimate, TheBestIndexDecidesFromItsFirstKeyColumn) {
  zm::DsArena arena;
  zm::DsExpr* five = zm::DsMakeIntegerConstant(arena, 0, 5);
  zm::DsExpr* nine = zm::DsMakeIntegerConstant(arena, 0, 9);
  zm::DsExpr* five_again = zm::DsMakeIntegerConstant(arena, 0, 5);
  const std::vector<zm::DsColumnBounds> summary = {
      {0, false, five, nine},        // 5 <= c0 <= 9
      {1, false, five, five_again},  // c1 = 5, written as two equal bounds
      {2, false, nullptr, nine},     // c2 <= 9
      {3, true, nullptr, nullptr},   // c3 LIKE 'ab%'
  };
  struct Case {
    std::vector<int32_t> first_keys;
    uint32_t want;
  };
  const std::vector<Case> cases = {
      {{0}, zm::kJoinBoundedBothSides},
      {{1}, zm::kJoinEqualityOnFirstKey},
      {{2}, zm::kJoinBoundedOneSide},
      {{3}, zm::kJoinEqualityOnFirstKey},
      {{4}, zm::kJoinNoFirstKeyPredicate},
      {{zm::kIndexWithoutKeys}, zm::kJoinNoFirstKeyPredicate},
      {{2, 0, 4}, zm::kJoinBoundedBothSides},
      {{}, zm::kJoinNoIndex},
  };
  for (const Case& c : cases) EXPECT_EQ(zm::DsIndexEstimate(summary, c.first_keys), c.want);
  EXPECT_EQ(zm::DsIndexEstimate({}, std::vector<int32_t>{0}), zm::kJoinNoPredicate);
}

}  // namespace
}  // namespace zm_test
