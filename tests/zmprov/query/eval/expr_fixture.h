#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/zmprov/query/eval/engine_session.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/query/bind/bind_context.h"
#include "zmprov/query/eval/expr_compiler.h"
#include "zmprov/query/statement_tree/sql_statement.h"

namespace zm_test {

// A column the fixture's names resolve to: its type, width and current value.
struct TestColumn {
  zm::SqlType type;
  uint16_t width;
  std::string value;  // as text, assigned into the column's type; ignored when null
  bool null = false;
};

// Parses "SELECT <expression>", binds the first select item against named test columns,
// compiles and evaluates it on its own SQLCA. Each case gets a fresh statement.
// A sub-query over a fixed list of values (NULL as nullopt).
class ListSubquery : public zm::DsSubquery {
 public:
  ListSubquery(zm::DsArena& arena, std::vector<std::optional<int32_t>> values);
  bool Open() override {
    next_ = 0;
    ++opens_;
    return true;
  }
  int Fetch() override;
  const zm::DsSlot& Value() override { return *slot_; }
  void Close() override {}
  size_t opens_ = 0;

 private:
  std::vector<std::optional<int32_t>> values_;
  size_t next_ = 0;
  zm::DsSlot* slot_;
};

class ExprFixture : public ::testing::Test, public zm::DsBindHooks, public zm::DsEvalSources {
 protected:
  void SetUp() override;
  void TearDown() override;

  struct Outcome {
    int32_t sqlcode = 0;
    std::string text;  // the value as text, "NULL", "true", "false"
    std::string type;  // e.g. numeric(13,4), varchar(21), integer
    zm::DsExpr* node = nullptr;
  };
  // Parse, bind, compile and evaluate once.
  Outcome Run(const std::string& expression);
  // Binds only; the outcome's node is the bound tree.
  Outcome Bind(const std::string& expression);

  void Define(const std::string& name, TestColumn column) { columns_[name] = std::move(column); }
  zm::DsEvalContext& Context() { return *context_; }

  // DsBindHooks.
  zm::DsExpr* ResolveName(zm::DsBindContext& context, zm::DsExpr* name) override;
  zm::DsDfo* BlockOfColumn(const zm::DsExpr*) override { return nullptr; }
  bool BlockHasAggregate(zm::DsDfo*) override { return false; }
  void MarkBlockAggregate(zm::DsDfo*) override {}
  bool NoteDistinctAggregate(zm::DsDfo*, zm::DsExpr*) override {
    const bool first = !distinct_seen_;
    distinct_seen_ = true;
    return first;
  }

  // DsEvalSources: every sub-query reads `subquery_values_`.
  zm::DsSlot* ColumnSlot(zm::DsExpr* node) override { return node->slot; }
  zm::DsSubquery* Subquery(zm::DsExpr*) override;
  std::vector<std::optional<int32_t>> subquery_values_;
  std::vector<std::unique_ptr<ListSubquery>> subqueries_;

  std::string TypeText(const zm::DsExpr* node) const;
  std::string ValueText(const zm::DsSlot& slot) const;

  std::unique_ptr<EngineSession> session_;
  zm::SQLCA& sqlca() { return session_->sqlca; }
  std::unique_ptr<zm::SqlStatement> statement_;
  std::unique_ptr<zm::DsEvalContext> context_;
  std::map<std::string, TestColumn> columns_;
  bool distinct_seen_ = false;
  bool aggregates_allowed_ = true;
};

}  // namespace zm_test
