#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "quorvane/zmprov.h"
#include "tests/zmprov/api/exports/connection_fixture.h"
#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/runtime/connection_table.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/api/runtime/started_databases.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm_test {
namespace {

using zm::api::ConnectionOf;
using zm::api::ZMConnectionImpl;

constexpr int kConnectionsPerDatabase = 14;

TEST_F(ConnectionExportsTest, OpenReportsEachRefusalAndAcceptsTheUserIdAlias) {
  CreateDatabase();
  struct Case {
    std::string more;
    int32_t code;
    std::u16string text;
  };
  const std::vector<Case> refused = {
      {"foo=1", ZM_SQLE_UNKNOWN_PARAMETER, u"foo"},
      {"UID=txt;PWD=wrong", ZM_SQLE_INVALID_USER_OR_PASSWORD, u""},
      {"user id=txt;PWD=wrong", ZM_SQLE_INVALID_USER_OR_PASSWORD, u""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.more);
    EXPECT_EQ(Open(c.more), nullptr);
    EXPECT_EQ(code_, c.code);
    EXPECT_EQ(std::u16string(text_), c.text);
  }

  // An empty list never reaches the engine.
  EXPECT_EQ(OpenText(u""), nullptr);
  EXPECT_EQ(code_, ZM_SQLE_EMPTY_CONNECTION_STRING);
  EXPECT_EQ(ZMNativeConnOpen(nullptr, &code_, text_), nullptr);
  EXPECT_EQ(code_, ZM_SQLE_EMPTY_CONNECTION_STRING);

  for (const std::string more : {"", "UID=txt;PWD=kqz", "user id=txt;PWD=kqz"}) {
    SCOPED_TRACE(more);
    ZMConnection* connection = Open(more);
    ASSERT_NE(connection, nullptr) << code_;
    EXPECT_EQ(code_, 0);
    EXPECT_EQ(ZMNativeConnCommit(connection), 1);
    Close(connection);
  }
}

TEST_F(ConnectionExportsTest, GrantsUpToFourUsersAndKeepsTheLast) {
  CreateDatabase();
  ZMConnection* connection = Open();
  ASSERT_NE(connection, nullptr) << code_;
  for (const char16_t* user : {u"u2", u"u3", u"u4"}) {
    EXPECT_EQ(ZMNativeConnGrantConnectTo(connection, user, u"pw"), 1);
  }
  EXPECT_EQ(ZMNativeConnGrantConnectTo(connection, u"u5", u"pw"), 0);
  EXPECT_EQ(ZMNativeConnGetErrorCode(connection), ZM_SQLE_USER_TABLE_FULL);

  ZMConnection* granted = Open("UID=u3;PWD=pw");
  ASSERT_NE(granted, nullptr) << code_;
  Close(granted);
  EXPECT_EQ(Open("UID=u3;PWD=other"), nullptr);
  EXPECT_EQ(code_, ZM_SQLE_INVALID_USER_OR_PASSWORD);

  for (const char16_t* user : {u"txt", u"u2", u"u3"}) {
    EXPECT_EQ(ZMNativeConnRevokeConnectFrom(connection, user), 1);
  }
  EXPECT_EQ(ZMNativeConnRevokeConnectFrom(connection, u"u4"), 0);
  EXPECT_EQ(ZMNativeConnGetErrorCode(connection), ZM_SQLE_SYSTEM_TABLE_NOT_CHANGEABLE);
  // A connection with no credentials uses the default ones, which are gone now.
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(code_, ZM_SQLE_INVALID_USER_OR_PASSWORD);
  EXPECT_EQ(ZMNativeConnValidateDatabase(connection, 1, nullptr), 1);
  EXPECT_EQ(ZMNativeConnValidateDatabase(connection, 0, nullptr), 1);
  EXPECT_EQ(ZMNativeConnValidateDatabase(connection, 1, u"missing"), 0);
  EXPECT_EQ(ZMNativeConnGetErrorCode(connection), ZM_SQLE_TABLE_NOT_FOUND);
  Close(connection);
}

TEST_F(ConnectionExportsTest, FifteenthConnectionIsRefusedAndARunningDatabaseStays) {
  // The creating connection counts among the fourteen.
  zm::ErrorRecord record;
  const std::string dbf_text = "DBF=" + Path();
  ZMConnectionImpl* creator = ZMConnectionImpl::CreateDatabase(dbf_text.c_str(), nullptr, &record);
  ASSERT_NE(creator, nullptr) << record.sqlcode;
  EXPECT_EQ(ZMConnectionImpl::CreateDatabase(dbf_text.c_str(), nullptr, &record), nullptr);
  EXPECT_EQ(record.sqlcode, ZM_SQLE_DATABASE_ALREADY_RUNNING);
  std::vector<ZMConnection*> open;
  open.push_back(creator);
  for (int i = 1; i < kConnectionsPerDatabase; ++i) {
    open.push_back(Open());
    ASSERT_NE(open.back(), nullptr) << i << ": " << code_;
  }
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(code_, ZM_SQLE_TOO_MANY_CONNECTIONS);

  const std::u16string dbf = Wide("DBF=" + Path());
  EXPECT_EQ(ZMNativeDBMgrDropDatabase(dbf.c_str(), &code_, text_), 0);
  EXPECT_EQ(code_, ZM_SQLE_DROP_RUNNING_DATABASE);
  EXPECT_EQ(ZMConnectionImpl::CreateDatabase(dbf_text.c_str(), nullptr, &record), nullptr);
  EXPECT_EQ(record.sqlcode, ZM_SQLE_DATABASE_ALREADY_RUNNING);

  for (ZMConnection* connection : open) Close(connection);
  // With the last connection gone the database has stopped, so it can be dropped.
  EXPECT_EQ(ZMNativeDBMgrDropDatabase(dbf.c_str(), &code_, text_), 1);
}

// Counts the closes of the children a connection holds, in order.
struct Child : zm::api::ZMCPPChildObject {
  Child(int id_in, std::vector<int>& closed_in) : id(id_in), closed(closed_in) {}
  void Close() override {
    closed.push_back(id);
    Parent()->UnlinkChild(*this);
  }
  int id;
  std::vector<int>& closed;
};

// Sets or clears the mark of a running synchronization on the connection's database.
void MarkSynchronizing(ZMConnection* handle, bool on) {
  zm::SQLCA& sqlca = zm::api::ConnectionOf(handle).GetSQLCA();
  const zm::ErrorRecord kept = zm::StatusOf(sqlca);
  {
    zm::EngineLockGuard lock(sqlca);
    const zm::runtime::ConnectionEntry* entry = zm::runtime::SlotRecord(sqlca.ConnectionSlot());
    ASSERT_NE(entry, nullptr);
    zm::DatabaseObject* database = zm::runtime::StartedDatabaseAt(entry->database_index);
    ASSERT_NE(database, nullptr);
    database->synchronizing_connection = on ? entry->connection_number : zm::kNoConnectionNumber;
  }
  zm::CopyErrorRecordToSqlca(sqlca, kept);
}

TEST_F(ConnectionExportsTest, CloseWhileSynchronizingLeavesConnectionChildrenAndStatus) {
  CreateDatabase();
  ZMConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  std::vector<int> closed;
  Child first(1, closed);
  Child second(2, closed);
  zm::api::ZMConnectionImpl& impl = zm::api::ConnectionOf(connection);
  impl.LinkChild(first);
  impl.LinkChild(second);
  // A failed call leaves a status with a parameter, which the refused close must not touch.
  uint8_t is_null = 0;
  EXPECT_EQ(ZMNativeConnGetDatabaseProperty(connection, u"nothing", nullptr, 0, &is_null), 0);
  ASSERT_EQ(ZMNativeConnGetErrorCode(connection), ZM_SQLE_UNKNOWN_PROPERTY);

  MarkSynchronizing(connection, true);
  std::array<char16_t, ZM_ERROR_TEXT_CHARS> text{u'#'};
  ZMNativeConnClose(connection, &code_, text.data());
  EXPECT_EQ(code_, ZM_SQLE_DISCONNECT_WHILE_SYNCHRONIZING);
  EXPECT_EQ(text[0], u'\0');
  EXPECT_EQ(impl.ChildCount(), 2u);
  EXPECT_TRUE(closed.empty());
  EXPECT_EQ(ZMNativeConnGetErrorCode(connection), ZM_SQLE_UNKNOWN_PROPERTY);
  std::array<char16_t, 16> parameter{};
  EXPECT_EQ(ZMNativeConnGetErrorParameter(connection, 0, parameter.data(),
                                          static_cast<int32_t>(parameter.size())),
            8);
  EXPECT_EQ(std::u16string(parameter.data()), u"nothing");

  MarkSynchronizing(connection, false);
  Close(connection);
  EXPECT_EQ(closed, (std::vector<int>{2, 1}));
}

TEST_F(ConnectionExportsTest, DatabasePropertyKeepsLongTextsAndReportsNullApart) {
  // A path longer than the connection's text buffers start with.
  const std::string name = std::string(150, 'p') + ".zdb";
  CreateDatabase("", name);
  ZMConnection* connection = Open("", name);
  ASSERT_NE(connection, nullptr) << code_;

  std::vector<char16_t> buffer(512, u'#');
  uint8_t is_null = 7;
  EXPECT_EQ(ZMNativeConnGetDatabaseProperty(connection, u"File", buffer.data(), 512, &is_null), 1);
  EXPECT_EQ(is_null, 0);
  EXPECT_EQ(Narrow(buffer.data()), Path(name));

  // Cut to the caller's capacity.
  EXPECT_EQ(ZMNativeConnGetDatabaseProperty(connection, u"File", buffer.data(), 5, &is_null), 1);
  EXPECT_EQ(std::u16string(buffer.data()), Wide(Path(name).substr(0, 4)));

  // A property without a value is NULL, with success.
  EXPECT_EQ(
      ZMNativeConnGetDatabaseProperty(connection, u"tw_remote_id", buffer.data(), 512, &is_null),
      1);
  EXPECT_EQ(is_null, 1);
  EXPECT_EQ(buffer[0], u'\0');

  EXPECT_EQ(zm::api::ConnectionOf(connection).GetDatabasePropertyInt(u"ConnCount"), 1u);
  EXPECT_EQ(zm::api::ConnectionOf(connection).GetDatabasePropertyInt(u"tw_remote_id"), 0u);
  Close(connection);
}

TEST_F(ConnectionExportsTest, SynchronizationDeleteFlagAnswersItsFormerStateAndNothingWaits) {
  CreateDatabase();
  ZMConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  zm::api::ZMConnectionImpl& impl = zm::api::ConnectionOf(connection);
  EXPECT_TRUE(impl.StopSynchronizationDelete());
  EXPECT_FALSE(impl.StopSynchronizationDelete());
  EXPECT_EQ(ZMNativeConnStopSynchronizationDelete(connection), 1);
  EXPECT_EQ(ZMNativeConnStartSynchronizationDelete(connection), 1);
  EXPECT_TRUE(impl.StopSynchronizationDelete());
  uint64_t identity = 9;
  EXPECT_EQ(ZMNativeConnGetLastIdentity(connection, &identity), 1);
  EXPECT_EQ(identity, 0u);
  int32_t rows = -1;
  EXPECT_EQ(ZMNativeConnCountUploadRows(connection, u"", 0, &rows), 1);
  EXPECT_EQ(rows, 0);
  Close(connection);
}

TEST_F(ConnectionExportsTest, LastDownloadTimeOfANeverSynchronizedPublicationIs1900) {
  CreateDatabase();
  ZMConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  NativeTimestamp time{2024, 2, 29, 23, 59, 59, 999};
  EXPECT_EQ(ZMNativeConnGetLastDownloadTime(connection, u"", &time), 1);
  EXPECT_EQ(time.year, 1900);
  EXPECT_EQ(time.month, 1);
  EXPECT_EQ(time.day, 1);
  EXPECT_EQ(time.hour + time.minute + time.second + time.millisecond, 0);
  EXPECT_EQ(ZMNativeConnResetLastDownloadTime(connection, u""), 1);

  // An unknown publication fails and leaves the caller's record as it was.
  time.year = 1999;
  EXPECT_EQ(ZMNativeConnGetLastDownloadTime(connection, u"nope", &time), 0);
  EXPECT_EQ(ZMNativeConnGetErrorCode(connection), ZM_SQLE_PUBLICATION_NOT_FOUND);
  EXPECT_EQ(time.year, 1999);
  EXPECT_EQ(ZMNativeConnResetLastDownloadTime(connection, u"nope"), 0);

  // One publication at a time: a list of two is refused and leaves the record as it was too.
  ZMConnectionImpl& impl = ConnectionOf(connection);
  ASSERT_TRUE(impl.ExecuteStatement(u"CREATE TABLE t (a integer PRIMARY KEY)"));
  ASSERT_TRUE(impl.ExecuteStatement(u"CREATE PUBLICATION p1 (TABLE t)"));
  ASSERT_TRUE(impl.ExecuteStatement(u"CREATE PUBLICATION p2 (TABLE t)"));
  EXPECT_EQ(ZMNativeConnGetLastDownloadTime(connection, u"p1,p2", &time), 0);
  EXPECT_EQ(ZMNativeConnGetErrorCode(connection), ZM_SQLE_TOO_MANY_PUBLICATIONS);
  EXPECT_EQ(time.year, 1999);
  EXPECT_EQ(ZMNativeConnGetLastDownloadTime(connection, u"p2", &time), 1);
  EXPECT_EQ(time.year, 1900);
  Close(connection);
}

TEST_F(ConnectionExportsTest, ChangedKeyOpensTheDatabaseAsAConnectGivesIt) {
  CreateDatabase("DBKEY=old");
  ZMConnection* connection = Open("DBKEY=old");
  ASSERT_NE(connection, nullptr) << code_;
  const std::u16string key = u"cl\u00e9-\u65b0";
  EXPECT_EQ(ZMNativeConnChangeEncryptionKey(connection, key.c_str()), 1)
      << ZMNativeConnGetErrorCode(connection);
  Close(connection);

  EXPECT_EQ(Open("DBKEY=old"), nullptr);
  EXPECT_LT(code_, 0);
  connection = OpenText(Wide("DBF=" + Path() + ";DBKEY=") + key);
  ASSERT_NE(connection, nullptr) << code_;
  Close(connection);
}

// Counts the rows of t through a typed one-value query.
uint32_t RowCount(ZMConnection* connection) {
  uint32_t rows = 0;
  const char16_t* const no_arguments[] = {nullptr};
  EXPECT_TRUE(ConnectionOf(connection)
                  .ExecuteWithTypedResult(&rows, sizeof(rows),
                                          static_cast<uint8_t>(zm::api::TypedResult::kUInt32),
                                          u"SELECT count(*) FROM t", no_arguments));
  return rows;
}

TEST_F(ConnectionExportsTest, RollbackKeepsCommittedRowsAndCloseEndsEveryChild) {
  CreateDatabase();
  ZMConnection* connection = Open();
  ASSERT_NE(connection, nullptr) << code_;
  ZMConnectionImpl& impl = ConnectionOf(connection);
  ASSERT_TRUE(impl.ExecuteStatement(u"CREATE TABLE t (id INT PRIMARY KEY)"));
  ZMPrepStmt* insert_one = nullptr;
  ZMPrepStmt* insert_two = nullptr;
  ASSERT_EQ(ZMNativePrepStmtPrepare(connection, u"INSERT INTO t VALUES (1)", &insert_one), 1);
  ASSERT_EQ(ZMNativePrepStmtPrepare(connection, u"INSERT INTO t VALUES (2)", &insert_two), 1);
  EXPECT_EQ(ZMNativePrepStmtExecuteStatement(insert_one), 1);
  EXPECT_EQ(ZMNativeConnCommit(connection), 1);
  EXPECT_EQ(ZMNativePrepStmtExecuteStatement(insert_two), 1);
  EXPECT_EQ(RowCount(connection), 2u);
  EXPECT_EQ(ZMNativeConnRollback(connection), 1);
  EXPECT_EQ(RowCount(connection), 1u);

  // Two statements, a table and the schema stay open; the close ends them all first.
  ZMTable* table = nullptr;
  ASSERT_EQ(ZMNativeConnOpenTable(connection, u"t", nullptr, &table), 1);
  ZMDatabaseSchema* schema = nullptr;
  ASSERT_EQ(ZMNativeConnGetSchema(connection, &schema), 1);
  EXPECT_EQ(impl.ChildCount(), 4u);
  Close(connection);

  connection = Open();
  ASSERT_NE(connection, nullptr) << code_;
  EXPECT_EQ(RowCount(connection), 1u);
  Close(connection);
}

}  // namespace
}  // namespace zm_test
