/*
 * Exercises the runtime calls that create, start, connect to, commit on, disconnect from, stop and
 * drop databases on behalf of an SQLCA. A connect yields a slot, which becomes the SQLCA's current
 * one; entering the engine lock with that SQLCA then selects the slot's database and connection
 * number in engine_context. A database starts with its first connection and stops with its last,
 * and many checks watch this through Running. The authenticator is process-wide, so the tests that
 * install one remove it at their end. The thread tests use SQLCAs of their own to show that status
 * and selection do not mix.
 */
#include "zmprov/api/runtime/runtime_connections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_home.h"
#include "zmprov/api/runtime/connection_table.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/api/runtime/started_databases.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

constexpr std::string_view kWrongPassword = "wrong";

// Stands in for the user table: every user but one with the wrong password may connect.
bool AcceptAllButWrong(DatabaseObject&, std::string_view, std::string_view password) {
  // The error has to be set before returning false, as its code is what the failed connect shows
  // in the SQLCA.
  if (password == kWrongPassword) {
    SetError(SqlCode::kInvalidUserOrPassword);
    return false;
  }
  return true;
}

// Reads the text of error parameter n as a string; the buffer starts zeroed, so a parameter that
// is not written reads as empty.
std::string Param(const SQLCA& sqlca, size_t n) {
  std::array<char, 80> buffer{};
  GetSqlcaParam(sqlca, n, buffer);
  return buffer.data();
}

// Gives each test a temporary folder and one attached SQLCA. TearDown detaches it, which closes
// whatever connections the test left open before the folder member is destroyed.
class RuntimeConnectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConnectAuthenticator(AcceptAllButWrong);
    ASSERT_TRUE(AttachSqlca(a_));
  }
  void TearDown() override {
    DetachSqlca(a_);
    SetConnectAuthenticator(nullptr);
  }
  std::string Dbf(const std::string& name) const { return "DBF=" + home_.File(name).string(); }
  // Creates the file and connects a_ to it. The separator is added even when there is nothing more
  // to say, so "a.zdb" alone ends in a semicolon, which the parser accepts.
  int32_t Create(const std::string& name, const std::string& more = "") {
    return RuntimeCreateDatabase(a_, (Dbf(name) + ";" + more).c_str(), nullptr);
  }
  // Looks the database up by its path among the started ones. It takes the engine lock itself, so
  // the tests call it outside their own locked blocks.
  bool Running(const std::string& name) {
    EngineLockGuard lock(a_);
    DatabaseFileContext context;
    context.db_path = home_.File(name).string();
    return FindStartedDatabase(context).has_value();
  }

  qv_test::TempHome home_;
  SQLCA a_{};
};

TEST_F(RuntimeConnectionsTest, CreateConnectAndStopWithTheLastConnection) {
  const int32_t slot = Create("a.zdb");
  ASSERT_NE(slot, kNoSlot) << a_.sqlcode;
  EXPECT_EQ(a_.ConnectionSlot(), slot);
  EXPECT_EQ(DatabaseConnectionCount(a_), 1u);
  EXPECT_TRUE(RuntimeCommit(a_));

  // While it runs it cannot be created or dropped, also through another spelling of its path.
  EXPECT_EQ(
      RuntimeCreateDatabase(a_, ("DBF=" + home_.Path().string() + "/./a.zdb").c_str(), nullptr),
      kNoSlot);
  EXPECT_EQ(a_.Code(), SqlCode::kDatabaseAlreadyRunning);
  EXPECT_FALSE(RuntimeDropDatabase(a_, Dbf("a.zdb").c_str()));
  EXPECT_EQ(a_.Code(), SqlCode::kDropRunningDatabase);
  EXPECT_EQ(Param(a_, 1), home_.File("a.zdb").string());

  const int32_t second =
      RuntimeConnect(a_, (Dbf("a.zdb") + ";CON=two").c_str(), nullptr, nullptr, nullptr);
  ASSERT_NE(second, kNoSlot);
  EXPECT_EQ(DatabaseConnectionCount(a_), 2u);
  // The second connection keeps the database running; only the disconnect after it stops the
  // database.
  RuntimeDisconnectSlot(a_, static_cast<uint8_t>(slot));
  EXPECT_TRUE(Running("a.zdb"));
  RuntimeDisconnectSlot(a_, static_cast<uint8_t>(second));
  EXPECT_EQ(a_.sqlcode, 0);
  EXPECT_FALSE(Running("a.zdb"));
  // The slot was freed just above, so a second disconnect of it is reported as an error rather
  // than passed over.
  RuntimeDisconnectSlot(a_, static_cast<uint8_t>(second));
  EXPECT_EQ(a_.Code(), SqlCode::kNotConnected);

  // A later connect starts it again; then it may go.
  ASSERT_NE(RuntimeConnect(a_, Dbf("a.zdb").c_str(), nullptr, nullptr, nullptr), kNoSlot);
  // A successful connect makes its slot current, which is why the slot can be read from the SQLCA
  // here.
  RuntimeDisconnectSlot(a_, a_.ConnectionSlot());
  EXPECT_TRUE(RuntimeDropDatabase(a_, Dbf("a.zdb").c_str()));
  EXPECT_FALSE(std::filesystem::exists(home_.File("a.zdb")));
}

// Every entry selects the database of the SQLCA's current slot, also when the slot's record
// was given to a connection of another database meanwhile.
TEST_F(RuntimeConnectionsTest, EachEntrySelectsWhatTheSlotHoldsNow) {
  const int32_t x = Create("x.zdb");
  // The name is needed because a_ already holds an unnamed connection, and an SQLCA may have only
  // one.
  const int32_t y = Create("y.zdb", "CON=y");
  ASSERT_NE(x, kNoSlot);
  ASSERT_NE(y, kNoSlot);
  // Returns what the engine selects for a slot. The slot must be set before the guard is built,
  // since entering the lock is what makes the selection, and both values are read while the lock
  // is held.
  const auto selected = [this](int32_t slot) {
    a_.SetConnectionSlot(static_cast<uint8_t>(slot));
    EngineLockGuard lock(a_);
    return std::make_pair(CurrentDatabase(), engine_context.connection_number);
  };
  const auto on_x = selected(x);
  const auto on_y = selected(y);
  ASSERT_NE(on_x.first, nullptr);
  ASSERT_NE(on_y.first, nullptr);
  EXPECT_NE(on_x.first, on_y.first);
  // Coming back from y selects x anew; the repeat below covers entering twice with the same slot.
  EXPECT_EQ(selected(x), on_x);
  EXPECT_EQ(selected(x), on_x);

  RuntimeDisconnectSlot(a_, static_cast<uint8_t>(x));
  EXPECT_FALSE(Running("x.zdb"));
  const int32_t again =
      RuntimeConnect(a_, (Dbf("y.zdb") + ";CON=again").c_str(), nullptr, nullptr, nullptr);
  // The rest of the test depends on this reuse: the number in x now belongs to a connection on the
  // other database, so a selection remembered by slot number would be stale.
  ASSERT_EQ(again, x);
  const auto reused = selected(x);
  // Slot x now leads to y's database, but with a connection number of its own.
  EXPECT_EQ(reused.first, on_y.first);
  EXPECT_NE(reused.second, on_y.second);
  EXPECT_EQ(selected(y), on_y);

  RuntimeDisconnectSlot(a_, static_cast<uint8_t>(x));
  // An emptied slot selects no database and no connection, and nothing of the previous selection
  // may remain.
  EXPECT_EQ(selected(x).first, nullptr);
  EXPECT_EQ(selected(x).second, kNoConnectionNumber);
  EXPECT_EQ(selected(y), on_y);
}

TEST_F(RuntimeConnectionsTest, NamesAndLimitsOfConnections) {
  ASSERT_NE(Create("n.zdb"), kNoSlot);
  // A second unnamed connection of the same SQLCA is refused; named ones are not.
  EXPECT_EQ(RuntimeConnect(a_, Dbf("n.zdb").c_str(), nullptr, nullptr, nullptr), kNoSlot);
  EXPECT_EQ(a_.Code(), SqlCode::kConnectionNameInUse);
  // Thirteen named connections join the unnamed one from Create, which makes 14, the most one
  // SQLCA can hold here.
  for (int i = 1; i < 14; ++i) {
    EXPECT_NE(RuntimeConnect(a_, Dbf("n.zdb").c_str(), nullptr, nullptr,
                             ("c" + std::to_string(i)).c_str()),
              kNoSlot)
        << i;
  }
  // The name c14 is still unused, so the refusal comes from the limit and not from a name clash.
  EXPECT_EQ(RuntimeConnect(a_, Dbf("n.zdb").c_str(), nullptr, nullptr, "c14"), kNoSlot);
  EXPECT_EQ(a_.Code(), SqlCode::kTooManyConnections);
  EXPECT_EQ(DatabaseConnectionCount(a_), 14u);
  // Detaching disconnects them all and stops the database (the fixture attached once more).
  ASSERT_TRUE(AttachSqlca(a_));
  DetachSqlca(a_);
  EXPECT_FALSE(Running("n.zdb"));
  EXPECT_EQ(a_.sqlcode, 0);
}

TEST_F(RuntimeConnectionsTest, FailedConnectsLeaveNothingBehind) {
  // A wrong password: the database started only for the connect is stopped again.
  EXPECT_EQ(RuntimeCreateDatabase(a_, (Dbf("p.zdb") + ";PWD=wrong").c_str(), nullptr), kNoSlot);
  EXPECT_EQ(a_.Code(), SqlCode::kInvalidUserOrPassword);
  EXPECT_FALSE(Running("p.zdb"));
  // This time the wrong password comes as an argument of its own and not inside the connection
  // text.
  EXPECT_EQ(RuntimeConnect(a_, Dbf("p.zdb").c_str(), nullptr, "wrong", nullptr), kNoSlot);
  EXPECT_EQ(a_.Code(), SqlCode::kInvalidUserOrPassword);
  EXPECT_FALSE(Running("p.zdb"));
  EXPECT_EQ(a_.ConnectionSlot(), kNoConnectionSlot);
  {
    EngineLockGuard lock(a_);
    // A record that was never made and one without an owner both count as a free slot.
    EXPECT_EQ(SlotRecord(0) == nullptr || SlotRecord(0)->owner == nullptr, true);
  }

  EXPECT_EQ(RuntimeConnect(a_, (Dbf("p.zdb") + ";foo=1").c_str(), nullptr, nullptr, nullptr),
            kNoSlot);
  EXPECT_EQ(a_.Code(), SqlCode::kUnknownParameter);
  EXPECT_EQ(Param(a_, 1), "foo");
  EXPECT_EQ(RuntimeConnect(a_, home_.File("missing.zdb").c_str(), nullptr, nullptr, nullptr),
            kNoSlot);
  EXPECT_NE(a_.sqlcode, 0);
  // Nothing has p.zdb running after the failed connects, so there is nothing to stop, and a_ has
  // no connection to commit on either.
  RuntimeStopDatabase(a_, Dbf("p.zdb").c_str());
  EXPECT_EQ(a_.Code(), SqlCode::kConnectionNotFound);
  EXPECT_FALSE(RuntimeCommit(a_));
  EXPECT_EQ(a_.Code(), SqlCode::kNotConnected);
}

TEST_F(RuntimeConnectionsTest, ConnectWithoutFileTakesTheOneRunningDatabase) {
  ASSERT_NE(Create("one.zdb"), kNoSlot);
  SQLCA b{};
  ASSERT_TRUE(AttachSqlca(b));
  // The text names a user but no file. With exactly one database running the choice is clear, and
  // the count of 2 shows that b joined it.
  EXPECT_NE(RuntimeConnect(b, "UID=TXT", nullptr, nullptr, nullptr), kNoSlot);
  EXPECT_EQ(DatabaseConnectionCount(b), 2u);
  ASSERT_NE(RuntimeCreateDatabase(a_, (Dbf("two.zdb") + ";CON=2").c_str(), nullptr), kNoSlot);
  SQLCA c{};
  ASSERT_TRUE(AttachSqlca(c));
  // Two databases are running now, so the same text no longer settles on one and is refused
  // instead of picking either.
  EXPECT_EQ(RuntimeConnect(c, "UID=TXT", nullptr, nullptr, nullptr), kNoSlot);
  EXPECT_EQ(c.Code(), SqlCode::kNoDatabaseNamed);
  // By name: the file's base name.
  EXPECT_NE(RuntimeConnect(c, "DBN=two", nullptr, nullptr, nullptr), kNoSlot);
  // Slot records point at their owning SQLCA, so the local ones are detached before they go out of
  // scope.
  DetachSqlca(c);
  DetachSqlca(b);
}

TEST_F(RuntimeConnectionsTest, SynchronizingConnectionIsNotDisconnected) {
  const int32_t slot = Create("s.zdb");
  ASSERT_NE(slot, kNoSlot);
  uint8_t number = 0;
  {
    EngineLockGuard lock(a_);
    // The slot and the connection number are different things: the first belongs to the SQLCA, the
    // second identifies the connection inside its database, and the synchronizing mark uses the
    // second.
    number = SlotRecord(static_cast<uint8_t>(slot))->connection_number;
    CurrentDatabase()->synchronizing_connection = number;
  }
  RuntimeDisconnectSlot(a_, static_cast<uint8_t>(slot));
  EXPECT_EQ(a_.Code(), SqlCode::kDisconnectWhileSynchronizing);
  EXPECT_TRUE(Running("s.zdb"));
  // The refused disconnect must leave the connection fully usable.
  EXPECT_TRUE(RuntimeCommit(a_));
  {
    EngineLockGuard lock(a_);
    // Clearing the mark lets the same disconnect succeed.
    CurrentDatabase()->synchronizing_connection = kNoConnectionNumber;
  }
  RuntimeDisconnectSlot(a_, static_cast<uint8_t>(slot));
  EXPECT_FALSE(Running("s.zdb"));
}

TEST_F(RuntimeConnectionsTest, ThirtyThirdDatabaseIsRefused) {
  // Sized once and never grown, because the attached SQLCAs have to keep their addresses. One
  // owner for each database also lets every connection stay unnamed.
  std::vector<SQLCA> owners(32);
  for (size_t i = 0; i < owners.size(); ++i) {
    ASSERT_TRUE(AttachSqlca(owners[i]));
    ASSERT_NE(
        RuntimeCreateDatabase(owners[i], Dbf("m" + std::to_string(i) + ".zdb").c_str(), nullptr),
        kNoSlot)
        << i << " " << owners[i].sqlcode;
  }
  // With m0 to m31 running all 32 places are taken. The error's parameter names the operation that
  // hit the limit.
  EXPECT_EQ(Create("last.zdb"), kNoSlot);
  EXPECT_EQ(a_.Code(), SqlCode::kResourceLimit);
  EXPECT_EQ(Param(a_, 1), "START DATABASE");
  for (SQLCA& owner : owners) DetachSqlca(owner);
  EXPECT_FALSE(Running("m0.zdb"));
}

TEST_F(RuntimeConnectionsTest, NoConnectWithoutAnAuthenticator) {
  // Without an authenticator connects are refused, not let through, and the database started for
  // the attempt is stopped again.
  SetConnectAuthenticator(nullptr);
  EXPECT_EQ(Create("x.zdb"), kNoSlot);
  EXPECT_EQ(a_.Code(), SqlCode::kInvalidUserOrPassword);
  EXPECT_FALSE(Running("x.zdb"));
}

}  // namespace
}  // namespace zm::runtime

namespace zm::runtime {
namespace {

// Threads on connections of their own connect, commit and disconnect at once; each sees only
// its own connection and status.
TEST(RuntimeConnectionsThreadTest, ThreadsWorkOnConnectionsOfTheirOwn) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20;
  qv_test::TempHome home;
  SetConnectAuthenticator(AcceptAllButWrong);
  // Holds one connection throughout, so the database is not stopped and started each time the last
  // worker leaves.
  SQLCA keeper{};
  ASSERT_TRUE(AttachSqlca(keeper));
  const std::string dbf = "DBF=" + home.File("t.zdb").string();
  ASSERT_NE(RuntimeCreateDatabase(keeper, dbf.c_str(), nullptr), kNoSlot);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // The loop variable is captured by value because it changes while the threads run; everything
    // else is shared by reference and outlives the join.
    threads.emplace_back([&, t] {
      SQLCA mine{};
      if (!AttachSqlca(mine)) {
        ++failures;
        return;
      }
      const std::string text = dbf + ";CON=w" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        // Even rounds use the wrong password and odd rounds none, so of 20 rounds 10 must fail and
        // 10 succeed, while other threads are doing the opposite or the same.
        const int32_t slot =
            RuntimeConnect(mine, text.c_str(), nullptr, i % 2 == 0 ? "wrong" : nullptr, nullptr);
        if (i % 2 == 0) {
          if (slot != kNoSlot || mine.Code() != SqlCode::kInvalidUserOrPassword) ++failures;
          continue;
        }
        // At least 2 means the keeper and this thread; the other workers may push the count up to
        // 5 at that moment, so an exact number cannot be expected.
        if (slot == kNoSlot || !RuntimeCommit(mine) || DatabaseConnectionCount(mine) < 2) {
          ++failures;
        }
        RuntimeDisconnectSlot(mine, static_cast<uint8_t>(slot));
        if (mine.sqlcode != 0) ++failures;
      }
      DetachSqlca(mine);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // Read after the joins, when only the keeper's connection may be left.
  EXPECT_EQ(DatabaseConnectionCount(keeper), 1u);
  DetachSqlca(keeper);
  SetConnectAuthenticator(nullptr);
}

}  // namespace
}  // namespace zm::runtime

namespace zm::runtime {
namespace {

TEST_F(RuntimeConnectionsTest, ConnectionsByNameAndTheInternalConnection) {
  const int32_t first = Create("i.zdb", "CON=first");
  ASSERT_NE(first, kNoSlot);
  const int32_t second = RuntimeConnect(a_, Dbf("i.zdb").c_str(), nullptr, nullptr, nullptr);
  ASSERT_NE(second, kNoSlot);
  EXPECT_EQ(a_.ConnectionSlot(), second);
  EXPECT_EQ(RuntimeFindConnection(a_, "first"), first);
  // A null name stands for the unnamed connection, not the current one: two lines below it finds
  // second again although first is current.
  EXPECT_EQ(RuntimeFindConnection(a_, nullptr), second);
  EXPECT_EQ(RuntimeSetConnectionByName(a_, "first"), first);
  EXPECT_EQ(a_.ConnectionSlot(), first);
  EXPECT_EQ(RuntimeSetConnectionByName(a_, nullptr), second);
  EXPECT_EQ(RuntimeSetConnectionByName(a_, "third"), kNoConnectionSlot);
  EXPECT_EQ(a_.Code(), SqlCode::kNotConnected);
  // The failed choice by name leaves the current slot where it was.
  EXPECT_EQ(a_.ConnectionSlot(), second);

  EngineLockGuard lock(a_);
  const uint8_t number = engine_context.connection_number;
  // Switches the engine to the database's internal connection and returns the number that was
  // current, which the caller must hand back to LeaveInternalConnection.
  const std::optional<uint8_t> previous = EnterInternalConnection();
  ASSERT_TRUE(previous.has_value());
  EXPECT_EQ(*previous, number);
  EXPECT_EQ(engine_context.connection_number, kInternalConnectionNumber);
  // The internal connection can be entered once at a time; a nested entry gives no value and sets
  // an error.
  EXPECT_FALSE(EnterInternalConnection().has_value());
  EXPECT_EQ(a_.Code(), SqlCode::kInternalConnectionBusy);
  // Drops the expected error so that it is not still pending for the rest of this locked section.
  DiscardPendingError();
  LeaveInternalConnection(*previous);
  EXPECT_EQ(engine_context.connection_number, number);
  // Leaving also clears the owner of the internal entry, which is what allows the next entry to
  // succeed.
  EXPECT_EQ(CurrentDatabase()->connections[kInternalConnectionNumber].owner, nullptr);
  const std::optional<uint8_t> again = EnterInternalConnection();
  ASSERT_TRUE(again.has_value());
  LeaveInternalConnection(*again);
}

}  // namespace
}  // namespace zm::runtime

namespace zm::runtime {
namespace {

// A call that waits outside the engine (as a notification wait does) gives the lock up; a
// failed connect of another thread meanwhile does not leak into it.
TEST(RuntimeConnectionsThreadTest, SuspendedCallResumesWithItsOwnConnection) {
  qv_test::TempHome home;
  SetConnectAuthenticator(AcceptAllButWrong);
  SQLCA waiter{};
  SQLCA other{};
  ASSERT_TRUE(AttachSqlca(waiter));
  ASSERT_TRUE(AttachSqlca(other));
  const std::string dbf = "DBF=" + home.File("w.zdb").string();
  ASSERT_NE(RuntimeCreateDatabase(waiter, dbf.c_str(), nullptr), kNoSlot);
  // The two promises fix the order: the waiting thread suspends, the main thread fails its
  // connect, and only then does the waiting thread resume.
  std::promise<void> suspended;
  std::promise<void> other_done;
  std::thread waiting([&] {
    EngineLockGuard lock(waiter);
    DatabaseObject* mine = CurrentDatabase();
    const uint8_t number = engine_context.connection_number;
    EngineContext saved;
    // Puts the context into saved and gives up the lock. The signal comes after it, as the main
    // thread could not enter the engine while this thread held the lock.
    SuspendEngine(saved, false, nullptr);
    suspended.set_value();
    other_done.get_future().wait();
    ResumeEngine(saved, nullptr);
    // The failed connect used the engine in between, so the SQLCA, the pending error, the database
    // and the connection number must all come back from saved.
    EXPECT_EQ(engine_context.sqlca, &waiter);
    EXPECT_FALSE(ErrorPending());
    EXPECT_EQ(CurrentDatabase(), mine);
    EXPECT_EQ(engine_context.connection_number, number);
  });
  suspended.get_future().wait();
  EXPECT_EQ(RuntimeConnect(other, dbf.c_str(), nullptr, "wrong", nullptr), kNoSlot);
  EXPECT_EQ(other.Code(), SqlCode::kInvalidUserOrPassword);
  other_done.set_value();
  // The waiter's SQLCA is read only after the join, when the other thread no longer uses it.
  waiting.join();
  EXPECT_EQ(waiter.sqlcode, 0);
  EXPECT_TRUE(RuntimeCommit(waiter));
  DetachSqlca(other);
  DetachSqlca(waiter);
  SetConnectAuthenticator(nullptr);
}

}  // namespace
}  // namespace zm::runtime

namespace zm::runtime {
namespace {

TEST_F(RuntimeConnectionsTest, WideTwinsConvertTheirTexts) {
  // The folder is plain ASCII; the file name is not.
  const std::string folder = home_.Path().string() + "/";
  // The same file name in UTF-8, where U+00E9 is the bytes C3 A9; finding this path on disk proves
  // that the wide text was converted and not cut to single bytes.
  const std::string path = folder + "w\xc3\xa9.zdb";
  const std::u16string dbf =
      u"DBF=" + std::u16string(folder.begin(), folder.end()) + u"w\u00e9.zdb";
  const int32_t slot = RuntimeCreateDatabaseWide(a_, dbf.c_str(), nullptr);
  ASSERT_NE(slot, kNoSlot) << a_.sqlcode;
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_NE(RuntimeConnectWide(a_, dbf.c_str(), nullptr, nullptr, u"second"), kNoSlot);
  EXPECT_EQ(RuntimeConnectWide(a_, dbf.c_str(), u"TXT", u"wrong", u"third"), kNoSlot);
  EXPECT_EQ(a_.Code(), SqlCode::kInvalidUserOrPassword);
  // The connections from the create and from "second" are still open here, and the stop succeeds
  // all the same.
  RuntimeStopDatabaseWide(a_, dbf.c_str());
  EXPECT_EQ(a_.sqlcode, 0);
  EXPECT_TRUE(RuntimeStartDatabaseWide(a_, dbf.c_str()));
  // Started without a connect, the database is stopped explicitly, as a drop refuses one that is
  // running.
  RuntimeStopDatabaseWide(a_, dbf.c_str());
  EXPECT_TRUE(RuntimeDropDatabaseWide(a_, dbf.c_str()));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace zm::runtime
