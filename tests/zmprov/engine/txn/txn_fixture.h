#pragma once

#include <optional>
#include <string>

#include "tests/zmprov/engine/database/database_fixture.h"
#include "zmprov/engine/cursor/result_cursor.h"
#include "zmprov/engine/cursor/table_cursor.h"
#include "zmprov/engine/txn/transaction.h"

namespace zm {

// A started database with the sample table "t" (id primary key, name indexed), worked on through
// table cursors by one connection at a time.
class TxnFixture : public DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    InstallTransactionHooks();
    ASSERT_TRUE(StartDatabase(true)) << Code();
    ASSERT_TRUE(db_->CreateTable(SampleTable())) << Code();
    ClearError();
  }

  TableDefinition& T(uint16_t table = 0) { return *db_->Table(table); }

  // Fills a buffer of table t: id, name (null when none).
  static void Fill(RowBuffer& row, int32_t id, const char* name) {
    row.Clear();
    row.SetAllNull(true);
    row.SetNullBit(0, false);
    row.Column(0).SetInt(id);
    if (name != nullptr) {
      row.SetNullBit(1, false);
      row.Column(1).SetText(name);
    }
  }
  // One statement: insert, then statement end. The SQLCODE it ended with.
  int32_t Insert(int32_t id, const char* name, uint16_t table = 0) {
    RowBuffer row(T(table).layout);
    Fill(row, id, name);
    TableCursor cursor;
    if (cursor.Open(nullptr, table, 0, CursorDirection::kForward, &row)) cursor.InsertRow();
    return EndStatement();
  }
  // Positions a cursor on the row with that primary key; false when it sees none.
  bool Find(TableCursor& cursor, RowBuffer& row, int32_t id, uint16_t table = 0) {
    row.SetAllNull(true);
    row.SetNullBit(0, false);
    row.Column(0).SetInt(id);
    return cursor.Open(nullptr, table, 0, CursorDirection::kForward, &row) &&
           cursor.LookupKey(CursorDirection::kForward, 1) && row.Column(0).GetInt() == id;
  }
  int32_t Update(int32_t id, const char* name, uint16_t table = 0) {
    RowBuffer row(T(table).layout);
    TableCursor cursor;
    if (Find(cursor, row, id, table)) {
      Fill(row, id, name);
      cursor.UpdateRow();
    } else if (!ErrorPending()) {
      SetError(SqlCode::kRowNotFound);
    }
    return EndStatement();
  }
  int32_t Delete(int32_t id, uint16_t table = 0) {
    RowBuffer row(T(table).layout);
    TableCursor cursor;
    if (Find(cursor, row, id, table)) {
      cursor.DeleteRow();
    } else if (!ErrorPending()) {
      SetError(SqlCode::kRowNotFound);
    }
    return EndStatement();
  }
  // The name the current connection sees for the key; "-" for a NULL name, nothing for no row.
  std::optional<std::string> Read(int32_t id, uint16_t table = 0) {
    RowBuffer row(T(table).layout);
    TableCursor cursor;
    if (!Find(cursor, row, id, table)) return std::nullopt;
    if (row.IsColumnNull(1)) return std::string("-");
    char text[64] = {};
    row.Column(1).GetText(text, sizeof(text), true);
    return std::string(text);
  }
  int32_t EndStatement() {
    EndStatementChanges(*db_);
    return Outcome();
  }
  int32_t Commit() {
    CommitCurrentTransaction(*db_);
    return Outcome();
  }
  void Rollback() {
    RollbackCurrentTransaction(*db_);
    Outcome();
  }
  // The SQLCODE, with its parameters kept in last_params_; the status is cleared.
  // Threads of a test work on their own SQLCA: the one the engine lock chose.
  int32_t Outcome() {
    SQLCA& sqlca = *engine_context.sqlca;
    const int32_t code = sqlca.sqlcode;
    last_params_.clear();
    for (size_t n = 1; n <= SqlcaParamCount(sqlca); ++n) {
      std::array<char, 80> buffer{};
      GetSqlcaParam(sqlca, n, buffer);
      last_params_.emplace_back(buffer.data());
    }
    DiscardPendingError();
    ResetSqlcaStatus(sqlca);
    return code;
  }
  uint32_t LogCount() {
    return ConnectionChangeLog(*db_, db_->connections[engine_context.connection_number]).Count();
  }

  static constexpr int32_t kOk = 0;
  std::vector<std::string> last_params_;
};

}  // namespace zm
