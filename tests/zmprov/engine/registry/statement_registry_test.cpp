/*
 * Checks how StatementRegistry hands out handles, finds prepared statements by handle or name, and
 * frees them by connection. Tests add entries through one helper that draws a handle, sets the
 * name and links the entry, after which the registry owns it. Fake statements report whether a
 * cursor is open and count their own destruction, which shows what was really freed. The fixture
 * holds the engine lock and sets the current database settings while a test runs.
 */
#include "zmprov/engine/registry/statement_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/value/database_settings.h"

namespace zm {
namespace {

// A statement with a fixed cursor state. If a counter is given, it must outlive the statement,
// because the destructor adds to it.
class FakeStatement : public EngineStatement {
 public:
  explicit FakeStatement(bool open, int* destroyed = nullptr)
      : open_(open), destroyed_(destroyed) {}
  ~FakeStatement() override {
    if (destroyed_ != nullptr) ++*destroyed_;
  }
  bool HasOpenCursor() const override { return open_; }
  void LocateResultColumn(uint32_t, UpdateColumnLocator& locator) const override {
    // A recognisable value, so a test can tell that the call reached the statement.
    locator.table_id = 3;
  }

 private:
  bool open_;
  int* destroyed_;
};

class StatementRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSqlca(sqlca_);
    EnterEngineLock(sqlca_);
    SetCurrentDatabaseSettings(&settings_);
  }
  void TearDown() override {
    DiscardPendingError();
    // The pointer is withdrawn before settings_ is destroyed along with the fixture.
    SetCurrentDatabaseSettings(nullptr);
    LeaveEngineLock();
  }
  // Builds and links a complete entry. The returned reference points to the entry the registry now
  // owns and is good until that entry is removed.
  PreparedStatementEntry& Add(uint8_t connection, std::string_view name, bool open = false,
                              int* destroyed = nullptr) {
    auto entry = std::make_unique<PreparedStatementEntry>();
    entry->statement = std::make_unique<FakeStatement>(open, destroyed);
    entry->connection = connection;
    entry->handle = registry_.NewStatementHandle();
    StatementRegistry::SetPreparedStatementName(*entry, name);
    return registry_.LinkPreparedStatement(std::move(entry));
  }

  SQLCA sqlca_;
  DatabaseSettings settings_;
  StatementRegistry registry_;
};

TEST_F(StatementRegistryTest, HandlesWrapAndSkipThoseInUse) {
  OpenTableRecord table;
  // The table takes handle 2 before any statement exists, so the first two statements must get 1
  // and 3.
  table.handle = 2;
  registry_.LinkOpenTable(table);
  EXPECT_EQ(Add(0, "").handle, 1);
  EXPECT_EQ(Add(0, "").handle, 3);  // 2 belongs to the open table
  // Fill every handle: the counter wraps after 32767 to 1 and skips those held.
  while (registry_.StatementCount() + 1 < 32767) ASSERT_NE(Add(0, "").handle, 0);
  // By now 32766 statements and one table hold every handle from 1 to 32767, the largest value of
  // a 16-bit signed integer.
  EXPECT_EQ(registry_.FindPreparedStatement(32767)->handle, 32767);
  // All handles are taken: one round, then -1230 instead of looping for ever.
  EXPECT_EQ(registry_.NewStatementHandle(), 0);
  EXPECT_EQ(sqlca_.Code(), SqlCode::kTooManyCursors);
  DiscardPendingError();
  ResetSqlcaStatus(sqlca_);
  // Frees exactly one handle, so the next search has to come round to 1.
  registry_.UnlinkPreparedStatement(registry_.FindPreparedStatement(1));
  EXPECT_EQ(registry_.NewStatementHandle(), 1);
  // The record is a local variable, so it must leave the registry before the test returns.
  registry_.UnlinkOpenTable(table);
  EXPECT_EQ(registry_.FindOpenTable(2), nullptr);
  // The registry member is destroyed after TearDown, when the lock and the settings are gone.
  // Clearing it here frees the statements while both are still in place.
  registry_.Clear();
}

TEST_F(StatementRegistryTest, NamesMatchWholeAndPerConnection) {
  PreparedStatementEntry& s10 = Add(0, "s10");
  PreparedStatementEntry& other = Add(1, "mine");
  const std::string long_name(40, 'n');
  // The 40 characters are cut to kMaxStatementName when stored. A name searched for is cut the
  // same way: 35 characters still find the entry, but 30 are fewer than were kept and do not
  // match.
  PreparedStatementEntry& cut = Add(0, long_name);
  EXPECT_EQ(cut.name.size(), kMaxStatementName);
  EXPECT_EQ(registry_.FindPreparedStatementByName(0, "s1"), nullptr);  // not a prefix match
  // Case is ignored, but the whole name must match and the connection must be the same.
  EXPECT_EQ(registry_.FindPreparedStatementByName(0, "S10"), &s10);
  EXPECT_EQ(registry_.FindPreparedStatementByName(0, "mine"), nullptr);
  EXPECT_EQ(registry_.FindPreparedStatementByName(1, "mine"), &other);
  EXPECT_EQ(registry_.FindPreparedStatementByName(0, std::string(35, 'n')), &cut);
  EXPECT_EQ(registry_.FindPreparedStatementByName(0, std::string(30, 'n')), nullptr);
  EXPECT_EQ(registry_.FindPreparedStatementByName(0, ""), nullptr);
  registry_.Clear();
}

TEST_F(StatementRegistryTest, DisconnectKeepsStatementsWithOpenCursorsWhenAsked) {
  int destroyed = 0;
  Add(0, "open", true, &destroyed);
  Add(0, "closed", false, &destroyed);
  Add(1, "others", false, &destroyed);
  // With true, the statement with the open cursor is spared, so only "closed" is destroyed. The
  // second call, with false, takes the open one too. Connection 1 is untouched by both.
  registry_.FreeConnectionStatements(0, true);
  EXPECT_EQ(destroyed, 1);
  EXPECT_NE(registry_.FindPreparedStatementByName(0, "open"), nullptr);
  registry_.FreeConnectionStatements(0, false);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(registry_.StatementCount(), 1u);

  UpdateColumnLocator locator;
  const FakeStatement statement(false);
  // Result columns count from 1. For 0 the locator is set to "nothing located" and the statement's
  // answer of 3 does not appear; for 1 the statement fills it in.
  StatementRegistry::StatementLocateUpdateColumn(locator, statement, 0);
  EXPECT_EQ(locator.table_id, kNoLocatedTable);
  EXPECT_EQ(locator.column_definition, nullptr);
  StatementRegistry::StatementLocateUpdateColumn(locator, statement, 1);
  EXPECT_EQ(locator.table_id, 3);
  registry_.Clear();
  EXPECT_EQ(destroyed, 3);
}

// A handle is looked up on every call, through a memory of the entries found lately; an entry
// that goes must go from there too, whichever way it leaves.
TEST_F(StatementRegistryTest, LookupsNeverAnswerAnEntryThatWasRemoved) {
  // Enough entries to reach handle 65. They get handles 1 to 70, the first 35 on connection 0 and
  // the rest on connection 1.
  constexpr int kEntries = 70;
  std::vector<int16_t> handles;
  handles.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i) handles.push_back(Add(i < 35 ? 0 : 1, "").handle);
  // 1 and 65 share a place in that memory.
  PreparedStatementEntry* first = registry_.FindPreparedStatement(1);
  ASSERT_NE(first, nullptr);
  // Looking up 65 takes over the place that 1 had, so the next lookup of 1 must notice that the
  // remembered entry is not its own.
  ASSERT_EQ(registry_.FindPreparedStatement(65)->handle, 65);
  EXPECT_EQ(registry_.FindPreparedStatement(1), first);

  registry_.UnlinkPreparedStatement(first);
  // The entry was found just before its removal, so a memory left stale would still answer here.
  EXPECT_EQ(registry_.FindPreparedStatement(1), nullptr);
  // The handle goes to a new statement, which is the one found.
  auto again = std::make_unique<PreparedStatementEntry>();
  // Set by hand, because NewStatementHandle would go on counting after 70. Connection 1 keeps the
  // entry out of the release of connection 0 below.
  again->handle = 1;
  again->connection = 1;
  PreparedStatementEntry& relinked = registry_.LinkPreparedStatement(std::move(again));
  EXPECT_EQ(registry_.FindPreparedStatement(1), &relinked);

  // Finds each entry once, so that the memory is full of entries that the next call destroys.
  for (const int16_t handle : handles) ASSERT_NE(registry_.FindPreparedStatement(handle), nullptr);
  registry_.FreeConnectionStatements(0, false);
  // Starts at 1 because the first handle now belongs to the relinked entry. Indexes 1 to 34 were
  // on connection 0 and must be gone; from 35 on they must still be found.
  for (size_t i = 1; i < handles.size(); ++i) {
    EXPECT_EQ(registry_.FindPreparedStatement(handles[i]) == nullptr, i < 35) << handles[i];
  }
  EXPECT_EQ(registry_.FindPreparedStatement(1), &relinked);
  registry_.Clear();
  EXPECT_EQ(registry_.FindPreparedStatement(1), nullptr);
  EXPECT_EQ(registry_.FindPreparedStatement(handles.back()), nullptr);
}

}  // namespace
}  // namespace zm
