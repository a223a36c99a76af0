#include "zmprov/api/runtime/validate/validation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/api/runtime/started_databases.h"
#include "zmprov/api/runtime/users/users.h"
#include "zmprov/engine/file/crc32.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

constexpr size_t kPageSize = 4096;
constexpr size_t kStateRecordIdOffset = 60;
constexpr size_t kCurrentMapCopyOffset = 71;
constexpr uint32_t kSlotBits = 11;
constexpr uint32_t kAllocatedBit = 0x40000000;
constexpr uint32_t kPhysicalMask = 0x7FFFFF;

std::string Param(const SQLCA& sqlca, size_t n) {
  std::array<char, 80> buffer{};
  GetSqlcaParam(sqlca, n, buffer);
  return buffer.data();
}

// The statuses a run reported, in order.
std::vector<int32_t> seen;
void Record(ValidationReport* report) { seen.push_back(report->status); }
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
    return RuntimeCreateDatabase(a_, (Dbf() + ";checksum_level=2").c_str(), nullptr);
  }
  bool Validate(uint16_t options, ValidationCallback callback = nullptr) {
    return ValidateDatabase(a_, Dbf().c_str(), 0, options, callback, nullptr);
  }
  bool Running() {
    EngineLockGuard lock(a_);
    DatabaseFileContext context;
    context.db_path = home_.File("v.zdb").string();
    return FindStartedDatabase(context).has_value();
  }
  // Flips the last byte of one page in use that opening the file does not read: found through
  // the current copy of the first map page, passing over the page of the state record.
  void FlipAPageInUse() {
    std::fstream file(home_.File("v.zdb"), std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> block(kPageSize);
    auto read = [&](std::streamoff at) {
      file.seekg(at);
      return static_cast<bool>(file.read(block.data(), kPageSize));
    };
    auto word = [&](size_t offset) {
      uint32_t value = 0;
      std::memcpy(&value, block.data() + offset, sizeof value);
      return value;
    };
    ASSERT_TRUE(read(0));
    const uint32_t state_page = word(kStateRecordIdOffset) >> kSlotBits;
    const auto map_copy = static_cast<uint8_t>(block[kCurrentMapCopyOffset]);
    ASSERT_TRUE(read(static_cast<std::streamoff>((map_copy + 1) * kPageSize)));
    const std::vector<char> map = block;
    for (uint32_t logical = 1; logical < kPageSize / 8; ++logical) {
      uint32_t entry = 0;
      std::memcpy(&entry, map.data() + 4 * logical, sizeof entry);
      if ((entry & kAllocatedBit) == 0 || logical == state_page) continue;
      const std::streamoff at = ((entry & kPhysicalMask) + 1) * kPageSize;
      ASSERT_TRUE(read(at));
      const auto* bytes = reinterpret_cast<const std::byte*>(block.data());
      ASSERT_EQ(word(0), Crc32(std::span(bytes + 4, kPageSize - 4))) << logical;
      block[kPageSize - 1] = static_cast<char>(block[kPageSize - 1] ^ 0x5A);
      file.seekp(at);
      file.write(block.data(), kPageSize);
      return;
    }
    FAIL() << "no page in use";
  }

  qv_test::TempHome home_;
  SQLCA a_{};
};

TEST_F(ValidationTest, ASoundDatabaseValidatesAlsoWhileItRuns) {
  const int32_t slot = Create();
  ASSERT_NE(slot, kNoSlot) << a_.sqlcode;
  // Unwritten changes on the running database must not read as damage.
  ASSERT_TRUE(GrantConnectToNarrow(a_, "second", "pw"));
  SQLCA other{};
  ASSERT_TRUE(AttachSqlca(other));
  EXPECT_TRUE(
      ValidateDatabase(other, Dbf().c_str(), 0, kValidatePages | kValidateTables, Record, nullptr))
      << other.sqlcode;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), kValidationStarted);
  EXPECT_EQ(seen.back(), kValidationFinished);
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
  EXPECT_TRUE(Validate(kValidatePages | kValidateTables)) << a_.sqlcode;
  EXPECT_FALSE(Running());
}

TEST_F(ValidationTest, AFlippedByteIsTheChecksumFailure) {
  const int32_t slot = Create();
  ASSERT_NE(slot, kNoSlot) << a_.sqlcode;
  RuntimeDisconnectSlot(a_, static_cast<uint8_t>(slot));
  FlipAPageInUse();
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
  EXPECT_EQ(seen, (std::vector<int32_t>{kValidationStarted, kValidationPageProgress,
                                        kValidationStopped, kValidationFinished}));
}

TEST_F(ValidationTest, WithoutACallbackAFailureStatusStops) {
  ValidationStatus record;
  EngineLockGuard lock(a_);
  record.report.status = kValidationCannotOpenFile;
  EXPECT_FALSE(ReportValidationStatus(record));
  EXPECT_EQ(record.report.status, kValidationStopped);
  EXPECT_EQ(a_.Code(), SqlCode::kInterrupted);
}

}  // namespace
}  // namespace zm::runtime
