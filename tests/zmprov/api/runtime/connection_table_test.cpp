/*
 * Exercises the table of connection slots and the registrations of SQLCAs that own them. The tests
 * fill slots directly, without a database, then look them up by owner and name, make them current,
 * resolve and free them. The table outlives a single test, so a test that takes slots frees them
 * and trims the table before it ends. Calls that work on slot records run under the engine lock.
 */
#include "zmprov/api/runtime/connection_table.h"

#include <gtest/gtest.h>

#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

// Fills slot records directly under the lock, as a connect does once a database is found.
uint8_t TakeSlot(SQLCA& owner, std::string_view name, uint8_t database_index) {
  EngineLockGuard lock(owner);
  const std::optional<uint8_t> slot = AllocateConnectionSlot();
  EXPECT_TRUE(slot.has_value());
  ConnectionEntry* record = SlotRecord(*slot);
  record->owner = &owner;
  // At most kConnectionNameBytes are copied, so of a name of 40 bytes the first 32 are kept.
  std::copy_n(name.data(), std::min(name.size(), kConnectionNameBytes), record->name.data());
  record->database_index = database_index;
  return *slot;
}

class ConnectionTableTest : public ::testing::Test {
 protected:
  // Both SQLCAs are registered before any slot is taken in their name, and TearDown removes them
  // in the reverse order.
  void SetUp() override {
    ASSERT_TRUE(AttachSqlca(a_));
    ASSERT_TRUE(AttachSqlca(b_));
  }
  void TearDown() override {
    DetachSqlca(b_);
    DetachSqlca(a_);
  }
  SQLCA a_{};
  SQLCA b_{};
};

TEST_F(ConnectionTableTest, SlotsAreFoundByOwnerAndName) {
  const uint8_t unnamed = TakeSlot(a_, "", 3);
  const uint8_t named = TakeSlot(a_, std::string(40, 'n'), 3);
  const uint8_t other = TakeSlot(b_, "", 5);
  {
    EngineLockGuard lock(a_);
    EXPECT_EQ(FindConnectionSlot(a_, ""), unnamed);
    // Only the first 32 bytes of a name count.
    EXPECT_EQ(FindConnectionSlot(a_, std::string(32, 'n') + "x"), named);
    EXPECT_EQ(FindConnectionSlot(b_, ""), other);
    EXPECT_EQ(FindConnectionSlot(b_, "nnnn"), kNoConnectionSlot);
    EXPECT_EQ(CountConnectionsOfDatabase(3), 2u);
  }
  // The slot is in use, but it belongs to b_, so a_ cannot make it current.
  EXPECT_FALSE(RuntimeSetConnectionSlot(a_, other));
  EXPECT_EQ(a_.sqlcode, ToInt(SqlCode::kNotConnected));
  EXPECT_TRUE(RuntimeSetConnectionSlot(a_, named));
  EXPECT_EQ(a_.ConnectionSlot(), named);

  EngineLockGuard lock(a_);
  FreeConnectionSlot(named);
  // Freeing the slot that is current for its owner also resets the owner, which would otherwise
  // point at a free entry.
  EXPECT_EQ(a_.ConnectionSlot(), kNoConnectionSlot);
  FreeConnectionSlot(unnamed);
  FreeConnectionSlot(other);
  TrimConnectionTable();
  // Trimming with no slot in use gives up the records, so even slot 0 has none.
  EXPECT_EQ(SlotRecord(0), nullptr);
}

// A free or empty entry has no database: the answer is false, not a stale index.
TEST_F(ConnectionTableTest, SlotDatabaseOnlyForSlotsInUse) {
  const uint8_t slot = TakeSlot(a_, "", 7);
  uint8_t index = 0;
  EXPECT_TRUE(RuntimeGetSlotDatabase(a_, slot, index));
  EXPECT_EQ(index, 7);
  {
    EngineLockGuard lock(a_);
    FreeConnectionSlot(slot);
  }
  // The probes are the freed slot, its neighbour, the last slot 63, 64 just past the end and the
  // no-slot value. Each must leave the 99 untouched.
  index = 99;
  for (const uint8_t probe :
       {slot, static_cast<uint8_t>(slot + 1), uint8_t{63}, uint8_t{64}, kNoConnectionSlot}) {
    EXPECT_FALSE(RuntimeGetSlotDatabase(a_, probe, index)) << int{probe};
  }
  EXPECT_EQ(index, 99);
  EngineLockGuard lock(a_);
  TrimConnectionTable();
}

TEST_F(ConnectionTableTest, SixtyFiveSlotsDoNotFit) {
  std::vector<uint8_t> slots;
  for (size_t i = 0; i < kConnectionSlots; ++i) slots.push_back(TakeSlot(a_, std::to_string(i), 0));
  EngineLockGuard lock(a_);
  // With every slot taken, allocation answers nothing and does not reuse an entry.
  EXPECT_FALSE(AllocateConnectionSlot().has_value());
  for (const uint8_t slot : slots) FreeConnectionSlot(slot);
  TrimConnectionTable();
}

TEST_F(ConnectionTableTest, ResolveNeedsASlotOfTheCaller) {
  const uint8_t slot = TakeSlot(a_, "main", 1);
  EngineLockGuard lock(a_);
  EXPECT_EQ(ResolveConnectionSlot(a_, "main"), slot);
  EXPECT_FALSE(ErrorPending());
  // An empty name asks for the current slot, and taking a slot does not make it current.
  EXPECT_EQ(ResolveConnectionSlot(a_, ""), kNoConnectionSlot);  // no current slot
  EXPECT_EQ(a_.sqlcode, ToInt(SqlCode::kNotConnected));
  FreeConnectionSlot(slot);
  TrimConnectionTable();
}

// Registrations count references; the listener belongs to the registration.
TEST_F(ConnectionTableTest, RegistrationsCountReferencesAndKeepListeners) {
  // The one reference is from SetUp; the attach below makes it two.
  EXPECT_EQ(SqlcaReferenceCount(a_), 1u);
  ASSERT_TRUE(AttachSqlca(a_));
  EXPECT_EQ(SqlcaReferenceCount(a_), 2u);
  int marker = 0;
  SetSyncListener(a_, SyncListener{[](void*, const void*) {}, &marker});
  EXPECT_EQ(GetSyncListener(a_).user_data, &marker);
  EXPECT_EQ(GetSyncListener(b_).user_data, nullptr);
  DetachSqlca(a_);
  EXPECT_EQ(SqlcaReferenceCount(a_), 1u);
  // One detach of two leaves the registration alive, and its listener with it.
  EXPECT_EQ(GetSyncListener(a_).user_data, &marker);
}

}  // namespace
}  // namespace zm::runtime
