#pragma once

#include <string>
#include <vector>

#include "tests/zmprov/engine/txn/txn_fixture.h"
#include "zmprov/query/compile/query_compile.h"
#include "zmprov/query/compile/schema_statement.h"
#include "zmprov/query/dml/dml_exec.h"

namespace zm {

// A started database with two small tables, and helpers that run SQL text through the query
// compiler: rows of a query as text ("-" for NULL, columns joined by ","), the plan text, and
// the outcome of a data change.
//   p (a integer primary key, b integer, c varchar(20)), index ic on c, index ib on b
//   q (k integer primary key, a integer, v varchar(10))
class SqlFixture : public TxnFixture {
 protected:
  void SetUp() override {
    TxnFixture::SetUp();
    ASSERT_TRUE(Ddl("create table p (a integer primary key, b integer, c varchar(20))")) << Code();
    ASSERT_TRUE(Ddl("create index ic on p (c)")) << Code();
    ASSERT_TRUE(Ddl("create index ib on p (b)")) << Code();
    ASSERT_TRUE(Ddl("create table q (k integer primary key, a integer, v varchar(10))")) << Code();
    for (const char* row :
         {"insert into p values (1, 10, 'ab')", "insert into p values (2, 20, 'abc')",
          "insert into p values (3, 10, 'b')", "insert into p values (4, null, null)",
          "insert into p values (5, 30, 'ca')", "insert into q values (1, 1, 'x')",
          "insert into q values (2, 1, 'y')", "insert into q values (3, 3, 'z')",
          "insert into q values (4, 9, null)"}) {
      ASSERT_EQ(Change(row), 0) << row;
    }
    ASSERT_EQ(Commit(), kOk);
  }

  bool Ddl(const char* sql) {
    SchemaStatement s(*db_);
    const bool ok = s.Prepare(sql) && s.Execute();
    s.Drop();
    return ok;
  }

  // The SQLCODE of compiling and running a data change (0, 100 or an error).
  int32_t Change(const std::string& sql) {
    DsCompiledStatement st;
    if (!DsCompileStatementText(sql, st)) return Outcome();
    if (st.Load() != nullptr) {
      DsExecLoadTable(*st.Load());
    } else if (st.Dml() != nullptr) {
      DsExecuteDml(*st.Dml());
    }
    return Outcome();
  }

  static std::string Text(const DsSlot& slot) {
    if (slot.null) return "-";
    return slot.value.NewText();
  }

  // Every row of a query, read forward; also checks that reading it backward gives the same
  // rows reversed. A failed compile gives {"error <code>"}.
  std::vector<std::string> Rows(const std::string& sql, const DsCompileOptions& options = {}) {
    DsCompiledStatement st;
    if (!DsCompileStatementText(sql, st, options)) {
      return {"error " + std::to_string(Outcome())};
    }
    last_plan_ = st.PlanText();
    std::vector<std::string> forward = Read(st, CursorDirection::kForward);
    std::vector<std::string> backward = Read(st, CursorDirection::kBackward);
    std::vector<std::string> reversed(backward.rbegin(), backward.rend());
    EXPECT_EQ(forward, reversed) << sql << " read backward";
    return forward;
  }

  std::vector<std::string> Read(DsCompiledStatement& st, CursorDirection d) {
    std::vector<std::string> rows;
    st.ResetRun();
    DsRun& run = st.Run();
    DsRootOp* root = st.Root();
    DsDfoState s = root->Open(run, d);
    while (s != DsDfoState::kFailed && (s = root->Fetch(run, d)) == DsDfoState::kOnRow) {
      std::string row;
      const DsExprListProgram* list = st.SelectList();
      for (uint32_t i = 0; i < list->count; ++i) {
        if (i > 0) row += ",";
        row += Text(*list->items[i]->result);
      }
      rows.push_back(row);
    }
    root->Close(run);
    const int32_t code = Outcome();
    if (code < 0) rows.push_back("error " + std::to_string(code));
    return rows;
  }

  std::string Plan(const std::string& sql) {
    DsCompiledStatement st;
    if (!DsCompileStatementText(sql, st)) return "error " + std::to_string(Outcome());
    return st.PlanText();
  }

  std::string last_plan_;
};

}  // namespace zm
