/*
 * Checks the calls that prepare, execute, drop and inspect SQL statements, along with the
 * whole-table delete, truncate and count operations, against a live test database. Each test
 * drives a statement record through its states and reads the outcome from two places: the returned
 * value and the SQLCODE in the shared status area. Because the first error stays there until it is
 * cleared, tests call ClearError before provoking the next one. The database's count of prepared
 * statements is also shared state: a schema change runs only while its own statement is the sole
 * one prepared, so records left undropped affect later steps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/zmprov/engine/txn/txn_fixture.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/rows/row_directory.h"
#include "zmprov/engine/rows/row_state.h"
#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm {
namespace {

// A started database with table t (id primary key, name, note) and statements prepared on it
// through the statement services.
class StatementServicesTest : public TxnFixture {
 protected:
  // Prepares; the SQLCODE afterwards (0 on success), the status cleared.
  int32_t Prepare(SqlStatement& s, const char* text) {
    // The code is read before ClearError wipes it, and the returned bool must agree with it: true
    // exactly when the code is 0.
    const bool ok = PrepareStatement(&s, &sqlca_, text);
    const int32_t code = Code();
    EXPECT_EQ(ok, code == 0) << text;
    ClearError();
    return code;
  }
  // Prepares, executes and drops; the SQLCODE of whichever failed first.
  int32_t Run(const char* text) {
    SqlStatement s;
    int32_t code = Prepare(s, text);
    // A failed prepare adds nothing to the prepared count, so there is nothing to drop on this
    // path.
    if (code != 0) return code;
    const bool ran = ExecuteStatementKind(&s);
    code = Code();
    ClearError();
    // Dropping before returning keeps the prepared count down; a statement left behind here would
    // make the next schema statement fail with kSchemaBracketBusy.
    DropStatementChecked(&s);
    // A statement voided by IF EXISTS or IF NOT EXISTS returns false with code 0, so that pairing
    // is accepted for kNoOperation alone. The kind is still read after the drop.
    EXPECT_TRUE(ran || code != 0 || s.kind == SqlStatementKind::kNoOperation) << text;
    return code;
  }
  uint16_t TableId(const char* name) { return db_->LookupTableId(name); }
  // Inserts and commits ids first to first + count - 1, so AddRows(10, 2) adds 10 and 11. A failed
  // ASSERT in here returns from this helper only; the calling test goes on.
  void AddRows(int32_t first, int32_t count, uint16_t table = 0) {
    for (int32_t id = first; id < first + count; ++id) {
      ASSERT_EQ(Insert(id, "x", table), kOk);
    }
    ASSERT_EQ(Commit(), kOk);
  }
  // How many row versions of the table have that change field.
  size_t RowsWithChange(uint16_t table, uint16_t change) {
    // Walks the table's row directory and compares the change field held in each entry's state
    // word, so it sees deleted versions that an ordinary read would not return.
    size_t n = 0;
    RowDirectory directory = db_->Table(table)->Directory();
    ForEachDirectoryEntry(directory, false, [&](const RowEntry& entry) {
      if (ChangeField(StateOfWord(entry.word)) == change) ++n;
      return true;
    });
    return n;
  }
  // Runs a whole-table operation under the engine lock the way the object interface does: the
  // outer entry chooses no connection here, so the test's connection is made current inside.
  template <typename F>
  auto Locked(F f) {
    // These three values must be saved before the guard is built, because entering the engine lock
    // replaces the current connection. They are put back while the lock is held, and the lock is
    // released only after f has produced its result.
    DatabaseObject* database = engine_context.database;
    DatabaseFailureState* failure = engine_context.database_failure;
    const uint8_t number = engine_context.connection_number;
    EngineLockGuard lock(sqlca_);
    SelectDatabase(database, failure);
    engine_context.connection_number = number;
    return f();
  }
};

TEST_F(StatementServicesTest, SchemaStatementRunsAndDropsWithItsCount) {
  SqlStatement s;
  ASSERT_EQ(Prepare(s, "create table a (id integer primary key, v integer)"), 0);
  EXPECT_EQ(s.kind, SqlStatementKind::kCreateTable);
  EXPECT_EQ(s.state, SqlStatementState::kPrepared);
  EXPECT_EQ(db_->prepared_statements, 1);
  ASSERT_TRUE(ExecuteStatementKind(&s)) << Code();
  EXPECT_NE(TableId("a"), kNoTableId);
  // Executing does not use the statement up: it stays prepared and counted until it is dropped,
  // even when a later execution fails.
  EXPECT_EQ(s.state, SqlStatementState::kPrepared);
  // Run again, the statement is compiled again and fails in its own checks.
  EXPECT_FALSE(ExecuteStatementKind(&s));
  // Table a exists by the second run, and that clash is reported with the same code as a repeated
  // column name.
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kDuplicateColumnName));
  ClearError();
  EXPECT_EQ(db_->prepared_statements, 1);
  EXPECT_TRUE(DropStatementChecked(&s));
  EXPECT_EQ(s.state, SqlStatementState::kDropped);
  EXPECT_EQ(db_->prepared_statements, 0);
  EXPECT_FALSE(DropStatementChecked(&s));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kStatementDropped));
  ClearError();
  // A dropped record may be prepared again.
  ASSERT_EQ(Prepare(s, "drop table a"), 0);
  EXPECT_TRUE(ExecuteStatementKind(&s));
  EXPECT_EQ(TableId("a"), kNoTableId);
}

TEST_F(StatementServicesTest, StateAndArgumentErrors) {
  SqlStatement s;
  struct Case {
    std::function<bool()> call;
    SqlCode code;
  };
  // The cases run in order on one record that is never successfully prepared. The prepare with
  // null text must therefore leave s unprepared, or the later cases would not get
  // kStatementInvalid.
  const std::vector<Case> cases = {
      {[&] { return PrepareStatement(nullptr, &sqlca_, "commit"); }, SqlCode::kBadArgument},
      {[&] { return PrepareStatement(&s, &sqlca_, nullptr); }, SqlCode::kBadArgument},
      {[&] { return ExecuteStatementKind(nullptr); }, SqlCode::kStatementInvalid},
      {[&] { return ExecuteStatementKind(&s); }, SqlCode::kStatementInvalid},  // not prepared
      {[&] { return DropStatementChecked(nullptr); }, SqlCode::kStatementInvalid},
      {[&] { return CloseStatementCursor(&s); }, SqlCode::kStatementInvalid},
      {[&] { return CursorMoveNext(&s); }, SqlCode::kStatementInvalid},
      {[&] { return CheckStatementPrepared(&s); }, SqlCode::kStatementInvalid},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_FALSE(cases[i].call()) << i;
    EXPECT_EQ(Code(), static_cast<int32_t>(cases[i].code)) << i;
    ClearError();
  }
  ClearError();
  // A prepared statement that is not a query opens no cursor and raises nothing.
  ASSERT_EQ(Prepare(s, "commit"), 0);
  EXPECT_EQ(OpenStatementCursor(&s), nullptr);
  EXPECT_EQ(Code(), 0);
  EXPECT_EQ(StatementResultColumnCount(&s), 0u);
  EXPECT_EQ(StatementResultColumnAt(&s, 1), nullptr);
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kBadArgument));
  ClearError();
  EXPECT_EQ(StatementParamAt(&s, 0), nullptr);
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kParameterNotFound));
  ClearError();
  // Zero is the not-found answer for a parameter name, and the error code is set as well.
  EXPECT_EQ(StatementParamIndexByName(&s, ":x"), 0);
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kParameterNameNotFound));
  ClearError();
  EXPECT_EQ(s.DescribeColumnKind(1), DsColumnNameKind::kNoDescriptor);
  EXPECT_EQ(StatementScanTableId(&s), kNoTableId);
}

TEST_F(StatementServicesTest, FailedPrepareLeavesNoCountAndKeepsThePosition) {
  SqlStatement s;
  EXPECT_FALSE(PrepareStatement(&s, &sqlca_, "create table q (id integer primary key, id int)"));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kDuplicateColumnName));
  // The second "id" stands at byte 40; the SQLCA's count word holds the position plus one.
  EXPECT_EQ(s.error_position, 40u);
  EXPECT_EQ(sqlca_.SqlCount(), 41);
  ClearError();
  // A failed prepare leaves the record dropped, so it can be passed to prepare again, as the next
  // step does.
  EXPECT_EQ(s.state, SqlStatementState::kDropped);
  EXPECT_EQ(db_->prepared_statements, 0);
  EXPECT_EQ(Prepare(s, "create tabel q (id int)"), static_cast<int32_t>(SqlCode::kSyntaxError));
  EXPECT_EQ(db_->prepared_statements, 0);
  EXPECT_FALSE(ExecuteStatementKind(&s));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kStatementInvalid));
}

TEST_F(StatementServicesTest, SchemaBracketWantsTheOnlyPreparedStatement) {
  SqlStatement create;
  SqlStatement other;
  ASSERT_EQ(Prepare(create, "create table b (id integer primary key)"), 0);
  // This statement changes no schema itself, but it counts as prepared, and that alone is enough
  // to hold up the create.
  ASSERT_EQ(Prepare(other, "checkpoint"), 0);
  EXPECT_EQ(db_->prepared_statements, 2);
  EXPECT_FALSE(ExecuteStatementKind(&create));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSchemaBracketBusy));
  ClearError();
  EXPECT_EQ(TableId("b"), kNoTableId);
  // Statements that change no schema run beside others.
  EXPECT_TRUE(ExecuteStatementKind(&other)) << Code();
  ASSERT_TRUE(DropStatement(&other));
  // Once the other statement is gone, the refused create runs without being prepared again.
  EXPECT_TRUE(ExecuteStatementKind(&create)) << Code();
  EXPECT_NE(TableId("b"), kNoTableId);
  EXPECT_EQ(db_->prepared_statements, 1);
}

TEST_F(StatementServicesTest, KindsDispatch) {
  struct Case {
    const char* text;
    SqlStatementKind kind;
    int32_t code;  // after executing
  };
  const std::vector<Case> cases = {
      {"commit", SqlStatementKind::kCommit, 0},
      {"rollback", SqlStatementKind::kRollback, 0},
      {"checkpoint", SqlStatementKind::kCheckpoint, 0},
      {"stop synchronization delete", SqlStatementKind::kStopSyncDelete, 0},
      {"start synchronization delete", SqlStatementKind::kStartSyncDelete, 0},
      {"truncate table t", SqlStatementKind::kTruncate, 0},
      // Voided by IF NOT EXISTS: answers false with no error.
      {"create table if not exists t (id integer primary key)", SqlStatementKind::kNoOperation, 0},
      {"drop table if exists nosuch", SqlStatementKind::kNoOperation, 0},
      {"create index ix on t (name)", SqlStatementKind::kCreateIndex, 0},
      {"alter table t add extra integer", SqlStatementKind::kAddColumn, 0},
      {"truncate table nosuch", SqlStatementKind::kTruncate,
       static_cast<int32_t>(SqlCode::kTableNotFound)},
  };
  for (const Case& c : cases) {
    // The record lives for one iteration and nothing here drops it explicitly, yet the count must
    // be 0 after the loop. Its end of scope has to give the count back, and the schema cases
    // depend on that.
    SqlStatement s;
    const int32_t prepared = Prepare(s, c.text);
    // An error may surface at prepare or at execution, and either satisfies the case. A case
    // expecting 0 still fails here if its prepare does not succeed.
    if (prepared != 0) {
      EXPECT_EQ(prepared, c.code) << c.text;
      continue;
    }
    EXPECT_EQ(s.kind, c.kind) << c.text;
    const bool ran = ExecuteStatementKind(&s);
    EXPECT_EQ(Code(), c.code) << c.text;
    EXPECT_EQ(ran, c.code == 0 && c.kind != SqlStatementKind::kNoOperation) << c.text;
    ClearError();
  }
  EXPECT_EQ(db_->prepared_statements, 0);
  EXPECT_EQ(T().columns.back().name, "extra");
}

TEST_F(StatementServicesTest, TruncateMarksDeletesNotToUploadAndDeleteAllAsOrdinary) {
  AddRows(1, 3);
  ASSERT_EQ(Run("truncate table t"), 0);
  // The three deleted rows remain in the directory as versions marked not to upload, and none is
  // left as current.
  EXPECT_EQ(RowsWithChange(0, kChangeDeletedNoUpload), 3u);
  EXPECT_EQ(RowsWithChange(0, kChangeCurrent), 0u);
  EXPECT_FALSE(Read(1).has_value());
  ASSERT_EQ(Commit(), kOk);

  AddRows(10, 2);
  EXPECT_TRUE(Locked([&] { return DeleteAllRowsLocked(sqlca_, 0); })) << Code();
  EXPECT_EQ(RowsWithChange(0, kChangeReplaced), 2u);
  EXPECT_EQ(RowsWithChange(0, kChangeCurrent), 0u);
  ASSERT_EQ(Commit(), kOk);
  AddRows(20, 2);
  EXPECT_EQ(Read(20), std::optional<std::string>("x"));

  // Under STOP SYNCHRONIZATION DELETE a delete of all rows is not uploaded either, and the
  // truncate leaves the connection's setting as it found it.
  ASSERT_EQ(Run("stop synchronization delete"), 0);
  // Earlier steps may have left marked versions in the directory, so the checks below compare
  // against these starting counts. Deleting rows 20 and 21 must add exactly 2 to the first and
  // nothing to the second.
  const size_t kept = RowsWithChange(0, kChangeDeletedNoUpload);
  const size_t replaced = RowsWithChange(0, kChangeReplaced);
  EXPECT_TRUE(Locked([&] { return DeleteAllRowsLocked(sqlca_, 0); })) << Code();
  EXPECT_EQ(RowsWithChange(0, kChangeDeletedNoUpload), kept + 2);
  EXPECT_EQ(RowsWithChange(0, kChangeReplaced), replaced);
  // Undoing the delete brings rows 20 and 21 back, so the truncate below has rows to work on.
  Rollback();
  ASSERT_EQ(Run("start synchronization delete"), 0);
  EXPECT_TRUE(Locked([&] { return TruncateTableLocked(sqlca_, 0); })) << Code();
  // If this bit stayed set on connection 0, its later ordinary deletes would be kept out of the
  // upload too.
  EXPECT_EQ(db_->connections[0].commit_mode & kCommitStopSyncDelete, 0);
}

TEST_F(StatementServicesTest, TruncateStopsAtAnotherConnectionsChange) {
  AddRows(1, 2);
  Connect(1);
  // The update is left uncommitted, so connection 1 still holds row 1 when connection 0 tries to
  // truncate.
  ASSERT_EQ(Update(1, "other"), kOk);
  Connect(0);
  EXPECT_FALSE(Locked([&] { return TruncateTableLocked(sqlca_, 0); }));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kRowLocked));
  EXPECT_EQ(Param(2), "t");
  ClearError();
  // Nothing was deleted.
  EXPECT_EQ(Read(2), std::optional<std::string>("x"));
  EXPECT_EQ(LogCount(), 0u);
}

TEST_F(StatementServicesTest, ReferencedTableIsEmptiedRowByRowWithChecks) {
  ASSERT_EQ(Run("create table p (id integer primary key, name varchar(40))"), 0);
  ASSERT_EQ(Run("create table c (id integer primary key, pid integer, "
                "foreign key (pid) references p (id))"),
            0);
  const uint16_t parent = TableId("p");
  const uint16_t child = TableId("c");
  AddRows(1, 2, parent);
  // The text "2" goes into the integer column pid, so child row 7 references parent row 2. Parent
  // row 1 has no referencing row and could be deleted by itself, which is why its survival below
  // shows the undo.
  ASSERT_EQ(Insert(7, "2", child), kOk);
  ASSERT_EQ(Commit(), kOk);
  EXPECT_FALSE(Locked([&] { return DeleteAllRowsLocked(sqlca_, parent); }));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kReferencingRowsExist));
  ClearError();
  // The failed statement is undone whole.
  EXPECT_EQ(Read(1, parent), std::optional<std::string>("x"));
  EXPECT_EQ(RowsWithChange(parent, kChangeCurrent), 2u);
  // Without referencing rows the referenced table empties.
  ASSERT_EQ(Run("truncate table c"), 0);
  EXPECT_TRUE(Locked([&] { return DeleteAllRowsLocked(sqlca_, parent); })) << Code();
  EXPECT_FALSE(Read(2, parent).has_value());
}

TEST_F(StatementServicesTest, CountRowsStopsAtTheLimit) {
  AddRows(1, 12);
  // The last argument caps the count: 12 rows with a limit of 5 give 5, while a limit of 0 means
  // no cap and gives 12.
  EXPECT_EQ(Locked([&] { return CountRowsLocked(sqlca_, 0, 5); }), 5u);
  EXPECT_EQ(Locked([&] { return CountRowsLocked(sqlca_, 0, 0); }), 12u);
  // Another connection's uncommitted inserts are not counted; the own ones are.
  Connect(1);
  ASSERT_EQ(Insert(100, "y"), kOk);
  EXPECT_EQ(CountTableRows(0, 0), 13u);
  Connect(0);
  EXPECT_EQ(CountTableRows(0, 0), 12u);
  // Without a connection there is nothing to count.
  engine_context.connection_number = kNoConnectionNumber;
  EXPECT_EQ(Locked([&] { return CountRowsLocked(sqlca_, 0, 0); }), 0u);
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kNotConnected));
  ClearError();
}

TEST_F(StatementServicesTest, TableDefRefFindsTablesIndexesAndColumns) {
  TableDefRef t(uint16_t{0});
  ASSERT_TRUE(t);
  EXPECT_EQ(t.Id(), 0);
  // Table ids start at 0, but column and index numbers start at 1, which leaves 0 free to mean not
  // found. Names match regardless of case.
  EXPECT_EQ(t.ColumnByName("NAME"), 2);
  EXPECT_EQ(t.ColumnByName("nosuch"), 0);
  EXPECT_EQ(t.IndexNumberByName("By_Name"), 2);
  EXPECT_EQ(t.SingleColumnIndexOf(1), 1);
  EXPECT_EQ(t.SingleColumnIndexOf(2), 2);
  EXPECT_EQ(t.SingleColumnIndexOf(3), 0);
  TableDefRef none(TableDefRef::kNone);
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Id(), TableDefRef::kNone);
  EXPECT_EQ(none.ColumnByName("id"), 0);
  EXPECT_EQ(t.Assign(uint16_t{4711}), nullptr);
}

TEST_F(StatementServicesTest, StatementErrorsKeepTheFirstAndUnwindWithThePosition) {
  SqlStatement s;
  EXPECT_FALSE(SetStatementErrorName(s, SqlCode::kColumnNotFound, 12, "zz"));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kColumnNotFound));
  EXPECT_EQ(Param(1), "zz");
  // The position 12 is stored plus one, giving 13.
  EXPECT_EQ(sqlca_.SqlCount(), 13);
  // A later error keeps the first code but moves the position.
  try {
    RaiseStatementErrorTwoNames(s, SqlCode::kTableNotFound, 20, "a", "b");
    // Reached only if the call returned normally; without it a missing throw would go unnoticed.
    ADD_FAILURE() << "did not unwind";
  } catch (const StatementUnwind& unwind) {
    EXPECT_EQ(unwind.sqlcode, static_cast<int32_t>(SqlCode::kColumnNotFound));
    EXPECT_EQ(unwind.position, 20u);
  }
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kColumnNotFound));
  EXPECT_EQ(s.error_position, 20u);
  // Without this clear, kColumnNotFound would stay in place and hide the kTableNotFound raised
  // next.
  ClearError();
  try {
    RaiseStatementErrorNameNumber(s, SqlCode::kTableNotFound, 3, "n", 42);
    ADD_FAILURE() << "did not unwind";
  } catch (const StatementUnwind& unwind) {
    EXPECT_EQ(unwind.sqlcode, static_cast<int32_t>(SqlCode::kTableNotFound));
  }
  EXPECT_EQ(Param(1), "n");
  EXPECT_EQ(Param(2), "42");
  ClearError();
}

}  // namespace
}  // namespace zm
