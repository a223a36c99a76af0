// Prepared statements and result sets through the public header: the objects, their lifetime
// and the value exchange over a statement compiler of in-memory rows, and statements that the
// SQL layer runs on a real database.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorvane/zmprov.h"
#include "tests/zmprov/api/exports/connection_fixture.h"
#include "tests/zmprov/api/exports/memory_statement.h"
#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/table/result_set_interface.h"
#include "zmprov/api/runtime/statements/runtime_statements.h"

namespace zm_test {
namespace {

class StatementExportsTest : public ConnectionExportsTest {
 protected:
  void SetUp() override {
    ConnectionExportsTest::SetUp();
    CreateDatabase();
    connection_ = Open();
    ASSERT_NE(connection_, nullptr) << code_;
  }
  void TearDown() override {
    if (connection_ != nullptr) Close(connection_);
    MemoryTable::Uninstall();
    ConnectionExportsTest::TearDown();
  }

  int32_t Code(ZMConnection* connection = nullptr) {
    return ZMNativeConnGetErrorCode(connection != nullptr ? connection : connection_);
  }

  ZMPrepStmt* Prepare(const std::string& sql, ZMConnection* connection = nullptr) {
    ZMPrepStmt* statement = nullptr;
    const std::u16string text = Wide(sql);
    ZMConnection* on = connection != nullptr ? connection : connection_;
    EXPECT_EQ(ZMNativePrepStmtPrepare(on, text.c_str(), &statement), 1) << sql << ": " << Code(on);
    return statement;
  }

  ZMResultSet* Query(ZMPrepStmt* statement) {
    ZMResultSet* rows = nullptr;
    EXPECT_EQ(ZMNativePrepStmtExecuteQuery(statement, &rows), 1) << Code();
    return rows;
  }

  // Inserts rows of the in-memory table through a prepared INSERT.
  void InsertRows(const std::vector<int32_t>& keys) {
    ZMPrepStmt* insert = Prepare("INSERT");
    ASSERT_NE(insert, nullptr);
    for (int32_t key : keys) {
      const std::u16string text = u"v" + Wide(std::to_string(key));
      ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(insert, 0, key), 1) << Code();
      ASSERT_EQ(ZMNativePrepStmtSetParameterString(insert, 1, text.c_str()), 1) << Code();
      ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
    }
    ZMNativePrepStmtClose(insert);
  }

  int32_t Int0(ZMResultSet* rows) {
    int32_t value = -1;
    EXPECT_EQ(ZMNativeResultSetGetInt32(rows, 0, &value), 1) << Code();
    return value;
  }

  ZMConnection* connection_ = nullptr;
};

TEST_F(StatementExportsTest, ValuesBoundThroughParametersReadBackByType) {
  MemoryTable::Install();
  ZMPrepStmt* insert = Prepare("INSERT");
  ASSERT_NE(insert, nullptr);
  const uint8_t guid[ZM_GUID_BYTES] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                       0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(ZMNativePrepStmtSetParameterBool(insert, 0, 2), 1);
  EXPECT_EQ(ZMNativePrepStmtSetParameterString(insert, 1, u"caf\u00e9 \U0001F600"), 1) << Code();
  EXPECT_EQ(ZMNativePrepStmtSetParameterGuid(insert, 2, guid), 1) << Code();
  EXPECT_EQ(ZMNativePrepStmtSetParameterNull(insert, 3), 1) << Code();
  ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
  int32_t affected = 0;
  EXPECT_EQ(ZMNativePrepStmtGetRowsAffectedCount(insert, &affected), 1);
  EXPECT_EQ(affected, 1);
  ZMNativePrepStmtClose(insert);

  // The stored form of the UUID is in string order: its first three fields come reversed.
  ASSERT_EQ(MemoryTable::Rows().size(), 1u);
  ASSERT_TRUE(MemoryTable::Rows()[0].g.has_value());
  EXPECT_EQ(static_cast<uint8_t>((*MemoryTable::Rows()[0].g)[0]), 0x00);
  EXPECT_EQ(static_cast<uint8_t>((*MemoryTable::Rows()[0].g)[3]), 0x33);

  ZMPrepStmt* select = Prepare("SELECT");
  ZMResultSet* rows = Query(select);
  ASSERT_NE(rows, nullptr);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(Int0(rows), 2);  // a bool of 2 is bound as 2
  int64_t wide = 0;
  EXPECT_EQ(ZMNativeResultSetGetInt64(rows, 0, &wide), 1);
  EXPECT_EQ(wide, 2);
  char16_t text[16] = {};
  EXPECT_EQ(ZMNativeResultSetGetString(rows, 1, text, 16), 1) << Code();
  EXPECT_EQ(std::u16string(text), u"caf\u00e9 \U0001F600");
  // Cut to the room, terminated.
  EXPECT_EQ(ZMNativeResultSetGetString(rows, 1, text, 4), 1) << Code();
  EXPECT_EQ(std::u16string(text), u"caf");
  uint8_t read_guid[ZM_GUID_BYTES] = {};
  EXPECT_EQ(ZMNativeResultSetGetGuid(rows, 2, read_guid), 1) << Code();
  EXPECT_EQ(std::memcmp(read_guid, guid, ZM_GUID_BYTES), 0);
  uint64_t length = 0;
  EXPECT_EQ(ZMNativeResultSetGetBinaryLength(rows, 2, &length), 1);
  EXPECT_EQ(length, 16u);
  // NULL: an empty string, 0 for a number, and IsNull says so.
  uint8_t is_null = 0;
  EXPECT_EQ(ZMNativeResultSetIsNull(rows, 3, &is_null), 1);
  EXPECT_EQ(is_null, 1);
  text[0] = u'x';
  EXPECT_EQ(ZMNativeResultSetGetString(rows, 3, text, 16), 1);
  EXPECT_EQ(text[0], u'\0');
  EXPECT_EQ(ZMNativeResultSetGetStringLength(rows, 3, &length), 1);
  EXPECT_EQ(length, 0u);
  // Past the last row: 0 with the warning, and no row.
  EXPECT_EQ(ZMNativeResultSetNext(rows, &found), 0);
  EXPECT_EQ(Code(), ZM_SQLE_ROW_NOT_FOUND);
  EXPECT_EQ(found, 0);
  int32_t value = 7;
  EXPECT_EQ(ZMNativeResultSetGetInt32(rows, 0, &value), 0);
  EXPECT_EQ(Code(), ZM_SQLE_NO_CURRENT_ROW);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(select);
}

TEST_F(StatementExportsTest, NavigationReachesEveryEndAndPositionQueriesKeepThePlace) {
  MemoryTable::Install();
  InsertRows({10, 20, 30});
  ZMPrepStmt* select = Prepare("SELECT");
  ZMResultSet* rows = Query(select);
  ASSERT_NE(rows, nullptr);
  uint8_t answer = 9;
  // A fresh result set has rows and still stands before the first.
  EXPECT_EQ(ZMNativeResultSetHasRows(rows, &answer), 1);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(ZMNativeResultSetIsBeforeFirst(rows, &answer), 1);
  EXPECT_EQ(answer, 1);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  EXPECT_EQ(Int0(rows), 10);
  int32_t count = 0;
  EXPECT_EQ(ZMNativeResultSetGetRowCount(rows, 2, &count), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ZMNativeResultSetGetRowCount(rows, 0, &count), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Int0(rows), 10);
  EXPECT_EQ(ZMNativeResultSetAfterLast(rows), 1);
  EXPECT_EQ(ZMNativeResultSetIsAfterLast(rows, &answer), 1);
  EXPECT_EQ(answer, 1);
  ASSERT_EQ(ZMNativeResultSetPrevious(rows, &found), 1);
  EXPECT_EQ(Int0(rows), 30);
  ASSERT_EQ(ZMNativeResultSetPrevious(rows, &found), 1);
  EXPECT_EQ(Int0(rows), 20);
  ASSERT_EQ(ZMNativeResultSetRelative(rows, 0, &found), 1);
  EXPECT_EQ(Int0(rows), 20);
  ASSERT_EQ(ZMNativeResultSetFirst(rows, &found), 1);
  EXPECT_EQ(Int0(rows), 10);
  ASSERT_EQ(ZMNativeResultSetLast(rows, &found), 1);
  EXPECT_EQ(Int0(rows), 30);
  EXPECT_EQ(ZMNativeResultSetRelative(rows, 5, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(Code(), ZM_SQLE_ROW_NOT_FOUND);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(select);

  // An empty set stands before its first and after its last row at once.
  ZMPrepStmt* empty = Prepare("SELECT EMPTY");
  rows = Query(empty);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(ZMNativeResultSetHasRows(rows, &answer), 1) << Code();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(ZMNativeResultSetIsBeforeFirst(rows, &answer), 1);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(ZMNativeResultSetIsAfterLast(rows, &answer), 1);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(ZMNativeResultSetGetRowCount(rows, 0, &count), 1);
  EXPECT_EQ(count, 0);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(empty);

  // A move that fails is reported as such, not taken for an empty set: the move back to where
  // the cursor stood does not clear it.
  ZMPrepStmt* failing = Prepare("SELECT FAILING");
  rows = Query(failing);
  ASSERT_NE(rows, nullptr);
  for (auto probe : {ZMNativeResultSetHasRows, ZMNativeResultSetIsAfterLast}) {
    EXPECT_EQ(probe(rows, &answer), 0);
    EXPECT_EQ(Code(), ZM_SQLE_CONVERSION_ERROR);
  }
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(failing);
}

TEST_F(StatementExportsTest, OneResultSetAtATimeAndItOutlivesItsStatement) {
  MemoryTable::Install();
  InsertRows({1, 2});
  ZMPrepStmt* select = Prepare("SELECT");
  ZMResultSet* first = Query(select);
  ASSERT_NE(first, nullptr);
  ZMResultSet* second = reinterpret_cast<ZMResultSet*>(1);
  EXPECT_EQ(ZMNativePrepStmtExecuteQuery(select, &second), 0);
  EXPECT_EQ(Code(), ZM_SQLE_CURSOR_ALREADY_OPEN);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(ZMNativePrepStmtExecuteStatement(select), 0);
  EXPECT_EQ(Code(), ZM_SQLE_STATEMENT_NOT_EXECUTABLE);
  ZMNativeResultSetClose(first);
  second = Query(select);
  ASSERT_NE(second, nullptr);

  // The statement goes first; its result set reads on and drops the statement when it closes.
  ZMNativePrepStmtClose(select);
  EXPECT_EQ(MemoryTable::LiveStatements(), 1);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(second, &found), 1);
  EXPECT_EQ(Int0(second), 1);
  ZMNativeResultSetClose(second);
  EXPECT_EQ(MemoryTable::LiveStatements(), 0);

  // A statement that is not a query makes no result set.
  ZMPrepStmt* insert = Prepare("INSERT");
  ZMResultSet* none = reinterpret_cast<ZMResultSet*>(1);
  EXPECT_EQ(ZMNativePrepStmtExecuteQuery(insert, &none), 0);
  EXPECT_EQ(Code(), ZM_SQLE_STATEMENT_NOT_EXECUTABLE);
  EXPECT_EQ(none, nullptr);
  uint8_t has = 9;
  EXPECT_EQ(ZMNativePrepStmtHasResultSet(insert, &has), 1);
  EXPECT_EQ(has, 0);
  ZMResultSetSchema* schema = nullptr;
  EXPECT_EQ(ZMNativePrepStmtGetSchema(insert, &schema), 1);
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(schema->GetColumnCount(), 0);

  // Closing the connection closes what is still open on it.
  ZMPrepStmt* again = Prepare("SELECT");
  ASSERT_NE(Query(again), nullptr);
  EXPECT_EQ(MemoryTable::LiveStatements(), 2);
  Close(connection_);
  connection_ = nullptr;
  EXPECT_EQ(MemoryTable::LiveStatements(), 0);
}

TEST_F(StatementExportsTest, BadOrdinalsAndLengthsFailAndLeaveTheObjectsUsable) {
  MemoryTable::Install();
  ZMPrepStmt* insert = Prepare("INSERT");
  ASSERT_NE(insert, nullptr);
  struct Case {
    int32_t index;
    int32_t code;
  };
  for (const Case& c : {Case{-1, ZM_SQLE_PARAMETER_NOT_FOUND}, Case{4, ZM_SQLE_PARAMETER_NOT_FOUND},
                        Case{70000, ZM_SQLE_PARAMETER_NOT_FOUND}}) {
    EXPECT_EQ(ZMNativePrepStmtSetParameterInt32(insert, c.index, 1), 0) << c.index;
    EXPECT_EQ(Code(), c.code) << c.index;
  }
  const std::vector<uint8_t> big(70000, 7);
  EXPECT_EQ(ZMNativePrepStmtSetParameterBytes(insert, 2, big.data(), 70000), 0);
  EXPECT_EQ(Code(), ZM_SQLE_BAD_ARGUMENT);
  EXPECT_EQ(ZMNativePrepStmtSetParameterBytes(insert, 2, big.data(), -1), 0);
  EXPECT_EQ(Code(), ZM_SQLE_BAD_ARGUMENT);
  EXPECT_EQ(ZMNativePrepStmtSetParameterInt32(insert, 0, 5), 1);
  EXPECT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
  ZMNativePrepStmtClose(insert);

  ZMPrepStmt* bad = reinterpret_cast<ZMPrepStmt*>(1);
  EXPECT_EQ(ZMNativePrepStmtPrepare(connection_, u"BAD", &bad), 0);
  EXPECT_EQ(Code(), ZM_SQLE_SYNTAX_ERROR);
  EXPECT_EQ(bad, nullptr);
  EXPECT_EQ(MemoryTable::LiveStatements(), 0);

  ZMPrepStmt* select = Prepare("SELECT");
  ZMResultSet* rows = Query(select);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  int32_t value = 0;
  EXPECT_EQ(ZMNativeResultSetGetInt32(rows, 4, &value), 0);
  EXPECT_EQ(Code(), ZM_SQLE_COLUMN_NOT_FOUND);
  uint8_t is_null = 0;
  EXPECT_EQ(ZMNativeResultSetIsNull(rows, -1, &is_null), 0);
  EXPECT_EQ(is_null, 1);
  char16_t text[4];
  EXPECT_EQ(ZMNativeResultSetGetString(rows, 1, text, 32768), 0);
  EXPECT_EQ(Code(), ZM_SQLE_BAD_ARGUMENT);
  EXPECT_EQ(Int0(rows), 5);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(select);
}

TEST_F(StatementExportsTest, StatementsOfOneDatabaseSurviveAConnectionClosingOnAnother) {
  MemoryTable::Install();
  CreateDatabase("", "other.zdb");
  ZMConnection* other = Open("", "other.zdb");
  ASSERT_NE(other, nullptr) << code_;
  // Both connections are the first of their database.
  ZMPrepStmt* kept = Prepare("SELECT", other);
  ZMPrepStmt* doomed = Prepare("SELECT");
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(doomed, nullptr);
  Close(connection_);
  connection_ = nullptr;
  EXPECT_EQ(MemoryTable::LiveStatements(), 1);
  ZMResultSet* rows = nullptr;
  EXPECT_EQ(ZMNativePrepStmtExecuteQuery(kept, &rows), 1) << Code(other);
  ASSERT_NE(rows, nullptr);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(kept);
  // A statement behind a bare handle goes with its connection too.
  uint16_t handle = 0;
  ASSERT_TRUE(zm::runtime::RuntimePrepare(zm::api::ConnectionOf(other).GetSQLCA(), &handle,
                                          "SELECT", nullptr, zm::runtime::ReuseMode::kNew, 0,
                                          zm::runtime::kPreparePlain));
  EXPECT_EQ(MemoryTable::LiveStatements(), 1);
  Close(other);
  EXPECT_EQ(MemoryTable::LiveStatements(), 0);
}

TEST_F(StatementExportsTest, PlanLengthsAreNotCutTo16Bits) {
  MemoryTable::Install();
  const std::string plan(70000, 'p');
  ZMPrepStmt* statement = Prepare("PLAN " + plan);
  ASSERT_NE(statement, nullptr);
  int32_t size = 0;
  EXPECT_EQ(ZMNativePrepStmtGetPlanSize(statement, &size), 1);
  EXPECT_EQ(size, 70001);
  std::vector<char16_t> buffer(65536, u'x');
  EXPECT_EQ(ZMNativePrepStmtGetPlan(statement, buffer.data(), 65536), 1);
  EXPECT_EQ(buffer[65534], u'p');
  EXPECT_EQ(buffer[65535], u'\0');
  ZMNativePrepStmtClose(statement);
}

TEST_F(StatementExportsTest, LongValuesGoInAndComeOutInPieces) {
  MemoryTable::Install();
  ZMPrepStmt* insert = Prepare("INSERT");
  ASSERT_NE(insert, nullptr);
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(insert, 0, 1), 1);
  // Pieces build the value from empty; a pair split between pieces is joined.
  const std::u16string value = u"0123456789\U0001F600ab";
  ASSERT_EQ(ZMNativePrepStmtAppendParameterStringChunk(insert, 3, u"0123"), 1) << Code();
  ASSERT_EQ(ZMNativePrepStmtAppendParameterStringChunk(insert, 3, u"456789\xD83D"), 1) << Code();
  ASSERT_EQ(ZMNativePrepStmtAppendParameterStringChunk(insert, 3,
                                                       u"\xDE00"
                                                       u"ab"),
            1)
      << Code();
  ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
  // After an execution a piece starts a new value.
  ASSERT_EQ(ZMNativePrepStmtAppendParameterStringChunk(insert, 3, u"z"), 1) << Code();
  ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
  // A column that takes no pieces.
  EXPECT_EQ(ZMNativePrepStmtAppendParameterStringChunk(insert, 0, u"1"), 0);
  EXPECT_EQ(Code(), ZM_SQLE_NOT_PIECEWISE_COLUMN);
  ZMNativePrepStmtClose(insert);
  ASSERT_EQ(MemoryTable::Rows().size(), 2u);
  EXPECT_EQ(*MemoryTable::Rows()[1].l, "z");

  ZMPrepStmt* select = Prepare("SELECT");
  ZMResultSet* rows = Query(select);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  uint64_t read = 0;
  // With no buffer (a buffer offset does not make one): the units left from the offset.
  EXPECT_EQ(ZMNativeResultSetGetChars(rows, 3, 5, nullptr, 3, 0, &read), 1);
  EXPECT_EQ(read, value.size() - 5);
  char16_t piece[8] = {};
  EXPECT_EQ(ZMNativeResultSetGetChars(rows, 3, 0, piece, 0, 1, &read), 1);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(piece[0], u'\0');
  // Pieces of 4 characters (count 5) continue with offset -1 and never split the pair.
  std::u16string whole;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(
        ZMNativeResultSetGetChars(rows, 3, i == 0 ? 0 : ZM_OFFSET_CONTINUE, piece, 0, 5, &read), 1);
    whole.append(piece, read);
    if (read == 0) break;
  }
  EXPECT_EQ(whole, value);
  std::vector<char16_t> into(20, u'-');
  EXPECT_EQ(ZMNativeResultSetGetChars(rows, 3, 10, into.data(), 2, 2, &read), 1);
  EXPECT_EQ(read, 0u);  // one unit would split the pair
  EXPECT_EQ(ZMNativeResultSetGetChars(rows, 3, 10, into.data(), 2, 3, &read), 1);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(std::u16string(into.data() + 2, 2), u"\U0001F600");
  EXPECT_EQ(into[1], u'-');
  uint64_t length = 0;
  // With no buffer, the whole length whatever the offset: UTF-8 bytes here, and 0 for NULL.
  EXPECT_EQ(ZMNativeResultSetGetBytes(rows, 3, 99, nullptr, 0, 0, &length), 1);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(ZMNativeResultSetGetBytes(rows, 1, 0, nullptr, 0, 0, &length), 1);
  EXPECT_EQ(length, 0u);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(select);
}

TEST_F(StatementExportsTest, SchemaDescribesTheResultColumns) {
  MemoryTable::Install();
  ZMPrepStmt* select = Prepare("SELECT");
  ZMResultSetSchema* schema = nullptr;
  ASSERT_EQ(ZMNativePrepStmtGetSchema(select, &schema), 1);
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(schema->GetColumnCount(), 4);
  EXPECT_EQ(schema->GetColumnType(1), ZM_EXCHANGE_INT32);
  EXPECT_EQ(schema->GetColumnType(2), ZM_EXCHANGE_TEXT);
  EXPECT_EQ(schema->GetColumnSQLType(3), ZM_SQLTYPE_UNIQUEIDENTIFIER);
  EXPECT_EQ(schema->GetColumnSize(2), 40);
  EXPECT_EQ(schema->GetColumnSize(1), 0);
  EXPECT_EQ(Code(), ZM_SQLE_INTEGER_KIND_INVALID);
  EXPECT_EQ(schema->GetColumnType(5), 0);
  EXPECT_EQ(Code(), ZM_SQLE_COLUMN_NOT_FOUND);
  struct NameCase {
    int32_t kind;
    const char16_t* name;
  };
  for (const NameCase& c : {NameCase{ZM_NAME_LABEL, u"x"}, NameCase{ZM_NAME_TABLE, u"m"},
                            NameCase{ZM_NAME_COLUMN, u"a"}, NameCase{ZM_NAME_QUALIFIED, u"m.a"}}) {
    const char16_t* name = schema->GetColumnName(1, c.kind);
    ASSERT_NE(name, nullptr) << c.kind << ": " << Code();
    EXPECT_EQ(std::u16string(name), c.name) << c.kind;
  }
  EXPECT_EQ(schema->GetColumnName(1, 4), nullptr);
  EXPECT_EQ(schema->GetColumnName(1, -1), nullptr);
  EXPECT_TRUE(schema->IsAliased(1));
  EXPECT_FALSE(schema->IsAliased(2));
  EXPECT_EQ(schema->GetColumnID(u"b"), 2);
  EXPECT_EQ(schema->GetColumnID(u"nope"), 0);
  EXPECT_EQ(Code(), ZM_SQLE_COLUMN_NOT_FOUND);
  ZMNativePrepStmtClose(select);
}

TEST_F(StatementExportsTest, RowsChangeThroughUpdateModeAndAClosedCursorEndsIt) {
  MemoryTable::Install();
  InsertRows({1, 2});
  ZMPrepStmt* select = Prepare("SELECT");
  ZMResultSet* rows = Query(select);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  ASSERT_EQ(ZMNativeResultSetUpdateBegin(rows), 1) << Code();
  ASSERT_EQ(ZMNativeResultSetSetInt32(rows, 0, 11), 1) << Code();
  ASSERT_EQ(ZMNativeResultSetUpdate(rows), 1) << Code();
  EXPECT_EQ(*MemoryTable::Rows()[0].a, 11);
  // A begun update ends with its cursor: binding afterwards reaches the statement's
  // parameter, not a row that is gone.
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  ASSERT_EQ(ZMNativeResultSetUpdateBegin(rows), 1) << Code();
  ZMNativeResultSetClose(rows);
  EXPECT_EQ(ZMNativePrepStmtSetParameterInt32(select, 0, 1), 1) << Code();
  EXPECT_EQ(*MemoryTable::Rows()[1].a, 2);
  // Off a row there is nothing to change or delete.
  rows = Query(select);
  EXPECT_EQ(ZMNativeResultSetDelete(rows), 0);
  EXPECT_EQ(Code(), ZM_SQLE_NO_CURRENT_ROW);
  EXPECT_EQ(ZMNativeResultSetUpdateBegin(rows), 0);
  EXPECT_EQ(Code(), ZM_SQLE_NO_CURRENT_ROW);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(select);
}

// The SQL layer's own statements, end to end.
TEST_F(StatementExportsTest, SchemaStatementsRunAndRefuseToBeQueries) {
  ZMPrepStmt* create = Prepare("CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20))");
  ASSERT_NE(create, nullptr);
  ZMResultSet* rows = reinterpret_cast<ZMResultSet*>(1);
  EXPECT_EQ(ZMNativePrepStmtExecuteQuery(create, &rows), 0);
  EXPECT_EQ(Code(), ZM_SQLE_STATEMENT_NOT_EXECUTABLE);
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(ZMNativePrepStmtExecuteStatement(create), 1) << Code();
  ZMNativePrepStmtClose(create);
  ZMPrepStmt* bad = nullptr;
  EXPECT_EQ(ZMNativePrepStmtPrepare(connection_, u"CREATE TABEL u (a INTEGER)", &bad), 0);
  EXPECT_EQ(Code(), ZM_SQLE_SYNTAX_ERROR);
  EXPECT_EQ(bad, nullptr);
}

TEST_F(StatementExportsTest, RealQueriesReadWhatPreparedInsertsWrote) {
  ZMPrepStmt* create = Prepare(
      "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20), n NUMERIC(10,2), u UNSIGNED BIGINT, "
      "ts TIMESTAMP)");
  ASSERT_NE(create, nullptr);
  ASSERT_EQ(ZMNativePrepStmtExecuteStatement(create), 1) << Code();
  ZMNativePrepStmtClose(create);
  ZMPrepStmt* insert = Prepare("INSERT INTO t VALUES (?, ?, ?, ?, ?)");
  ASSERT_NE(insert, nullptr);
  const NativeTimestamp leap = {2024, 2, 29, 23, 59, 59, 999};
  for (int32_t a : {3, 1, 2}) {
    const std::u16string b = u"v" + Wide(std::to_string(a));
    ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(insert, 0, a), 1) << Code();
    ASSERT_EQ(ZMNativePrepStmtSetParameterString(insert, 1, b.c_str()), 1) << Code();
    ASSERT_EQ(ZMNativePrepStmtSetParameterDouble(insert, 2, a + 0.25), 1) << Code();
    ASSERT_EQ(ZMNativePrepStmtSetParameterUInt64(insert, 3, UINT64_MAX - a), 1) << Code();
    ASSERT_EQ(ZMNativePrepStmtSetParameterDateTime(insert, 4, &leap), 1) << Code();
    ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
  }
  ZMNativePrepStmtClose(insert);

  ZMPrepStmt* select = Prepare("SELECT a AS x, b, n, u, ts FROM t WHERE a >= ? ORDER BY a");
  ASSERT_NE(select, nullptr);
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(select, 0, 2), 1) << Code();
  ZMResultSet* rows = Query(select);
  ASSERT_NE(rows, nullptr);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1) << Code();
  EXPECT_EQ(Int0(rows), 2);
  char16_t text[8] = {};
  EXPECT_EQ(ZMNativeResultSetGetString(rows, 1, text, 8), 1) << Code();
  EXPECT_EQ(std::u16string(text), u"v2");
  double n = 0;
  EXPECT_EQ(ZMNativeResultSetGetDouble(rows, 2, &n), 1) << Code();
  EXPECT_DOUBLE_EQ(n, 2.25);
  uint64_t u = 0;
  EXPECT_EQ(ZMNativeResultSetGetUInt64(rows, 3, &u), 1) << Code();
  EXPECT_EQ(u, UINT64_MAX - 2);
  NativeTimestamp ts = {};
  EXPECT_EQ(ZMNativeResultSetGetDateTime(rows, 4, &ts), 1) << Code();
  EXPECT_EQ(std::memcmp(&ts, &leap, sizeof(ts)), 0);
  ZMResultSetSchema* schema = nullptr;
  ASSERT_EQ(ZMNativeResultSetGetSchema(rows, &schema), 1);
  EXPECT_EQ(schema->GetColumnCount(), 5);
  EXPECT_EQ(schema->GetColumnSQLType(3), ZM_SQLTYPE_NUMERIC);
  EXPECT_EQ(schema->GetColumnPrecision(3), 10);
  EXPECT_EQ(schema->GetColumnScale(3), 2);
  const char16_t* label = schema->GetColumnName(1, ZM_NAME_LABEL);
  ASSERT_NE(label, nullptr) << Code();
  EXPECT_EQ(std::u16string(label), u"x");
  struct NameCase {
    int32_t kind;
    const char16_t* name;
  };
  for (const NameCase& c : {NameCase{ZM_NAME_TABLE, u"t"}, NameCase{ZM_NAME_COLUMN, u"a"},
                            NameCase{ZM_NAME_QUALIFIED, u"t.a"}}) {
    const char16_t* name = schema->GetColumnName(1, c.kind);
    ASSERT_NE(name, nullptr) << c.kind << ": " << Code();
    EXPECT_EQ(std::u16string(name), c.name) << c.kind;
  }
  EXPECT_TRUE(schema->IsAliased(1));
  int32_t count = 0;
  EXPECT_EQ(ZMNativeResultSetGetRowCount(rows, 0, &count), 1) << Code();
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Int0(rows), 2);
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1) << Code();
  EXPECT_EQ(Int0(rows), 3);
  EXPECT_EQ(ZMNativeResultSetNext(rows, &found), 0);
  EXPECT_EQ(Code(), ZM_SQLE_ROW_NOT_FOUND);
  ASSERT_EQ(ZMNativeResultSetPrevious(rows, &found), 1) << Code();
  EXPECT_EQ(Int0(rows), 3);
  ZMNativeResultSetClose(rows);
  EXPECT_EQ(ZMNativePrepStmtExecuteStatement(select), 0);
  EXPECT_EQ(Code(), ZM_SQLE_STATEMENT_NOT_EXECUTABLE);
  ZMNativePrepStmtClose(select);
}

}  // namespace
}  // namespace zm_test
