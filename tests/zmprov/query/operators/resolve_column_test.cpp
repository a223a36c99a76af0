/*
 * Names are resolved against the FROM items of one parsed statement: a table with a correlation
 * name, a plain table and a derived table. SetUp picks the three items out of the join tree and
 * chains them through next_from_item, and Resolve hands the head of that chain to the resolver
 * with a fresh request. Columns stands in for the catalog. The tests then read the match kind, the
 * ambiguity flag and the reference that the resolver left in the request.
 */
#include "zmprov/query/operators/resolve_column.h"

#include <gtest/gtest.h>

#include "tests/zmprov/query/eval/engine_session.h"

#include <map>
#include <memory>

#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/query/parse/parse_text.h"

namespace zm_test {
namespace {

using namespace zm;

// Tables t(a, b) and s(a, c) of integers.
class Columns : public DsTableColumns {
 public:
  bool FindColumn(const DsDfo* scan, std::string_view name, uint16_t& column, SqlType& type,
                  uint16_t& width) override {
    // A name's place in its list is its column number, so c in s is column 1. Table u is absent
    // here.
    static const std::map<std::string, std::vector<std::string>> kTables = {{"t", {"a", "b"}},
                                                                            {"s", {"a", "c"}}};
    auto table = kTables.find(std::string(scan->table_name->text, scan->table_name->length));
    if (table == kTables.end()) return false;
    for (size_t i = 0; i < table->second.size(); ++i) {
      if (table->second[i] != name) continue;
      column = static_cast<uint16_t>(i);
      type = SqlType::kInteger;
      width = 4;
      return true;
    }
    return false;
  }
};

class ResolveColumn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DsParseStatement(statement_, "SELECT 1 FROM t x, s, (SELECT a AS c1, b FROM u) d"),
              0);
    // The FROM items in order: join[join[t, s], d].
    DsDfo* from = statement_.plan_root->input;
    DsDfo* t = from->input->input;
    DsDfo* s = from->input->inner;
    // The derived table may sit below other operators on the join's inner side, so the walk goes
    // down the inputs to the node that carries derived_table.
    DsDfo* d = from->inner;
    while (d != nullptr && !d->derived_table) d = d->input;
    ASSERT_NE(d, nullptr);
    t->next_from_item = s;
    s->next_from_item = d;
    first_ = t;
  }
  DsColumnRequest Resolve(std::string_view qualifier, std::string_view name) {
    DsColumnRequest r;
    r.qualifier = qualifier;
    r.name = name;
    DsDfoResolveColumnChain(statement_.arena, first_, r, columns_);
    return r;
  }

  EngineSession session_;
  SqlStatement statement_;
  Columns columns_;
  DsDfo* first_ = nullptr;
};

TEST_F(ResolveColumn, NamesMatchByCorrelationTableOrDerivedName) {
  // Both t and s have a column a; d exposes its own a only as c1.
  EXPECT_TRUE(Resolve("", "a").ambiguous);
  DsColumnRequest r = Resolve("x", "a");
  ASSERT_NE(r.reference, nullptr);
  EXPECT_FALSE(r.ambiguous);
  EXPECT_EQ(r.match, DsMatchKind::kCorrelation);
  EXPECT_EQ(r.reference->kind, DsExprKind::kColumnRef);
  EXPECT_EQ(r.reference->row_source, first_);
  // The item still answers to its table name although it also has the correlation name x.
  EXPECT_EQ(Resolve("t", "b").match, DsMatchKind::kTableName);
  r = Resolve("", "c");
  EXPECT_EQ(r.match, DsMatchKind::kColumn);
  EXPECT_EQ(r.reference->column, 1);
  r = Resolve("d", "c1");
  EXPECT_EQ(r.match, DsMatchKind::kDerivedQualified);
  EXPECT_EQ(r.reference->kind, DsExprKind::kSubQueryRef);
  EXPECT_EQ(r.reference->column, 0);
  EXPECT_EQ(Resolve("", "b").ambiguous, true);  // t.b and d.b
  // An unqualified name without a match leaves the reference null and does not throw, unlike the
  // qualified names in the next test.
  EXPECT_EQ(Resolve("", "zz").reference, nullptr);
}

TEST_F(ResolveColumn, AQualifiedNameTheItemLacksFailsAtOnce) {
  // d.a fails because d shows u's column a under the name c1.
  for (const auto& [qualifier, name] :
       {std::pair<const char*, const char*>{"s", "b"}, {"x", "zz"}, {"d", "a"}}) {
    try {
      Resolve(qualifier, name);
      ADD_FAILURE() << qualifier << "." << name;
    } catch (const StatementUnwind& unwind) {
      EXPECT_EQ(unwind.sqlcode, -143);
    }
  }
}

}  // namespace
}  // namespace zm_test
