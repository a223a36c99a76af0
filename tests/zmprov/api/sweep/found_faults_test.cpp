// Faults that the sweeps and the damaged-file fuzzing found, each shown through the exports on
// the smallest case.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quorvane/zmprov.h"
#include "tests/zmprov/api/exports/connection_fixture.h"
#include "tests/zmprov/api/sweep/damaged_file.h"
#include "tests/zmprov/api/sweep/sweep_workload.h"

namespace zm_test {
namespace {

constexpr size_t kBodyLength = 6000;  // Over several pages.
// A damaged length once sized a read buffer of gigabytes.
constexpr long kReplayMemoryKilobytes = 1048576;  // 1 GB

long PeakMemoryKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class FoundFaultsTest : public ConnectionExportsTest {
 protected:
  void SetUp() override {
    ConnectionExportsTest::SetUp();
    CreateDatabase();
    connection_ = Open();
    ASSERT_NE(connection_, nullptr) << code_;
  }
  void TearDown() override {
    if (connection_ != nullptr) Close(connection_);
    ConnectionExportsTest::TearDown();
  }

  void Exec(const std::string& sql, const std::u16string* text = nullptr) {
    ZMPrepStmt* statement = nullptr;
    const std::u16string wide = Utf16(sql);
    ASSERT_EQ(ZMNativePrepStmtPrepare(connection_, wide.c_str(), &statement), 1) << sql;
    if (text != nullptr) {
      ASSERT_EQ(ZMNativePrepStmtSetParameterString(statement, 0, text->c_str()), 1);
    }
    EXPECT_EQ(ZMNativePrepStmtExecuteStatement(statement), 1)
        << sql << ": " << ZMNativeConnGetErrorCode(connection_);
    ZMNativePrepStmtClose(statement);
  }

  DatabaseModel Read() {
    DatabaseModel state;
    std::string error;
    EXPECT_TRUE(ReadDatabase(connection_, state, error)) << error;
    return state;
  }

  ZMConnection* connection_ = nullptr;
};

// An update that leaves a long column alone makes a row version that shares the old version's
// long value; the value must outlive whichever version goes first.
TEST_F(FoundFaultsTest, UpdateBesideLongValueKeepsItThroughCommitAndRollback) {
  std::u16string body;
  for (size_t i = 0; i < kBodyLength; ++i) body.push_back(static_cast<char16_t>(u'a' + i % 26));
  Exec("CREATE TABLE d (id integer PRIMARY KEY, name varchar(10), body long varchar)");
  Exec("INSERT INTO d VALUES (1, 'one', ?)", &body);
  Exec("INSERT INTO d VALUES (2, 'two', ?)", &body);
  ASSERT_EQ(ZMNativeConnCommit(connection_), 1);

  Exec("UPDATE d SET name = 'uno' WHERE id = 1");
  ASSERT_EQ(ZMNativeConnCommit(connection_), 1) << ZMNativeConnGetErrorCode(connection_);
  Exec("UPDATE d SET name = 'dos' WHERE id = 2");
  ASSERT_EQ(ZMNativeConnRollback(connection_), 1) << ZMNativeConnGetErrorCode(connection_);

  const DatabaseModel state = Read();
  ASSERT_EQ(state.count("d"), 1u);
  const auto& rows = state.at("d").rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.at(1)[1], Cell(u"uno"));
  EXPECT_EQ(rows.at(2)[1], Cell(u"two"));
  EXPECT_TRUE(rows.at(1)[2] == Cell(body));
  EXPECT_TRUE(rows.at(2)[2] == Cell(body));
  EXPECT_EQ(ZMNativeConnValidateDatabase(connection_, 1, nullptr), 1);

  // Deleting the rows frees each value exactly once.
  Exec("DELETE FROM d");
  EXPECT_EQ(ZMNativeConnCommit(connection_), 1) << ZMNativeConnGetErrorCode(connection_);
  EXPECT_EQ(ZMNativeConnValidateDatabase(connection_, 1, nullptr), 1);
}

// The damaged-file fuzzer's seeds, and the inputs that it found failing, replayed.
using DamagedFileTest = ConnectionExportsTest;

TEST_F(DamagedFileTest, FuzzCorpusOpensReadsAndValidatesCleanly) {
  const std::filesystem::path folder =
      std::filesystem::path(__FILE__).parent_path() / "../../../fuzz/corpus/damaged_database";
  int replayed = 0;
  const long peak = PeakMemoryKilobytes();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), {});
    SCOPED_TRACE(entry.path().filename().string());
    OpenDamagedDatabase(input);
    ++replayed;
  }
  EXPECT_GE(replayed, 4);
  EXPECT_LT(PeakMemoryKilobytes() - peak, kReplayMemoryKilobytes);
}

}  // namespace
}  // namespace zm_test
