/*
 * Checks that a list of long values awaiting deletion is kept in the database and freed by cursor
 * or as a whole. The tests add references under cursor numbers, free them, and compare the
 * remaining count with the references the deleter received. Init comes before the first Add; after
 * a restart the list is used without it.
 */
#include "zmprov/engine/value/pending_long_values.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/zmprov/engine/storage/database_storage_fixture.h"

namespace zm {
namespace {

class PendingLongValuesTest : public DatabaseStorageFixture {
 protected:
  PendingLongValues List() {
    return PendingLongValues(*db_, [this](uint16_t, uint32_t reference) {
      deleted_.insert(reference);
      return true;
    });
  }

  // Filled by the callback from List, so lists built before and after a restart report into the
  // same set.
  std::set<uint32_t> deleted_;
};

TEST_F(PendingLongValuesTest, AThirtySecondValueExtendsTheChainAndSurvivesARestart) {
  ASSERT_TRUE(Start("", true));
  PendingLongValues pending = List();
  ASSERT_TRUE(pending.Init());
  for (uint32_t i = 1; i <= 32; ++i) ASSERT_TRUE(pending.Add(1000 + i, 3, i % 2 == 0 ? 7 : 8));
  EXPECT_TRUE(pending.Add(5, 32768, 7));  // temporary tables are not recorded
  EXPECT_TRUE(pending.Add(6, 3, 65535));
  EXPECT_EQ(pending.Count(), 32u);
  EXPECT_TRUE(pending.Claim(1032));
  EXPECT_FALSE(pending.Claim(1032));
  ASSERT_TRUE(Start("", false));
  PendingLongValues again = List();
  EXPECT_EQ(again.Count(), 31u);
  again.FreeForCursor(7);
  // Cursor 7 had the 16 even numbers; 1032 was claimed before the restart, so 15 are freed and the
  // 16 odd ones stay.
  EXPECT_EQ(deleted_.size(), 15u);
  EXPECT_EQ(deleted_.count(1002), 1u);
  EXPECT_EQ(again.Count(), 16u);
  again.FreeAll();
  EXPECT_EQ(again.Count(), 0u);
  EXPECT_EQ(deleted_.size(), 31u);
  EXPECT_FALSE(ErrorPending());
}

TEST_F(PendingLongValuesTest, ACursorsValuesAreFreedThoughTheListWasEmptyAtItsFirstClose) {
  ASSERT_TRUE(Start("", true));
  PendingLongValues pending = List();
  ASSERT_TRUE(pending.Init());
  pending.FreeForCursor(7);  // nothing recorded yet
  ASSERT_TRUE(pending.Add(2001, 3, 7));
  ASSERT_TRUE(pending.Add(2002, 3, 8));
  pending.FreeForCursor(9);
  EXPECT_TRUE(deleted_.empty());
  pending.FreeForCursor(7);
  EXPECT_EQ(deleted_, std::set<uint32_t>{2001});
  EXPECT_EQ(pending.Count(), 1u);
  EXPECT_FALSE(ErrorPending());
}

}  // namespace
}  // namespace zm
