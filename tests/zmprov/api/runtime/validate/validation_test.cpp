/*
 * Checks what validation reports and what state it leaves behind, for a running, a stopped and a
 * damaged database and for a run that is told to stop. The callbacks collect statuses in the
 * global seen, which SetUp clears and the tests compare with the expected sequence. Running looks
 * the file up among the started databases, which shows whether a validation left it running.
 */
#include "zmprov/api/runtime/validate/validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "tests/zmprov/api/runtime/validate/flip_page.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/api/runtime/started_databases.h"
#include "zmprov/api/runtime/users/users.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

std::string Param(const SQLCA& sqlca, size_t n) {
  std::array<char, 80> buffer{};
  GetSqlcaParam(sqlca, n, buffer);
  return buffer.data();
}

// The statuses a run reported, in order.
std::vector<int32_t> seen;
void Record(ValidationReport* report) { seen.push_back(report->status); }
// Asks for a stop at the first progress report but goes on recording, so the statuses that follow
// the request are seen too.
void StopAtProgress(ValidationReport* report) {
  seen.push_back(report->status);
  if (report->status == kValidationPageProgress) report->stop = 1;
}

class ValidationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallUserHooks();
    ASSERT_TRUE(AttachSqlca(a_));
    seen.clear();
  }
  void TearDown() override {
    DetachSqlca(a_);
    RemoveUserHooks();
  }
  std::string Dbf() const { return "DBF=" + home_.File("v.zdb").string(); }
  int32_t Create() {
    // FlipAPageInUse accepts a page only if its first word is the CRC-32 of the rest, so the file
    // needs page checksums.
    return RuntimeCreateDatabase(a_, (Dbf() + ";checksum_level=2").c_str(), nullptr);
  }
  bool Validate(uint16_t options, ValidationCallback callback = nullptr) {
    return ValidateDatabase(a_, Dbf().c_str(), 0, options, callback, nullptr);
  }
  bool Running() {
    // The lookup among the started databases is made under the engine lock, which is released on
    // return.
    EngineLockGuard lock(a_);
    DatabaseFileContext context;
    context.db_path = home_.File("v.zdb").string();
    return FindStartedDatabase(context).has_value();
  }
  qv_test::TempHome home_;
  SQLCA a_{};
};

TEST_F(ValidationTest, ASoundDatabaseValidatesAlsoWhileItRuns) {
  const int32_t slot = Create();
  ASSERT_NE(slot, kNoSlot) << a_.sqlcode;
  // Unwritten changes on the running database must not read as damage.
  ASSERT_TRUE(GrantConnectToNarrow(a_, "second", "pw"));
  // This second SQLCA has no connection of its own, so it validates by file name a database that
  // a_ keeps running.
  SQLCA other{};
  ASSERT_TRUE(AttachSqlca(other));
  EXPECT_TRUE(
      ValidateDatabase(other, Dbf().c_str(), 0, kValidatePages | kValidateTables, Record, nullptr))
      << other.sqlcode;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), kValidationStarted);
  EXPECT_EQ(seen.back(), kValidationFinished);
  // Although kValidatePages is requested, no page walk is reported while the database runs.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), kValidationPagesStarted), 0);
  DetachSqlca(other);
  // On the current connection too.
  EXPECT_TRUE(ValidateDatabase(a_, nullptr, 0, kValidatePages | kValidateTables, nullptr, nullptr))
      << a_.sqlcode;
  RuntimeDisconnectSlot(a_, static_cast<uint8_t>(slot));

  // Not running: the page check alone never starts it; options 0 report only start and end.
  seen.clear();
  EXPECT_TRUE(Validate(kValidatePages, Record)) << a_.sqlcode;
  EXPECT_FALSE(Running());
  seen.clear();
  EXPECT_TRUE(Validate(0, Record));
  EXPECT_EQ(seen, (std::vector<int32_t>{kValidationStarted, kValidationFinished}));
  // Including the tables must not leave the database running afterwards either.
  EXPECT_TRUE(Validate(kValidatePages | kValidateTables)) << a_.sqlcode;
  EXPECT_FALSE(Running());
}

TEST_F(ValidationTest, AFlippedByteIsTheChecksumFailure) {
  const int32_t slot = Create();
  ASSERT_NE(slot, kNoSlot) << a_.sqlcode;
  // The database has to be stopped first, since the helper changes the file directly, behind the
  // engine.
  RuntimeDisconnectSlot(a_, static_cast<uint8_t>(slot));
  // The helper leaves the stored checksum as it was, so the page no longer matches it. It picks a
  // page that opening does not read, so the damage is left for the validation to find.
  ASSERT_TRUE(qv_test::FlipAPageInUse(home_.File("v.zdb")));
  EXPECT_FALSE(Validate(kValidatePages | kValidateTables));
  EXPECT_EQ(a_.Code(), SqlCode::kStorageFailure);
  EXPECT_EQ(Param(a_, 1), "200006");
  EXPECT_FALSE(Running());
}

TEST_F(ValidationTest, AStopAtProgressEndsThePageWalk) {
  const int32_t slot = Create();
  ASSERT_NE(slot, kNoSlot) << a_.sqlcode;
  RuntimeDisconnectSlot(a_, static_cast<uint8_t>(slot));
  EXPECT_FALSE(Validate(kValidatePages | kValidateTables, StopAtProgress));
  EXPECT_EQ(a_.Code(), SqlCode::kInterrupted);
  // A stopped run still ends with kValidationFinished, after kValidationStopped. Tables were
  // requested too, but no status for them follows the stop.
  EXPECT_EQ(seen, (std::vector<int32_t>{kValidationStarted, kValidationPageProgress,
                                        kValidationStopped, kValidationFinished}));
}

TEST_F(ValidationTest, WithoutACallbackAFailureStatusStops) {
  ValidationStatus record;
  // ReportValidationStatus is given no SQLCA; the guard ties the call to a_, where the error is
  // checked.
  EngineLockGuard lock(a_);
  record.report.status = kValidationCannotOpenFile;
  EXPECT_FALSE(ReportValidationStatus(record));
  // The status is overwritten in place, so the record no longer shows the failure that caused the
  // stop.
  EXPECT_EQ(record.report.status, kValidationStopped);
  EXPECT_EQ(a_.Code(), SqlCode::kInterrupted);
}

}  // namespace
}  // namespace zm::runtime
