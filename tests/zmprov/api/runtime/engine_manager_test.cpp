#include "zmprov/api/runtime/engine_manager.h"

#include <gtest/gtest.h>

#include "zmprov/api/runtime/connection_table.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

TEST(EngineManagerTest, InitialisesOnceAndReportsWhenNot) {
  ErrorRecord record;
  record.sqlcode = 5;
  EXPECT_FALSE(ManagerCheckInit(record));
  EXPECT_EQ(record.Code(), SqlCode::kNotInitialised);

  ASSERT_TRUE(EngineInit());
  EXPECT_FALSE(EngineInit());
  EXPECT_TRUE(ManagerCheckInit(record));
  EXPECT_EQ(SqlcaReferenceCount(ManagerSqlca()), 1u);
  EXPECT_EQ(ManagerSqlca().ConnectionSlot(), kNoConnectionSlot);
  EngineFini();
  EXPECT_FALSE(EngineInitialised());
  EXPECT_EQ(EngineUserCount(), 0u);
  // A later start begins afresh.
  ASSERT_TRUE(EngineInit());
  EngineFini();
  EngineFini();
  EXPECT_EQ(EngineUserCount(), 0u);
}

// The last engine user takes the connection table and the registrations with it.
TEST(EngineManagerTest, LastUserClearsTheEngineGlobals) {
  ASSERT_TRUE(EngineInit());
  SQLCA sqlca{};
  ASSERT_TRUE(AttachSqlca(sqlca));
  {
    EngineLockGuard lock(sqlca);
    const std::optional<uint8_t> slot = AllocateConnectionSlot();
    ASSERT_TRUE(slot.has_value());
    SlotRecord(*slot)->owner = &sqlca;
  }
  EngineFini();
  EXPECT_NE(SlotRecord(0), nullptr);  // another user still holds the engine
  DetachSqlca(sqlca);
  EXPECT_EQ(SlotRecord(0), nullptr);
  EXPECT_EQ(SqlcaReferenceCount(sqlca), 0u);
}

// An inner entry with another SQLCA only counts: the outer SQLCA stays current and keeps its
// status.
TEST(EngineManagerTest, NestedEntryKeepsTheOuterCall) {
  SQLCA outer{};
  SQLCA inner{};
  ASSERT_TRUE(AttachSqlca(outer));
  ASSERT_TRUE(AttachSqlca(inner));
  {
    EngineLockGuard lock(outer);
    SetError(SqlCode::kTableNotFound);
    {
      EngineLockGuard nested(inner);
      EXPECT_EQ(engine_context.sqlca, &outer);
      EXPECT_TRUE(ErrorPending());
      EXPECT_EQ(engine_context.lock_nesting, 2);
    }
    EXPECT_EQ(outer.Code(), SqlCode::kTableNotFound);
    DiscardPendingError();
  }
  DetachSqlca(inner);
  DetachSqlca(outer);
}

}  // namespace
}  // namespace zm::runtime
