// Threads on connections of their own, some on one database and some on databases of their own,
// insert, query and commit at once through the exports. Run under ThreadSanitizer in CI.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "quorvane/zmprov.h"
#include "tests/support/temp_home.h"
#include "tests/zmprov/api/sweep/sweep_workload.h"
#include "zmprov/api/runtime/engine_manager.h"

namespace zm_test {
namespace {

constexpr int kSharedThreads = 3;
constexpr int kOwnThreads = 2;
constexpr int kRowsPerThread = 60;
constexpr int kCommitEvery = 5;
constexpr int32_t kKeysPerThread = 100000;

bool Execute(ZMConnection* connection, const std::string& sql) {
  ZMPrepStmt* statement = nullptr;
  const std::u16string text = Utf16(sql);
  if (ZMNativePrepStmtPrepare(connection, text.c_str(), &statement) != 1) return false;
  const bool ok = ZMNativePrepStmtExecuteStatement(statement) == 1;
  ZMNativePrepStmtClose(statement);
  return ok;
}

// The rows of `owner` in t that the connection sees, or -1 on failure.
int32_t CountOwn(ZMConnection* connection, int32_t owner) {
  ZMPrepStmt* statement = nullptr;
  if (ZMNativePrepStmtPrepare(connection, u"SELECT COUNT(*) FROM t WHERE owner = ?", &statement) !=
      1) {
    return -1;
  }
  int32_t count = -1;
  ZMResultSet* rows = nullptr;
  uint8_t found = 0;
  if (ZMNativePrepStmtSetParameterInt32(statement, 0, owner) == 1 &&
      ZMNativePrepStmtExecuteQuery(statement, &rows) == 1 &&
      ZMNativeResultSetNext(rows, &found) == 1 && found != 0 &&
      ZMNativeResultSetGetInt32(rows, 0, &count) != 1) {
    count = -1;
  }
  if (rows != nullptr) ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(statement);
  return count;
}

// Inserts its rows, committing now and then, and checks after each insert that it sees all of
// them. Returns an empty text, or what went wrong.
std::string Work(const std::u16string& text, int32_t owner) {
  int32_t code = 1;
  ZMConnection* connection = OpenConnection(text, code);
  if (connection == nullptr) return "connect " + std::to_string(code);
  std::string failure;
  ZMPrepStmt* insert = nullptr;
  if (ZMNativePrepStmtPrepare(connection, u"INSERT INTO t VALUES (?, ?)", &insert) != 1) {
    failure = "prepare " + std::to_string(ZMNativeConnGetErrorCode(connection));
  }
  for (int i = 0; failure.empty() && i < kRowsPerThread; ++i) {
    if (ZMNativePrepStmtSetParameterInt32(insert, 0, owner * kKeysPerThread + i) != 1 ||
        ZMNativePrepStmtSetParameterInt32(insert, 1, owner) != 1 ||
        ZMNativePrepStmtExecuteStatement(insert) != 1) {
      failure = "insert " + std::to_string(ZMNativeConnGetErrorCode(connection));
    } else if (const int32_t seen = CountOwn(connection, owner); seen != i + 1) {
      failure = "saw " + std::to_string(seen) + " of " + std::to_string(i + 1);
    } else if (i % kCommitEvery == kCommitEvery - 1 && ZMNativeConnCommit(connection) != 1) {
      failure = "commit " + std::to_string(ZMNativeConnGetErrorCode(connection));
    }
  }
  if (insert != nullptr) ZMNativePrepStmtClose(insert);
  if (failure.empty() && ZMNativeConnCommit(connection) != 1) failure = "last commit";
  ZMNativeConnClose(connection, &code, nullptr);
  return failure;
}

class ConcurrentConnectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zm::runtime::EngineInitialised()) {
      ASSERT_TRUE(zm::runtime::EngineInit());
      started_engine_ = true;
    }
  }
  void TearDown() override {
    if (started_engine_) zm::runtime::EngineFini();
  }

  std::u16string Text(const std::string& name) {
    return Utf16("DBF=" + home_.File(name).string() + ";");
  }

  qv_test::TempHome home_;
  bool started_engine_ = false;
};

TEST_F(ConcurrentConnectionsTest, ThreadsOnSeparateConnectionsInsertQueryAndCommit) {
  int32_t code = 1;
  char16_t error[ZM_ERROR_TEXT_CHARS] = {};
  const std::u16string shared = Text("shared.zdb");
  ASSERT_EQ(ZMNativeDBMgrCreateDatabase(shared.c_str(), nullptr, &code, error), 1) << code;
  // The tables exist before the threads start: a schema change fails while another statement
  // of its database is prepared.
  ZMConnection* keeper = OpenConnection(shared, code);
  ASSERT_NE(keeper, nullptr) << code;
  ASSERT_TRUE(Execute(keeper, "CREATE TABLE t (id integer PRIMARY KEY, owner integer)"));

  // The other databases are stopped again, so that their threads start them.
  std::vector<std::u16string> own;
  for (int i = 0; i < kOwnThreads; ++i) {
    own.push_back(Text("own" + std::to_string(i) + ".zdb"));
    ASSERT_EQ(ZMNativeDBMgrCreateDatabase(own.back().c_str(), nullptr, &code, error), 1) << code;
    ZMConnection* connection = OpenConnection(own.back(), code);
    ASSERT_NE(connection, nullptr) << code;
    ASSERT_TRUE(Execute(connection, "CREATE TABLE t (id integer PRIMARY KEY, owner integer)"));
    ZMNativeConnClose(connection, &code, nullptr);
  }
  std::vector<std::string> failures(kSharedThreads + kOwnThreads);
  std::vector<std::thread> threads;
  threads.reserve(failures.size());
  for (int i = 0; i < kSharedThreads; ++i) {
    threads.emplace_back([&, i] { failures[static_cast<size_t>(i)] = Work(shared, i); });
  }
  for (int i = 0; i < kOwnThreads; ++i) {
    const int owner = kSharedThreads + i;
    threads.emplace_back([&, i, owner] {
      failures[static_cast<size_t>(owner)] = Work(own[static_cast<size_t>(i)], owner);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < failures.size(); ++i) EXPECT_EQ(failures[i], "") << "thread " << i;

  // Every thread's committed rows are there for the connection that stayed open.
  for (int i = 0; i < kSharedThreads; ++i) EXPECT_EQ(CountOwn(keeper, i), kRowsPerThread);
  EXPECT_EQ(ZMNativeConnValidateDatabase(keeper, 1, nullptr), 1);
  ZMNativeConnClose(keeper, &code, nullptr);
  for (int i = 0; i < kOwnThreads; ++i) {
    ZMConnection* connection = OpenConnection(own[static_cast<size_t>(i)], code);
    ASSERT_NE(connection, nullptr) << code;
    EXPECT_EQ(CountOwn(connection, kSharedThreads + i), kRowsPerThread);
    ZMNativeConnClose(connection, &code, nullptr);
  }
}

}  // namespace
}  // namespace zm_test
