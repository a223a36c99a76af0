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
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/value/row_buffer.h"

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
  EXPECT_EQ(seen, (std::vector<int32_t>{kValidationStarted, kValidationPageProgress,
                                        kValidationStopped, kValidationFinished}));
}

// A table "t" (id integer, name varchar(20)) with a unique index on id and one on name.
std::unique_ptr<TableDefinition> SampleTable() {
  auto t = std::make_unique<TableDefinition>();
  t->name = "t";
  const std::pair<const char*, SqlType> columns[] = {{"id", SqlType::kInteger},
                                                     {"name", SqlType::kVarchar}};
  for (const auto& [name, type] : columns) {
    ColumnDefinition c;
    c.name = name;
    c.width = type == SqlType::kVarchar ? 20 : 0;
    c.type_byte = static_cast<uint8_t>(TypeCode(type));
    c.id = static_cast<uint16_t>(t->columns.size() + 1);
    t->columns.push_back(c);
  }
  const std::pair<const char*, uint16_t> indexes[] = {{"by_id", kIndexUnique}, {"by_name", 0}};
  for (const auto& [name, flags] : indexes) {
    IndexDefinition index;
    index.name = name;
    index.flags = flags;
    index.key_columns = {static_cast<uint16_t>(t->indexes.size())};
    index.hash_size = 4;
    index.id = static_cast<uint16_t>(t->indexes.size() + 1);
    t->indexes.push_back(std::move(index));
  }
  return t;
}

// Stores a row; indexed or not.
void StoreRow(TableDefinition& t, int32_t id, bool indexed) {
  RowBuffer row(t.layout);
  row.Clear();
  row.Column(0).SetInt(id);
  const std::string name = "n" + std::to_string(id);
  row.Column(1).SetText(name.c_str());
  const uint32_t r = t.StoreRowVersion(row, kNoConnectionNumber, 0);
  ASSERT_NE(r, 0u);
  if (indexed) {
    ASSERT_TRUE(t.InsertRowIntoIndexes(r, row, true));
  }
}

TEST_F(ValidationTest, TablesAndIndexesAreChecked) {
  const int32_t slot = Create();
  ASSERT_NE(slot, kNoSlot) << a_.sqlcode;
  {
    EngineLockGuard lock(a_);
    ASSERT_TRUE(CurrentDatabase()->CreateTable(SampleTable())) << a_.sqlcode;
    TableDefinition& t = *CurrentDatabase()->Table(CurrentDatabase()->LookupTableId("t"));
    ASSERT_TRUE(CurrentDatabase()->OpenTableStorage(t));
    for (int32_t id = 1; id <= 50; ++id) StoreRow(t, id, true);
  }
  // Before the commit the new pages are only in the cache; by name, the check writes them out.
  SQLCA other{};
  ASSERT_TRUE(AttachSqlca(other));
  EXPECT_TRUE(
      ValidateDatabase(other, Dbf().c_str(), 0, kValidatePages | kValidateTables, nullptr, nullptr))
      << other.sqlcode;
  DetachSqlca(other);
  ASSERT_TRUE(RuntimeCommit(a_)) << a_.sqlcode;
  EXPECT_TRUE(ValidateDatabase(a_, nullptr, 0, kValidateTables, Record, nullptr)) << a_.sqlcode;
  EXPECT_EQ(seen, (std::vector<int32_t>{kValidationStarted, kValidationTable, kValidationIndex,
                                        kValidationIndex, kValidationFinished}));

  // A row that no index names: the first index's count is wrong.
  {
    EngineLockGuard lock(a_);
    StoreRow(*CurrentDatabase()->Table(CurrentDatabase()->LookupTableId("t")), 51, false);
  }
  seen.clear();
  EXPECT_FALSE(ValidateDatabase(a_, nullptr, 0, kValidateTables, Record, nullptr));
  EXPECT_EQ(a_.Code(), SqlCode::kValidationIndex);
  EXPECT_EQ(Param(a_, 1), std::to_string(kValidationIndexCount));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), kValidationFailed), 1);
  RuntimeDisconnectSlot(a_, static_cast<uint8_t>(slot));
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
