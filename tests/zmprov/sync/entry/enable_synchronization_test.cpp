#include <gtest/gtest.h>

#include "tests/zmprov/sync/download/download_fixture.h"
#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::sync {
namespace {

// The fixture enables synchronization as loading the library does, and nothing more.
using EnableSynchronizationTest = DownloadTest;

TEST_F(EnableSynchronizationTest, StoredProfilesAreCheckedOnceSynchronizationIsEnabled) {
  EngineLockGuard lock(sqlca_);
  DatabaseObject& db = *CurrentDatabase();
  EXPECT_FALSE(CreateSyncProfile(db, "p", "TidewireUid=u;Colour=red"));
  EXPECT_EQ(sqlca_.sqlcode, static_cast<int32_t>(SqlCode::kSyncProfileInvalid));
  EXPECT_FALSE(SyncProfileExists(db, "p"));
}

}  // namespace
}  // namespace zm::sync
