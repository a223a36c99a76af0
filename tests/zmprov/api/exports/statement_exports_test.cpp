// Prepared statements and result sets through the public header: the objects, their lifetime,
// the value exchange and changes through a query's cursor, on a real database.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorvane/zmprov.h"
#include "tests/zmprov/api/exports/connection_fixture.h"
#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/result_set/result_set.h"
#include "zmprov/api/objects/table/result_set_interface.h"
#include "zmprov/api/runtime/statements/runtime_statements.h"

namespace zm_test {
namespace {

// Table m of the fixture and the statements over it.
constexpr const char* kCreateM =
    "CREATE TABLE m (a INTEGER PRIMARY KEY, b VARCHAR(40), g UNIQUEIDENTIFIER, l LONG VARCHAR)";
// Four markers in column order, so the parameter ordinals 0 to 3 stand for a, b, g and l.
constexpr const char* kInsert = "INSERT INTO m VALUES (?, ?, ?, ?)";
// The alias x makes the label of the first column differ from its column name, which the schema
// and by-name tests need to tell the two apart.
constexpr const char* kSelect = "SELECT a AS x, b, g, l FROM m ORDER BY a";
// Rows are changed through a cursor of a query written FOR UPDATE.
constexpr const char* kSelectForUpdate = "SELECT a AS x, b, g, l FROM m ORDER BY a FOR UPDATE";
// The marker lets one statement be queried again over another range: 0 starts at key 1, and 1
// starts at key 2.
constexpr const char* kSelectAbove =
    "SELECT a AS x, b, g, l FROM m WHERE a > ? ORDER BY a FOR UPDATE";
// The test that uses this has keys 10, 20 and 30, so the condition is valid but no row meets it.
constexpr const char* kSelectNone = "SELECT a AS x, b, g, l FROM m WHERE a < 0";
constexpr size_t kLongName = 120;
// Each branch involves a table name and an index name of kLongName characters, so a plan that
// spells both out holds at least 300 * 240 = 72000 characters, which is past 65536.
constexpr int kUnionBranches = 300;
constexpr size_t kMegabyte = 1 << 20;
// One character is cut off the front before use, which leaves 70000, still more than 65536.
constexpr size_t kOverSixtyFourKilobytes = 70001;
// Does not divide the megabyte evenly: 134 full pieces are followed by a last one of 6458
// characters.
constexpr size_t kOddPiece = 7777;
// The count includes the terminator, so a read brings at most 4098 characters. That differs from
// the size of the pieces written, so the borders of reads and writes fall in different places.
constexpr size_t kReadPiece = 4099;

// Gives each test a new database with one open connection and an empty table m. The helpers work
// on that connection unless they are handed another, and they check the calls they make, so a test
// spells out just the calls it is about. Statements and result sets are bare handles: whoever
// prepares or queries closes them, or leaves that to the closing of the connection.
class StatementExportsTest : public ConnectionExportsTest {
 protected:
  // The order matters: the base fixture comes first, then the database, then the connection to it,
  // then the table. The assertion ends the setup when the open fails, before Run would use a null
  // connection.
  void SetUp() override {
    ConnectionExportsTest::SetUp();
    CreateDatabase();
    connection_ = Open();
    ASSERT_NE(connection_, nullptr) << code_;
    Run(kCreateM);
  }
  // The connection is closed before the base fixture takes its part down. A test that closes it
  // early must set connection_ to null, or it would be closed a second time here.
  void TearDown() override {
    if (connection_ != nullptr) Close(connection_);
    ConnectionExportsTest::TearDown();
  }

  // Reads the SQLCODE that the last call left on the connection, so it has to be asked right after
  // the call in question, before another one can replace the code.
  int32_t Code(ZMConnection* connection = nullptr) {
    return ZMNativeConnGetErrorCode(connection != nullptr ? connection : connection_);
  }

  // A failed prepare is recorded without ending the test, and the null statement is returned.
  // Callers that cannot go on without a statement assert on the result themselves.
  ZMPrepStmt* Prepare(const std::string& sql, ZMConnection* connection = nullptr) {
    ZMPrepStmt* statement = nullptr;
    // Held in a local so that the buffer behind c_str() lives until the prepare has returned.
    const std::u16string text = Wide(sql);
    ZMConnection* on = connection != nullptr ? connection : connection_;
    EXPECT_EQ(ZMNativePrepStmtPrepare(on, text.c_str(), &statement), 1) << sql << ": " << Code(on);
    return statement;
  }
  // Prepares, executes and closes a statement that must work.
  void Run(const std::string& sql, ZMConnection* connection = nullptr) {
    ZMPrepStmt* statement = Prepare(sql, connection);
    // A fatal assertion leaves just this function. The calling test goes on, with the failure
    // recorded.
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(ZMNativePrepStmtExecuteStatement(statement), 1) << sql << ": " << Code(connection);
    ZMNativePrepStmtClose(statement);
  }
  // Schema statements run only while no other statement of the database is prepared: the SQLCODE
  // of one (0 when it ran), which tells whether statements are left.
  int32_t SchemaChangeCode(ZMConnection* connection = nullptr) {
    // The counter gives each probe a table name of its own, so a probe that ran earlier cannot
    // make a later one fail on a duplicate name. With two probes in a test, the first tries probe1
    // and the second probe2, whether or not the first one ran.
    ZMPrepStmt* statement = Prepare(
        "CREATE TABLE probe" + std::to_string(++probes_) + " (a INTEGER PRIMARY KEY)", connection);
    if (statement == nullptr) return Code(connection);
    ZMNativePrepStmtExecuteStatement(statement);
    // The code is read before the statement is closed, since the close is one more call on the
    // connection and could replace it.
    const int32_t code = Code(connection);
    ZMNativePrepStmtClose(statement);
    return code;
  }

  // The result set returned stands before its first row, so callers move with Next before they
  // read a value.
  ZMResultSet* Query(ZMPrepStmt* statement) {
    ZMResultSet* rows = nullptr;
    EXPECT_EQ(ZMNativePrepStmtExecuteQuery(statement, &rows), 1) << Code();
    return rows;
  }

  // Inserts rows (key, "v" key, NULL, NULL) through a prepared INSERT.
  void InsertRows(const std::vector<int32_t>& keys) {
    // One statement serves all keys. Each round binds all four parameters again and executes,
    // which also exercises the reuse of a prepared statement.
    ZMPrepStmt* insert = Prepare(kInsert);
    ASSERT_NE(insert, nullptr);
    for (int32_t key : keys) {
      const std::u16string text = u"v" + Wide(std::to_string(key));
      ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(insert, 0, key), 1) << Code();
      ASSERT_EQ(ZMNativePrepStmtSetParameterString(insert, 1, text.c_str()), 1) << Code();
      ASSERT_EQ(ZMNativePrepStmtSetParameterNull(insert, 2), 1) << Code();
      ASSERT_EQ(ZMNativePrepStmtSetParameterNull(insert, 3), 1) << Code();
      ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
    }
    ZMNativePrepStmtClose(insert);
  }

  // The value starts at -1, which is no key used in these tests, so a read that fails and writes
  // nothing cannot pass for a row.
  int32_t Int0(ZMResultSet* rows) {
    int32_t value = -1;
    EXPECT_EQ(ZMNativeResultSetGetInt32(rows, 0, &value), 1) << Code();
    return value;
  }
  // Column b of every row of m in key order, "-" for NULL.
  std::vector<std::string> ColumnB() {
    // A statement of its own on the same connection: a test can compare the table's contents while
    // its own cursor still stands on a row.
    ZMPrepStmt* select = Prepare("SELECT b FROM m ORDER BY a");
    ZMResultSet* rows = Query(select);
    std::vector<std::string> out;
    uint8_t found = 0;
    // Past the last row Next returns 0, so the loop ends on the return value as well as on found.
    while (rows != nullptr && ZMNativeResultSetNext(rows, &found) == 1 && found == 1) {
      char16_t text[48] = {};
      uint8_t is_null = 0;
      // Asked separately because a NULL reads as an empty string, and the text alone could not
      // tell the two apart.
      EXPECT_EQ(ZMNativeResultSetIsNull(rows, 0, &is_null), 1);
      EXPECT_EQ(ZMNativeResultSetGetString(rows, 0, text, 48), 1) << Code();
      std::string narrow;
      // Narrows unit by unit, which is right for ASCII text. The tests that come here store
      // nothing else in column b.
      for (const char16_t* c = text; *c != 0; ++c) narrow += static_cast<char>(*c);
      out.push_back(is_null == 1 ? "-" : narrow);
    }
    if (rows != nullptr) ZMNativeResultSetClose(rows);
    ZMNativePrepStmtClose(select);
    return out;
  }

  ZMConnection* connection_ = nullptr;
  // Number of the last probe table, raised before each use so that the first is probe1.
  int probes_ = 0;
};

// Writes one row with a bind call that fits each column, then reads it back in three ways: through
// a cast done by the database, through getters of matching and of other types, and through the
// calls for NULL and for lengths.
TEST_F(StatementExportsTest, ValuesBoundThroughParametersReadBackByType) {
  ZMPrepStmt* insert = Prepare(kInsert);
  ASSERT_NE(insert, nullptr);
  // The first three fields are little-endian: 33 22 11 00 stands for 00112233, 55 44 for 4455 and
  // 77 66 for 6677. The last eight bytes are in the order in which they are printed. The cast to
  // text below shows that the database sees the UUID in its printed order.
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
  ZMPrepStmt* as_text = Prepare("SELECT CAST(g AS VARCHAR(40)) FROM m");
  ZMResultSet* text_rows = Query(as_text);
  ASSERT_NE(text_rows, nullptr);
  uint8_t on_row = 0;
  ASSERT_EQ(ZMNativeResultSetNext(text_rows, &on_row), 1) << Code();
  char16_t guid_text[40] = {};
  EXPECT_EQ(ZMNativeResultSetGetString(text_rows, 0, guid_text, 40), 1) << Code();
  EXPECT_EQ(std::u16string(guid_text), u"00112233-4455-6677-8899-aabbccddeeff");
  ZMNativeResultSetClose(text_rows);
  ZMNativePrepStmtClose(as_text);

  ZMPrepStmt* select = Prepare(kSelect);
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
  // Room for four units holds three characters and the terminator, so the cut falls just before
  // the accented letter.
  EXPECT_EQ(std::u16string(text), u"caf");
  uint8_t read_guid[ZM_GUID_BYTES] = {};
  EXPECT_EQ(ZMNativeResultSetGetGuid(rows, 2, read_guid), 1) << Code();
  // The getter undoes the reordering of the bind, so the bytes come back exactly as they were
  // handed in, although the text form shows them in another order.
  EXPECT_EQ(std::memcmp(read_guid, guid, ZM_GUID_BYTES), 0);
  uint64_t length = 0;
  EXPECT_EQ(ZMNativeResultSetGetBinaryLength(rows, 2, &length), 1);
  EXPECT_EQ(length, 16u);
  // NULL: an empty string, 0 for a number, and IsNull says so.
  uint8_t is_null = 0;
  EXPECT_EQ(ZMNativeResultSetIsNull(rows, 3, &is_null), 1);
  EXPECT_EQ(is_null, 1);
  // Puts a character where the terminator belongs, so the check that follows proves the call wrote
  // the empty string itself.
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
  // The failed move has left the last row behind, so there is no current row to read from any
  // more.
  EXPECT_EQ(ZMNativeResultSetGetInt32(rows, 0, &value), 0);
  EXPECT_EQ(Code(), ZM_SQLE_NO_CURRENT_ROW);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(select);
}

// Walks three rows with all the moves and puts the position queries in between. Int0 after a query
// that must not move the cursor shows whether it is still on the same row.
TEST_F(StatementExportsTest, NavigationReachesEveryEndAndPositionQueriesKeepThePlace) {
  InsertRows({10, 20, 30});
  ZMPrepStmt* select = Prepare(kSelect);
  ZMResultSet* rows = Query(select);
  ASSERT_NE(rows, nullptr);
  // Neither 0 nor 1, so an answer that was not written does not look like one.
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
  // The second argument limits the count: 2 stops at two of the three rows, while the 0 below
  // counts them all.
  EXPECT_EQ(ZMNativeResultSetGetRowCount(rows, 2, &count), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ZMNativeResultSetGetRowCount(rows, 0, &count), 1);
  EXPECT_EQ(count, 3);
  // Counting has to look at rows beyond the current one, yet the cursor is back on key 10
  // afterwards.
  EXPECT_EQ(Int0(rows), 10);
  EXPECT_EQ(ZMNativeResultSetAfterLast(rows), 1);
  EXPECT_EQ(ZMNativeResultSetIsAfterLast(rows, &answer), 1);
  EXPECT_EQ(answer, 1);
  // From behind the last row, one step back lands on the last row, 30, and not on the one before
  // it.
  ASSERT_EQ(ZMNativeResultSetPrevious(rows, &found), 1);
  EXPECT_EQ(Int0(rows), 30);
  ASSERT_EQ(ZMNativeResultSetPrevious(rows, &found), 1);
  EXPECT_EQ(Int0(rows), 20);
  // A move by 0 succeeds and stays on the current row.
  ASSERT_EQ(ZMNativeResultSetRelative(rows, 0, &found), 1);
  EXPECT_EQ(Int0(rows), 20);
  ASSERT_EQ(ZMNativeResultSetFirst(rows, &found), 1);
  EXPECT_EQ(Int0(rows), 10);
  ASSERT_EQ(ZMNativeResultSetLast(rows, &found), 1);
  EXPECT_EQ(Int0(rows), 30);
  // Five rows on from the last is outside the set: the move reports 0, clears found and leaves the
  // same code as a Next past the end.
  EXPECT_EQ(ZMNativeResultSetRelative(rows, 5, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(Code(), ZM_SQLE_ROW_NOT_FOUND);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(select);

  // An empty set stands before its first and after its last row at once.
  ZMPrepStmt* empty = Prepare(kSelectNone);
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
  ZMPrepStmt* failing = Prepare("SELECT CAST(b AS INTEGER) FROM m");
  rows = Query(failing);
  ASSERT_NE(rows, nullptr);
  // Both queries have to fetch a row to find their answer, and fetching evaluates the cast of
  // texts such as v10 to INTEGER, which cannot be converted. The query itself opens, so the error
  // first shows in these calls. Both functions have one signature, so one loop covers them.
  for (auto probe : {ZMNativeResultSetHasRows, ZMNativeResultSetIsAfterLast}) {
    EXPECT_EQ(probe(rows, &answer), 0);
    EXPECT_EQ(Code(), ZM_SQLE_CONVERSION_ERROR);
  }
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(failing);
}

// Follows the ownership between connection, statement and result set. Whether a statement is still
// alive cannot be asked directly, so SchemaChangeCode is the probe: busy while one is left, 0 once
// none is.
TEST_F(StatementExportsTest, OneResultSetAtATimeAndItOutlivesItsStatement) {
  InsertRows({1, 2});
  ZMPrepStmt* select = Prepare(kSelect);
  ZMResultSet* first = Query(select);
  ASSERT_NE(first, nullptr);
  // A non-null marker that is never dereferenced. The refused call has to replace it with null, so
  // a caller cannot mistake an old pointer for a new result set.
  ZMResultSet* second = reinterpret_cast<ZMResultSet*>(1);
  EXPECT_EQ(ZMNativePrepStmtExecuteQuery(select, &second), 0);
  EXPECT_EQ(Code(), ZM_SQLE_CURSOR_ALREADY_OPEN);
  EXPECT_EQ(second, nullptr);
  // A query is refused here with its own code, not with the one for an open cursor: it goes
  // through ExecuteQuery, whether or not a result set is open.
  EXPECT_EQ(ZMNativePrepStmtExecuteStatement(select), 0);
  EXPECT_EQ(Code(), ZM_SQLE_STATEMENT_NOT_EXECUTABLE);
  ZMNativeResultSetClose(first);
  // With the first result set closed, the same statement can be queried again without being
  // prepared anew.
  second = Query(select);
  ASSERT_NE(second, nullptr);

  // The statement goes first; its result set reads on and drops the statement when it closes.
  ZMNativePrepStmtClose(select);
  // The busy code shows that the statement is still prepared although its handle was closed: the
  // open result set keeps it.
  EXPECT_EQ(SchemaChangeCode(), ZM_SQLE_SCHEMA_BRACKET_BUSY);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(second, &found), 1);
  EXPECT_EQ(Int0(second), 1);
  ZMNativeResultSetClose(second);
  EXPECT_EQ(SchemaChangeCode(), 0);

  // A statement that is not a query makes no result set.
  ZMPrepStmt* insert = Prepare(kInsert);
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
  // A statement without a result still hands out a schema object, with no columns in it, so
  // callers need not treat null as the sign of a non-query.
  EXPECT_EQ(schema->GetColumnCount(), 0);
  ZMNativePrepStmtClose(insert);

  // Closing a connection closes what is still open on it: another connection of the database
  // finds no statement left.
  ZMConnection* second_connection = Open();
  ASSERT_NE(second_connection, nullptr) << code_;
  ZMPrepStmt* again = Prepare(kSelect, second_connection);
  // The result set is not kept in a variable on purpose of the check: neither it nor its statement
  // is closed by hand, and closing second_connection has to release both.
  ASSERT_NE(Query(again), nullptr);
  EXPECT_EQ(SchemaChangeCode(), ZM_SQLE_SCHEMA_BRACKET_BUSY);
  Close(second_connection);
  EXPECT_EQ(SchemaChangeCode(), 0);
}

// Each refused call is followed by a use of the same object that must work, so the checks cover
// both the code and the state left behind.
TEST_F(StatementExportsTest, BadOrdinalsAndLengthsFailAndLeaveTheObjectsUsable) {
  ZMPrepStmt* insert = Prepare(kInsert);
  ASSERT_NE(insert, nullptr);
  struct Case {
    int32_t index;
    int32_t code;
  };
  // The ordinals run from 0 to 3, so -1 and 4 are the nearest ones outside at either end, and
  // 70000 is one that does not fit in 16 bits.
  for (const Case& c : {Case{-1, ZM_SQLE_PARAMETER_NOT_FOUND}, Case{4, ZM_SQLE_PARAMETER_NOT_FOUND},
                        Case{70000, ZM_SQLE_PARAMETER_NOT_FOUND}}) {
    EXPECT_EQ(ZMNativePrepStmtSetParameterInt32(insert, c.index, 1), 0) << c.index;
    EXPECT_EQ(Code(), c.code) << c.index;
  }
  const std::vector<uint8_t> big(70000, 7);
  // Cut to 16 bits, 70000 would become 4464 and look like a usable length. It has to be refused as
  // an argument instead, just like the negative length below.
  EXPECT_EQ(ZMNativePrepStmtSetParameterBytes(insert, 2, big.data(), 70000), 0);
  EXPECT_EQ(Code(), ZM_SQLE_BAD_ARGUMENT);
  EXPECT_EQ(ZMNativePrepStmtSetParameterBytes(insert, 2, big.data(), -1), 0);
  EXPECT_EQ(Code(), ZM_SQLE_BAD_ARGUMENT);
  EXPECT_EQ(ZMNativePrepStmtSetParameterInt32(insert, 0, 5), 1);
  EXPECT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
  ZMNativePrepStmtClose(insert);

  ZMPrepStmt* bad = reinterpret_cast<ZMPrepStmt*>(1);
  EXPECT_EQ(ZMNativePrepStmtPrepare(connection_, u"SELEC a FROM m", &bad), 0);
  EXPECT_EQ(Code(), ZM_SQLE_SYNTAX_ERROR);
  EXPECT_EQ(bad, nullptr);
  // The failed prepare must not leave a half-made statement behind, for that would keep schema
  // statements from running.
  EXPECT_EQ(SchemaChangeCode(), 0);

  ZMPrepStmt* select = Prepare(kSelect);
  ZMResultSet* rows = Query(select);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  int32_t value = 0;
  EXPECT_EQ(ZMNativeResultSetGetInt32(rows, 4, &value), 0);
  EXPECT_EQ(Code(), ZM_SQLE_COLUMN_NOT_FOUND);
  uint8_t is_null = 0;
  EXPECT_EQ(ZMNativeResultSetIsNull(rows, -1, &is_null), 0);
  // The variable held 0 before, so a failed IsNull answers 1: a caller that ignores the return
  // value treats the column as having no value.
  EXPECT_EQ(is_null, 1);
  char16_t text[4];
  // 32768 is one more than a signed 16-bit length can hold. The room is refused as an argument,
  // and the result set still reads its first column afterwards.
  EXPECT_EQ(ZMNativeResultSetGetString(rows, 1, text, 32768), 0);
  EXPECT_EQ(Code(), ZM_SQLE_BAD_ARGUMENT);
  EXPECT_EQ(Int0(rows), 5);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(select);
}

// Opens connections on two databases and closes one of them. The statement prepared on the other
// must still run, so statements have to be told apart by their database and not just by the
// connection's place within it.
TEST_F(StatementExportsTest, StatementsOfOneDatabaseSurviveAConnectionClosingOnAnother) {
  CreateDatabase("", "other.zdb");
  ZMConnection* other = Open("", "other.zdb");
  ASSERT_NE(other, nullptr) << code_;
  Run(kCreateM, other);
  // Both connections are the first of their database.
  ZMPrepStmt* kept = Prepare(kSelect, other);
  ZMPrepStmt* doomed = Prepare(kSelect);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(doomed, nullptr);
  Close(connection_);
  // Keeps TearDown from closing the connection again.
  connection_ = nullptr;
  ZMResultSet* rows = nullptr;
  EXPECT_EQ(ZMNativePrepStmtExecuteQuery(kept, &rows), 1) << Code(other);
  ASSERT_NE(rows, nullptr);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(kept);
  // A statement behind a bare handle goes with its connection too.
  uint16_t handle = 0;
  ASSERT_TRUE(zm::runtime::RuntimePrepare(zm::api::ConnectionOf(other).GetSQLCA(), &handle, kSelect,
                                          nullptr, zm::runtime::ReuseMode::kNew, 0,
                                          zm::runtime::kPreparePlain));
  // Opened before other is closed, because a connection to the same database has to be there
  // afterwards to see whether any statement is left. The same probe on it gives busy before the
  // close and 0 after.
  ZMConnection* later = Open("", "other.zdb");
  ASSERT_NE(later, nullptr) << code_;
  EXPECT_EQ(SchemaChangeCode(later), ZM_SQLE_SCHEMA_BRACKET_BUSY);
  Close(other);
  EXPECT_EQ(SchemaChangeCode(later), 0);
  Close(later);
}

// Builds a query whose plan text is longer than 16 bits can count, then reads the plan with its
// exact size and with a room of 65536.
TEST_F(StatementExportsTest, PlanLengthsAreNotCutTo16Bits) {
  // Every branch of the union reads a long-named table through a long-named index.
  const std::string table(kLongName, 't');
  const std::string index(kLongName, 'i');
  Run("CREATE TABLE " + table + " (a INTEGER PRIMARY KEY, b INTEGER)");
  Run("CREATE INDEX " + index + " ON " + table + " (b)");
  std::string sql;
  for (int i = 0; i < kUnionBranches; ++i) {
    if (i > 0) sql += " UNION ALL ";
    sql += "SELECT a FROM " + table + " WHERE b = 1";
  }
  ZMPrepStmt* statement = Prepare(sql);
  ASSERT_NE(statement, nullptr);
  int32_t size = 0;
  EXPECT_EQ(ZMNativePrepStmtGetPlanSize(statement, &size), 1);
  // A size cut to 16 bits could not pass this check: 72001, for example, would come back as 6465.
  ASSERT_GT(size, 65536);
  std::vector<char16_t> whole(static_cast<size_t>(size), u'x');
  EXPECT_EQ(ZMNativePrepStmtGetPlan(statement, whole.data(), size), 1);
  // The size reported includes the terminator, so a buffer of exactly that size holds the whole
  // plan and ends in a null.
  EXPECT_EQ(whole[static_cast<size_t>(size) - 1], u'\0');
  std::vector<char16_t> buffer(65536, u'x');
  // The room itself needs 17 bits and would be 0 when cut to 16. The last character before the
  // terminator, at 65534, is compared with the full text to show that the buffer was filled to its
  // end.
  EXPECT_EQ(ZMNativePrepStmtGetPlan(statement, buffer.data(), 65536), 1);
  EXPECT_EQ(buffer[65534], whole[65534]);
  EXPECT_EQ(buffer[65535], u'\0');
  ZMNativePrepStmtClose(statement);
}

// Builds a text from pieces and reads it back in pieces, with a surrogate pair placed where a
// border could fall inside it. Lengths are counted in UTF-16 units for characters and in UTF-8
// bytes for binary reads.
TEST_F(StatementExportsTest, LongValuesGoInAndComeOutInPieces) {
  ZMPrepStmt* insert = Prepare(kInsert);
  ASSERT_NE(insert, nullptr);
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(insert, 0, 1), 1);
  // Pieces build the value from empty; a pair split between pieces is joined.
  const std::u16string value = u"0123456789\U0001F600ab";
  ASSERT_EQ(ZMNativePrepStmtAppendParameterStringChunk(insert, 3, u"0123"), 1) << Code();
  // Ends with the first half of a pair. The half has to be held back until the next piece brings
  // the other one, as it is not a character by itself.
  ASSERT_EQ(ZMNativePrepStmtAppendParameterStringChunk(insert, 3, u"456789\xD83D"), 1) << Code();
  // The literal is written in two parts because a and b are hex digits: joined to the escape, they
  // would be read as part of its number.
  ASSERT_EQ(ZMNativePrepStmtAppendParameterStringChunk(insert, 3,
                                                       u"\xDE00"
                                                       u"ab"),
            1)
      << Code();
  ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
  // After an execution a piece starts a new value.
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(insert, 0, 2), 1);
  ASSERT_EQ(ZMNativePrepStmtAppendParameterStringChunk(insert, 3, u"z"), 1) << Code();
  ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
  // A column that takes no pieces.
  EXPECT_EQ(ZMNativePrepStmtAppendParameterStringChunk(insert, 0, u"1"), 0);
  EXPECT_EQ(Code(), ZM_SQLE_NOT_PIECEWISE_COLUMN);
  ZMNativePrepStmtClose(insert);

  ZMPrepStmt* select = Prepare(kSelect);
  ZMResultSet* rows = Query(select);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  uint64_t read = 0;
  // With no buffer (a buffer offset does not make one): the units left from the offset.
  EXPECT_EQ(ZMNativeResultSetGetChars(rows, 3, 5, nullptr, 3, 0, &read), 1);
  // The value is ten digits, a pair of two units and two letters, 14 units in all, so 9 are left
  // from offset 5.
  EXPECT_EQ(read, value.size() - 5);
  char16_t piece[8] = {};
  // A count of 1 has room for the terminator alone: nothing is read, and the buffer becomes an
  // empty string.
  EXPECT_EQ(ZMNativeResultSetGetChars(rows, 3, 0, piece, 0, 1, &read), 1);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(piece[0], u'\0');
  // Pieces of 4 characters (count 5) continue with offset -1 and never split the pair.
  std::u16string whole;
  // The reads bring 0123, then 4567, then 89 with the pair, then ab, and the fifth brings 0 units
  // and ends the loop. The limit of 8 stops a read that would go on without end.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(
        ZMNativeResultSetGetChars(rows, 3, i == 0 ? 0 : ZM_OFFSET_CONTINUE, piece, 0, 5, &read), 1);
    whole.append(piece, read);
    if (read == 0) break;
  }
  EXPECT_EQ(whole, value);
  std::vector<char16_t> into(20, u'-');
  // Offset 10 is the first half of the pair. A count of 2 leaves one unit beside the terminator,
  // which is too little for it, while the count of 3 below takes both halves.
  EXPECT_EQ(ZMNativeResultSetGetChars(rows, 3, 10, into.data(), 2, 2, &read), 1);
  EXPECT_EQ(read, 0u);  // one unit would split the pair
  EXPECT_EQ(ZMNativeResultSetGetChars(rows, 3, 10, into.data(), 2, 3, &read), 1);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(std::u16string(into.data() + 2, 2), u"\U0001F600");
  // The unit before buffer offset 2 is untouched, so writing began at the offset and not at the
  // start of the buffer.
  EXPECT_EQ(into[1], u'-');
  uint64_t length = 0;
  // With no buffer, the whole length whatever the offset: UTF-8 bytes here, and 0 for NULL.
  EXPECT_EQ(ZMNativeResultSetGetBytes(rows, 3, 99, nullptr, 0, 0, &length), 1);
  // Ten digits, four bytes for the character outside the 16-bit range and two letters make 16
  // bytes, against 14 units of UTF-16.
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(ZMNativeResultSetGetBytes(rows, 1, 0, nullptr, 0, 0, &length), 1);
  EXPECT_EQ(length, 0u);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(select);
}

// Reads the description of a statement that is prepared but not executed, so no result set is
// needed for it.
TEST_F(StatementExportsTest, SchemaDescribesTheResultColumns) {
  ZMPrepStmt* select = Prepare(kSelect);
  ZMResultSetSchema* schema = nullptr;
  ASSERT_EQ(ZMNativePrepStmtGetSchema(select, &schema), 1);
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(schema->GetColumnCount(), 4);
  // Schema columns are counted from 1, unlike the ordinals of the getters and parameters, which
  // start at 0: column 1 here is the one that Int0 reads as 0.
  EXPECT_EQ(schema->GetColumnType(1), ZM_EXCHANGE_INT32);
  EXPECT_EQ(schema->GetColumnType(2), ZM_EXCHANGE_TEXT);
  EXPECT_EQ(schema->GetColumnSQLType(3), ZM_SQLTYPE_UNIQUEIDENTIFIER);
  EXPECT_EQ(schema->GetColumnSize(2), 40);
  // An INTEGER has no declared size to report. The 0 comes with a code, which tells it from a real
  // size.
  EXPECT_EQ(schema->GetColumnSize(1), 0);
  EXPECT_EQ(Code(), ZM_SQLE_INTEGER_KIND_INVALID);
  EXPECT_EQ(schema->GetColumnType(5), 0);
  EXPECT_EQ(Code(), ZM_SQLE_COLUMN_NOT_FOUND);
  struct NameCase {
    int32_t kind;
    const char16_t* name;
  };
  // Four kinds of name for one column give four different answers, which works because the query
  // renames a to x.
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
  // The id found is again counted from 1, which leaves 0 free to mean that there is no such
  // column.
  EXPECT_EQ(schema->GetColumnID(u"b"), 2);
  EXPECT_EQ(schema->GetColumnID(u"nope"), 0);
  EXPECT_EQ(Code(), ZM_SQLE_COLUMN_NOT_FOUND);
  ZMNativePrepStmtClose(select);
}

// Changes rows through one cursor after another and compares two views after each step: what the
// cursor reads on its row, and what ColumnB finds in the table. The steps build on each other, so
// the expected lists carry earlier changes along.
TEST_F(StatementExportsTest, RowsChangeThroughUpdateModeAndAFailedChangeLeavesTheRow) {
  InsertRows({1, 2, 3});
  ZMPrepStmt* select = Prepare(kSelectAbove);
  ASSERT_NE(select, nullptr);
  // All keys are above 0, so the query starts at key 1. The value stays bound for the later
  // queries of this statement, until 1 replaces it.
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(select, 0, 0), 1) << Code();
  ZMResultSet* rows = Query(select);
  ASSERT_NE(rows, nullptr);
  uint8_t found = 0;
  char16_t text[16] = {};
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  ASSERT_EQ(ZMNativeResultSetUpdateBegin(rows), 1) << Code();
  ASSERT_EQ(ZMNativeResultSetSetString(rows, 1, u"one"), 1) << Code();
  // The row being changed shows the new value before it is written.
  EXPECT_EQ(ZMNativeResultSetGetString(rows, 1, text, 16), 1) << Code();
  EXPECT_EQ(std::u16string(text), u"one");
  ASSERT_EQ(ZMNativeResultSetUpdate(rows), 1) << Code();
  EXPECT_EQ(ColumnB(), (std::vector<std::string>{"one", "v2", "v3"}));
  ZMNativeResultSetClose(rows);

  // A change that cannot be written (a key taken) fails, ends update mode and leaves the row
  // as stored, in the table and in the result set.
  rows = Query(select);
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  ASSERT_EQ(ZMNativeResultSetUpdateBegin(rows), 1) << Code();
  // Row 2 is to become key 3, which the third row already has. Setting the value is accepted, and
  // the conflict comes up when the change is written.
  ASSERT_EQ(ZMNativeResultSetSetInt32(rows, 0, 3), 1) << Code();
  ASSERT_EQ(ZMNativeResultSetSetString(rows, 1, u"lost"), 1) << Code();
  EXPECT_EQ(ZMNativeResultSetUpdate(rows), 0);
  EXPECT_EQ(Code(), ZM_SQLE_PRIMARY_KEY_NOT_UNIQUE);
  EXPECT_EQ(Int0(rows), 2);
  EXPECT_EQ(ZMNativeResultSetGetString(rows, 1, text, 16), 1) << Code();
  // The text set together with the key is gone as well: the change is dropped as a whole, not just
  // the column that caused the failure.
  EXPECT_EQ(std::u16string(text), u"v2");
  EXPECT_EQ(ColumnB(), (std::vector<std::string>{"one", "v2", "v3"}));
  ASSERT_EQ(ZMNativeResultSetUpdateBegin(rows), 1) << Code();
  // A key takes no NULL, and this is refused at the set and not first at the write. Update mode
  // goes on after the refusal, since the SetString below is still accepted.
  EXPECT_EQ(ZMNativeResultSetSetNull(rows, 0), 0);
  EXPECT_EQ(Code(), ZM_SQLE_COLUMN_NOT_NULLABLE);
  // A move leaves the row: what was set and not written is dropped, and a new update begins.
  ASSERT_EQ(ZMNativeResultSetSetString(rows, 1, u"dropped"), 1) << Code();
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  EXPECT_EQ(ZMNativeResultSetGetString(rows, 1, text, 16), 1) << Code();
  EXPECT_EQ(std::u16string(text), u"v3");
  ASSERT_EQ(ZMNativeResultSetUpdateBegin(rows), 1) << Code();
  // An update with nothing set succeeds and changes nothing. It also shows that the text dropped
  // on row 2 was not carried over to row 3.
  ASSERT_EQ(ZMNativeResultSetUpdate(rows), 1) << Code();
  EXPECT_EQ(ColumnB(), (std::vector<std::string>{"one", "v2", "v3"}));
  ZMNativeResultSetClose(rows);

  // Only a plain column of the query's table takes a value.
  ZMPrepStmt* expression = Prepare("SELECT a + 1, b FROM m WHERE a = 1 FOR UPDATE");
  rows = Query(expression);
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  ASSERT_EQ(ZMNativeResultSetUpdateBegin(rows), 1) << Code();
  // The first column is a + 1, so there is no stored column behind it to receive the value. Column
  // b of the same row can still be set and written.
  EXPECT_EQ(ZMNativeResultSetSetInt32(rows, 0, 5), 0);
  EXPECT_EQ(Code(), ZM_SQLE_NOT_UPDATABLE);
  ASSERT_EQ(ZMNativeResultSetSetString(rows, 1, u"x"), 1) << Code();
  ASSERT_EQ(ZMNativeResultSetUpdate(rows), 1) << Code();
  EXPECT_EQ(ZMNativeResultSetUpdate(rows), 1) << Code();  // begins again on its own
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(expression);
  EXPECT_EQ(ColumnB(), (std::vector<std::string>{"x", "v2", "v3"}));

  // A begun update ends with its cursor: binding afterwards reaches the statement's parameter.
  rows = Query(select);
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  ASSERT_EQ(ZMNativeResultSetUpdateBegin(rows), 1) << Code();
  ZMNativeResultSetClose(rows);
  // Takes the place of the 0 bound before, so the next query starts above key 1. That its first
  // row is key 2 proves the value went to the parameter and not into the row of the update just
  // given up.
  EXPECT_EQ(ZMNativePrepStmtSetParameterInt32(select, 0, 1), 1) << Code();
  rows = Query(select);
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  EXPECT_EQ(Int0(rows), 2);
  EXPECT_EQ(ZMNativeResultSetDelete(rows), 1) << Code();
  EXPECT_EQ(ColumnB(), (std::vector<std::string>{"x", "v3"}));
  // Off a row there is nothing to change or delete.
  ASSERT_EQ(ZMNativeResultSetBeforeFirst(rows), 1);
  // The cursor stands before the first row, so delete and update are both refused for want of a
  // current row, although the set still has one.
  EXPECT_EQ(ZMNativeResultSetDelete(rows), 0);
  EXPECT_EQ(Code(), ZM_SQLE_NO_CURRENT_ROW);
  EXPECT_EQ(ZMNativeResultSetUpdateBegin(rows), 0);
  EXPECT_EQ(Code(), ZM_SQLE_NO_CURRENT_ROW);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(select);
}

// Text of n characters that repeats no short pattern.
std::u16string LongText(size_t n) {
  std::u16string text(n, u'a');
  // As 7 and 26 share no factor, each run of 26 positions uses every letter once, and i / 26
  // shifts the next run by one: position 0 is a, 1 is h and 26 is b. The text comes round after
  // 676 characters, and neither piece size is a multiple of that, so a piece lost or read twice
  // shows up in a comparison.
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(u'a' + (i * 7 + i / 26) % 26);
  return text;
}

// Reads column n of the current row back whole, in pieces with offset -1.
std::u16string ReadPieces(ZMResultSet* rows, int32_t n) {
  std::u16string whole;
  std::vector<char16_t> piece(kReadPiece);
  for (bool first = true;; first = false) {
    // Set back to 0 in each round, so a call that fails without writing it ends the loop as the
    // end of the value does.
    uint64_t read = 0;
    EXPECT_EQ(ZMNativeResultSetGetChars(rows, n, first ? 0 : ZM_OFFSET_CONTINUE, piece.data(), 0,
                                        static_cast<int32_t>(piece.size()), &read),
              1);
    if (read == 0) break;
    whole.append(piece.data(), read);
  }
  return whole;
}

// Takes a megabyte in and out through many pieces, then replaces it with 70000 characters appended
// in a single call. Both lengths are beyond 65536, so a length kept in 16 bits on either way would
// show.
TEST_F(StatementExportsTest, LongValuesBeyondSixtyFourKilobytesGoInPieces) {
  const std::u16string big = LongText(kMegabyte);
  ZMPrepStmt* insert = Prepare(kInsert);
  ASSERT_NE(insert, nullptr);
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(insert, 0, 1), 1);
  ASSERT_EQ(ZMNativePrepStmtSetParameterNull(insert, 1), 1);
  ASSERT_EQ(ZMNativePrepStmtSetParameterNull(insert, 2), 1);
  for (size_t at = 0; at < big.size(); at += kOddPiece) {
    // A copy is needed because the append call is given no length: it reads up to the terminator,
    // which a pointer into big would put at the end of the whole text.
    const std::u16string piece = big.substr(at, kOddPiece);
    ASSERT_EQ(ZMNativePrepStmtAppendParameterStringChunk(insert, 3, piece.c_str()), 1) << Code();
  }
  ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
  ZMNativePrepStmtClose(insert);

  ZMPrepStmt* select = Prepare(kSelectForUpdate);
  ZMResultSet* rows = Query(select);
  ASSERT_NE(rows, nullptr);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  uint64_t length = 0;
  EXPECT_EQ(ZMNativeResultSetGetStringLength(rows, 3, &length), 1) << Code();
  EXPECT_EQ(length, big.size());
  // Compared with == inside EXPECT_TRUE, so that a failure does not print two texts of a megabyte
  // each.
  EXPECT_TRUE(ReadPieces(rows, 3) == big);

  // The same through a change of the current row.
  const std::u16string other = LongText(kOverSixtyFourKilobytes).substr(1);
  ASSERT_EQ(ZMNativeResultSetUpdateBegin(rows), 1) << Code();
  ASSERT_EQ(
      ZMNativeResultSetAppendChars(rows, 3, other.c_str(), 0, static_cast<int32_t>(other.size())),
      1)
      << Code();
  ASSERT_EQ(ZMNativeResultSetUpdate(rows), 1) << Code();
  ZMNativeResultSetClose(rows);
  // Queries again, so that the value read is the one stored and not the one held for the changed
  // row.
  rows = Query(select);
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  EXPECT_TRUE(ReadPieces(rows, 3) == other);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(select);
}

// Uses the object behind the handle, since the calls by column name are its methods. Each name
// comes in as char or as char16_t text, and the tests mix both widths and both cases on the same
// row.
TEST_F(StatementExportsTest, ColumnsByNameInEitherWidth) {
  InsertRows({1, 2});
  ZMPrepStmt* select = Prepare(kSelectForUpdate);
  ZMResultSet* handle = Query(select);
  ASSERT_NE(handle, nullptr);
  zm::api::ZMResultSetImpl& rows = zm::api::ResultSetOf(handle);
  ASSERT_TRUE(rows.Next());
  // Names match without regard to the case of ASCII letters, also once cached.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(rows.GetInt("x"), 1) << Code();
    EXPECT_EQ(rows.GetInt(u"X"), 1) << Code();
    // The same column through the call that names its type. The result is compared as an unsigned
    // number.
    EXPECT_EQ(rows.GetIntWithType("X", ZM_EXCHANGE_INT64), 1u) << Code();
  }
  char narrow[8] = {};
  EXPECT_TRUE(rows.GetString("b", narrow, 8)) << Code();
  EXPECT_STREQ(narrow, "v1");
  // Starts at offset 1 of v1 with room for one character and the terminator, so it reads just the
  // 1.
  EXPECT_EQ(rows.GetStringChunk("B", narrow, 2, 1), 1u);
  EXPECT_STREQ(narrow, "1");
  EXPECT_TRUE(rows.IsNull(u"g"));
  EXPECT_EQ(rows.GetStringLength(u"b"), 2u);
  // An unknown name answers as NULL, so the code has to be read to tell it from a column that
  // really is NULL.
  EXPECT_TRUE(rows.IsNull("nope"));
  EXPECT_EQ(Code(), ZM_SQLE_COLUMN_NOT_FOUND);
  EXPECT_EQ(rows.GetInt(u"nope"), 0);
  EXPECT_EQ(Code(), ZM_SQLE_COLUMN_NOT_FOUND);
  // Narrow setters and the by-name forms change the current row too.
  ASSERT_TRUE(rows.UpdateBegin()) << Code();
  // With a length of -1 the text is taken up to its terminator. The wide piece below is given its
  // length of 4 instead.
  EXPECT_TRUE(rows.SetString("b", "nb", -1)) << Code();
  EXPECT_TRUE(rows.AppendStringChunk(u"l", u"wide", 4)) << Code();
  ASSERT_TRUE(rows.Update()) << Code();
  EXPECT_EQ(ColumnB(), (std::vector<std::string>{"nb", "v2"}));
  // Moves by no rows: the cursor stays on the row just written, and the new text of l is read from
  // there.
  ASSERT_TRUE(rows.Relative(0));
  char16_t wide[8] = {};
  EXPECT_TRUE(rows.GetString(u"l", wide, 8)) << Code();
  EXPECT_EQ(std::u16string(wide), u"wide");
  EXPECT_TRUE(rows.DeleteNamed(u"m")) << Code();
  EXPECT_EQ(ColumnB(), (std::vector<std::string>{"v2"}));
  // Closed through the object this time. Neither rows nor handle may be used after this line.
  rows.Close();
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
  // The refused query has not used the statement up: it still runs as what it is.
  EXPECT_EQ(ZMNativePrepStmtExecuteStatement(create), 1) << Code();
  ZMNativePrepStmtClose(create);
  ZMPrepStmt* bad = nullptr;
  EXPECT_EQ(ZMNativePrepStmtPrepare(connection_, u"CREATE TABEL u (a INTEGER)", &bad), 0);
  EXPECT_EQ(Code(), ZM_SQLE_SYNTAX_ERROR);
  EXPECT_EQ(bad, nullptr);
}

// Runs a table with more column types from the prepared insert to the result set, and checks that
// values at the edges of their types survive both ways.
TEST_F(StatementExportsTest, RealQueriesReadWhatPreparedInsertsWrote) {
  ZMPrepStmt* create = Prepare(
      "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20), n NUMERIC(10,2), u UNSIGNED BIGINT, "
      "ts TIMESTAMP)");
  ASSERT_NE(create, nullptr);
  ASSERT_EQ(ZMNativePrepStmtExecuteStatement(create), 1) << Code();
  ZMNativePrepStmtClose(create);
  ZMPrepStmt* insert = Prepare("INSERT INTO t VALUES (?, ?, ?, ?, ?)");
  ASSERT_NE(insert, nullptr);
  // A leap day in its last millisecond: a conversion that rounds up or miscounts the days would
  // end on another date.
  const NativeTimestamp leap = {2024, 2, 29, 23, 59, 59, 999};
  // Inserted out of key order, so the order of the rows read comes from ORDER BY and not from the
  // order of insertion.
  for (int32_t a : {3, 1, 2}) {
    const std::u16string b = u"v" + Wide(std::to_string(a));
    ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(insert, 0, a), 1) << Code();
    ASSERT_EQ(ZMNativePrepStmtSetParameterString(insert, 1, b.c_str()), 1) << Code();
    // A quarter is exact both in a double and with two decimals, so 2.25 comes back without a
    // rounding difference.
    ASSERT_EQ(ZMNativePrepStmtSetParameterDouble(insert, 2, a + 0.25), 1) << Code();
    // These values lie above the largest signed 64-bit number, so a path through a signed type
    // would show.
    ASSERT_EQ(ZMNativePrepStmtSetParameterUInt64(insert, 3, UINT64_MAX - a), 1) << Code();
    ASSERT_EQ(ZMNativePrepStmtSetParameterDateTime(insert, 4, &leap), 1) << Code();
    ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
  }
  ZMNativePrepStmtClose(insert);

  ZMPrepStmt* select = Prepare("SELECT a AS x, b, n, u, ts FROM t WHERE a >= ? ORDER BY a");
  ASSERT_NE(select, nullptr);
  // Of the keys 1, 2 and 3 this leaves two rows, which the row count below confirms.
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
  // The count had to reach the end of the set, and the cursor is still on key 2 afterwards.
  EXPECT_EQ(Int0(rows), 2);
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1) << Code();
  EXPECT_EQ(Int0(rows), 3);
  EXPECT_EQ(ZMNativeResultSetNext(rows, &found), 0);
  EXPECT_EQ(Code(), ZM_SQLE_ROW_NOT_FOUND);
  // After the failed move the cursor stands behind the last row, so one step back returns to key
  // 3.
  ASSERT_EQ(ZMNativeResultSetPrevious(rows, &found), 1) << Code();
  EXPECT_EQ(Int0(rows), 3);
  ZMNativeResultSetClose(rows);
  EXPECT_EQ(ZMNativePrepStmtExecuteStatement(select), 0);
  EXPECT_EQ(Code(), ZM_SQLE_STATEMENT_NOT_EXECUTABLE);
  ZMNativePrepStmtClose(select);
}

// A plain query takes changes when it can be updated; the others still prepare and read.
TEST_F(StatementExportsTest, PlainQueriesTakeChangesWhenTheyCanBeUpdated) {
  InsertRows({1, 2, 3});
  // Written without FOR UPDATE: the statement has to find out by itself that its rows can be
  // changed.
  ZMPrepStmt* select = Prepare("SELECT a, b FROM m WHERE a > ? ORDER BY a");
  ASSERT_NE(select, nullptr);
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(select, 0, 0), 1) << Code();
  ZMResultSet* rows = Query(select);
  ASSERT_NE(rows, nullptr);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  ASSERT_EQ(ZMNativeResultSetUpdateBegin(rows), 1) << Code();
  ASSERT_EQ(ZMNativeResultSetSetString(rows, 1, u"one"), 1) << Code();
  ASSERT_EQ(ZMNativeResultSetUpdate(rows), 1) << Code();
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  EXPECT_EQ(Int0(rows), 2);
  ASSERT_EQ(ZMNativeResultSetDelete(rows), 1) << Code();
  // The deletion of row 2 does not make the walk skip a row: the next one is key 3.
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(Int0(rows), 3);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(select);
  EXPECT_EQ(ColumnB(), (std::vector<std::string>{"one", "v3"}));

  struct ReadOnlyCase {
    const char* sql;
    int32_t first;
  };
  // Three reasons for not being updatable: an aggregate, a grouping, and the query's own wish to
  // be read only. Row 2 is gone by now, so the count over the table is 2, while each group holds a
  // single row.
  for (const ReadOnlyCase& c : {ReadOnlyCase{"SELECT count(*) FROM m", 2},
                                ReadOnlyCase{"SELECT count(*), b FROM m GROUP BY b ORDER BY b", 1},
                                ReadOnlyCase{"SELECT a, b FROM m ORDER BY a FOR READ ONLY", 1}}) {
    ZMPrepStmt* query = Prepare(c.sql);
    ASSERT_NE(query, nullptr) << c.sql;
    rows = Query(query);
    ASSERT_NE(rows, nullptr) << c.sql;
    ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1) << c.sql;
    EXPECT_EQ(Int0(rows), c.first) << c.sql;
    // The refusal comes when a change is asked for and not at the prepare, so these queries can be
    // read like any other.
    EXPECT_EQ(ZMNativeResultSetUpdateBegin(rows), 0) << c.sql;
    EXPECT_EQ(Code(), ZM_SQLE_QUERY_NOT_UPDATABLE) << c.sql;
    EXPECT_EQ(ZMNativeResultSetDelete(rows), 0) << c.sql;
    EXPECT_EQ(Code(), ZM_SQLE_QUERY_NOT_UPDATABLE) << c.sql;
    // The refusal leaves the result set where it was.
    EXPECT_EQ(Int0(rows), c.first) << c.sql;
    ZMNativeResultSetClose(rows);
    ZMNativePrepStmtClose(query);
  }
  EXPECT_EQ(ColumnB(), (std::vector<std::string>{"one", "v3"}));

  // Asking for an updatable result of a query that cannot give one still fails at prepare.
  ZMPrepStmt* refused = nullptr;
  const std::u16string text = Wide("SELECT count(*) FROM m FOR UPDATE");
  EXPECT_EQ(ZMNativePrepStmtPrepare(connection_, text.c_str(), &refused), 0);
  EXPECT_EQ(Code(), ZM_SQLE_QUERY_NOT_UPDATABLE);
  EXPECT_EQ(refused, nullptr);
}

// A delete through a join must say which table's row goes.
TEST_F(StatementExportsTest, DeleteThroughAJoinNamesItsTable) {
  InsertRows({1, 2});
  Run("CREATE TABLE n (k INTEGER PRIMARY KEY, a INTEGER)");
  Run("INSERT INTO n VALUES (10, 1)");
  Run("INSERT INTO n VALUES (20, 2)");
  // The condition leaves one joined row, key 1 of m beside key 10 of n, so a delete could mean
  // either table.
  ZMPrepStmt* join = Prepare("SELECT m.a, n.k FROM m, n WHERE n.a = m.a AND m.a = 1");
  ASSERT_NE(join, nullptr);
  ZMResultSet* handle = Query(join);
  ASSERT_NE(handle, nullptr);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(handle, &found), 1);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(ZMNativeResultSetDelete(handle), 0);
  EXPECT_EQ(Code(), ZM_SQLE_SEVERAL_TABLES);
  // Naming n settles it. The refused delete before has left the cursor on its row, so no new move
  // is needed.
  EXPECT_TRUE(zm::api::ResultSetOf(handle).DeleteNamed(u"n")) << Code();
  ZMNativeResultSetClose(handle);
  ZMNativePrepStmtClose(join);
  // Both rows of m are still there, and the count below finds one row left in n: the delete took a
  // row from the named table alone.
  EXPECT_EQ(ColumnB(), (std::vector<std::string>{"v1", "v2"}));
  ZMPrepStmt* count = Prepare("SELECT count(*) FROM n");
  ZMResultSet* rows = Query(count);
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  EXPECT_EQ(Int0(rows), 1);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(count);
}

// Each row changed in turn through a walk in the order of a secondary index, either way: every
// row is met once, and none again in its new version.
TEST_F(StatementExportsTest, AWalkThatChangesEachRowMeetsEveryRowOnce) {
  constexpr int32_t kRows = 9;
  Run("CREATE TABLE s (a INTEGER PRIMARY KEY, b INTEGER, c INTEGER)");
  Run("CREATE INDEX s_b ON s (b)");
  for (int32_t i = 1; i <= kRows; ++i) {
    // b runs from 8 down to 0 while a runs from 1 to 9, so the order by b is the reverse of the
    // key order and the two cannot be mixed up.
    Run("INSERT INTO s VALUES (" + std::to_string(i) + ", " + std::to_string(kRows - i) + ", 0)");
  }
  // Both directions work on the same table and add 1 to c in each row, so at the end c has to be 2
  // everywhere.
  for (const bool forward : {true, false}) {
    ZMPrepStmt* select = Prepare("SELECT b, c FROM s WHERE b >= 0 ORDER BY b");
    ASSERT_NE(select, nullptr);
    ZMResultSet* rows = Query(select);
    ASSERT_NE(rows, nullptr);
    if (!forward) {
      // The backward walk starts behind the last row, so that its first Previous lands on the row
      // with the highest b.
      ASSERT_EQ(ZMNativeResultSetAfterLast(rows), 1) << Code();
    }
    std::vector<int32_t> met;
    uint8_t found = 0;
    // At most 19 rounds for 9 rows. A walk that kept meeting the rows it had changed would end
    // here and fail on the comparison, instead of running on for good.
    for (int guard = 0; guard <= 2 * kRows; ++guard) {
      const int32_t moved =
          forward ? ZMNativeResultSetNext(rows, &found) : ZMNativeResultSetPrevious(rows, &found);
      if (moved != 1 || found != 1) break;
      met.push_back(Int0(rows));
      int32_t c = -1;
      ASSERT_EQ(ZMNativeResultSetGetInt32(rows, 1, &c), 1) << Code();
      ASSERT_EQ(ZMNativeResultSetUpdateBegin(rows), 1) << Code();
      ASSERT_EQ(ZMNativeResultSetSetInt32(rows, 1, c + 1), 1) << Code();
      ASSERT_EQ(ZMNativeResultSetUpdate(rows), 1) << Code();
    }
    std::vector<int32_t> expected;
    expected.reserve(kRows);
    // Forward the values of b are 0 to 8, backward 8 to 0, each of them once.
    for (int32_t i = 0; i < kRows; ++i) expected.push_back(forward ? i : kRows - 1 - i);
    EXPECT_EQ(met, expected) << (forward ? "forward" : "backward");
    ZMNativeResultSetClose(rows);
    ZMNativePrepStmtClose(select);
  }
  ZMPrepStmt* check = Prepare("SELECT count(*) FROM s WHERE c = 2");
  ZMResultSet* rows = Query(check);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  // A row missed by one walk would have c at 1 and a row met twice would have 3 or more, so
  // counting the rows with exactly 2 covers both.
  EXPECT_EQ(Int0(rows), kRows);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(check);
}

}  // namespace
// Values go into the parameters themselves: each bind replaces the whole previous value (a
// shorter text leaves nothing of a longer one), integers of every width land in columns of
// another width, and a bind that fails leaves the value or NULL that was bound before.
TEST_F(StatementExportsTest, BindsReplaceTheParameterAndAFailedBindKeepsThePreviousValue) {
  Run("CREATE TABLE n (k INTEGER PRIMARY KEY, s SMALLINT, t VARCHAR(12))");
  ZMPrepStmt* insert = Prepare("INSERT INTO n VALUES (?, ?, ?)");
  ASSERT_NE(insert, nullptr);
  struct Row {
    int64_t k;
    int64_t s;  // INT64_MIN: bound as NULL
    const char16_t* t;
  };
  // ASCII, then text the encoder takes up (two-, three- and four-byte characters), then a
  // shorter text after a longer one, and a text of exactly the column's twelve bytes.
  const Row rows[] = {{1, -32768, u"abcdefghijkl"},
                      {2, 32767, u"x\u00e9\u20ac\U0001F600"},
                      {3, INT64_MIN, u"ab"},
                      {4, 0, u""},
                      {5, 7, u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"}};
  // The same statement is used for all rows, so a remainder of an earlier text would turn up in a
  // later row: ab follows a text of ten bytes, and the empty text follows ab.
  for (const Row& row : rows) {
    ASSERT_EQ(ZMNativePrepStmtSetParameterInt64(insert, 0, row.k), 1) << Code();
    // The marker is far outside SMALLINT, so it cannot be confused with a value meant for the
    // column.
    if (row.s == INT64_MIN) {
      ASSERT_EQ(ZMNativePrepStmtSetParameterNull(insert, 1), 1) << Code();
    } else {
      ASSERT_EQ(ZMNativePrepStmtSetParameterInt64(insert, 1, row.s), 1) << Code();
    }
    ASSERT_EQ(ZMNativePrepStmtSetParameterString(insert, 2, row.t), 1) << Code();
    ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << row.k << ": " << Code();
  }
  // Out of range for SMALLINT and for INTEGER: refused, and the NULL and the key bound before
  // stay, so the next execution inserts key 6 with a NULL.
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt64(insert, 0, 6), 1) << Code();
  ASSERT_EQ(ZMNativePrepStmtSetParameterNull(insert, 1), 1) << Code();
  // 32767 was accepted above, and this is the next number, the first one outside the column's
  // range.
  EXPECT_EQ(ZMNativePrepStmtSetParameterInt64(insert, 1, 32768), 0);
  EXPECT_EQ(Code(), ZM_SQLE_VALUE_OUT_OF_RANGE);
  // Two to the power of 40 does not fit in an INTEGER, so the key stays 6 from the bind before.
  EXPECT_EQ(ZMNativePrepStmtSetParameterUInt64(insert, 0, uint64_t{1} << 40), 0);
  EXPECT_EQ(Code(), ZM_SQLE_VALUE_OUT_OF_RANGE);
  ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
  // A failed bind over a value keeps the value.
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt64(insert, 0, 7), 1) << Code();
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt16(insert, 1, 99), 1) << Code();
  // Fails on its size over a value this time, where the case before failed over a NULL: the 99 has
  // to stay.
  EXPECT_EQ(ZMNativePrepStmtSetParameterDouble(insert, 1, 1e9), 0);
  EXPECT_EQ(Code(), ZM_SQLE_VALUE_OUT_OF_RANGE);
  ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
  ZMNativePrepStmtClose(insert);

  ZMPrepStmt* select = Prepare("SELECT k, s, t FROM n ORDER BY k");
  ZMResultSet* read = Query(select);
  ASSERT_NE(read, nullptr);
  struct Expected {
    int64_t k;
    int64_t s;  // INT64_MIN: NULL
    std::u16string t;
  };
  // Rows 6 and 7 repeat the text of row 5, because the third parameter was not bound again after
  // it: bound values stay through an execution until another bind replaces them.
  const std::vector<Expected> expected = {{1, -32768, u"abcdefghijkl"},
                                          {2, 32767, u"x\u00e9\u20ac\U0001F600"},
                                          {3, INT64_MIN, u"ab"},
                                          {4, 0, u""},
                                          {5, 7, u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
                                          {6, INT64_MIN, u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
                                          {7, 99, u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"}};
  uint8_t found = 0;
  // Walks the rows and the expected list side by side, which depends on the query's order by key.
  for (const Expected& want : expected) {
    ASSERT_EQ(ZMNativeResultSetNext(read, &found), 1) << want.k << ": " << Code();
    int64_t k = 0;
    EXPECT_EQ(ZMNativeResultSetGetInt64(read, 0, &k), 1) << Code();
    EXPECT_EQ(k, want.k);
    uint8_t is_null = 0;
    EXPECT_EQ(ZMNativeResultSetIsNull(read, 1, &is_null), 1);
    // Compares two truth values, so a NULL where a number belongs fails just as a number in place
    // of a NULL does.
    EXPECT_EQ(is_null == 1, want.s == INT64_MIN) << want.k;
    int64_t s = 0;
    if (want.s != INT64_MIN) {
      EXPECT_EQ(ZMNativeResultSetGetInt64(read, 1, &s), 1) << Code();
      EXPECT_EQ(s, want.s) << want.k;
    }
    char16_t t[16] = {};
    EXPECT_EQ(ZMNativeResultSetGetString(read, 2, t, 16), 1) << Code();
    EXPECT_EQ(std::u16string(t), want.t) << want.k;
  }
  // The table ends after the seven expected rows: the refused binds have not caused an extra one.
  EXPECT_EQ(ZMNativeResultSetNext(read, &found), 0);
  ZMNativeResultSetClose(read);
  ZMNativePrepStmtClose(select);
}

}  // namespace zm_test
