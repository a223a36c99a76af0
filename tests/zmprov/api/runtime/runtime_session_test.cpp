/*
 * Runs one session through the calls that attach an SQLCA, connect by user name alone, choose and
 * close connections by name, and convert or compare text. Two connections to one database, one
 * unnamed and one called "second", show how the current slot moves with each call. The text calls
 * come last, while the unnamed connection is still open, and the final disconnect closes it.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/support/temp_home.h"
#include "zmprov/api/runtime/connection_table.h"
#include "zmprov/api/runtime/engine_manager.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/runtime_text.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

bool AcceptAll(DatabaseObject&, std::string_view, std::string_view) { return true; }

class RuntimeSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConnectAuthenticator(AcceptAll);
    ASSERT_TRUE(RuntimeAttach(a_));
  }
  void TearDown() override {
    RuntimeDetach(a_);
    SetConnectAuthenticator(nullptr);
  }
  qv_test::TempHome home_;
  SQLCA a_{};
};

// Connecting by user alone reaches the one running database; connections are then chosen and
// closed by name.
TEST_F(RuntimeSessionTest, ConnectUserSetAndDisconnectByName) {
  EXPECT_EQ(SqlcaReferenceCount(a_), 1u);
  EXPECT_EQ(RuntimeVersionCode(), 16u);
  // No database runs yet and the call names none, so there is nothing to connect to.
  EXPECT_FALSE(RuntimeConnectUser(a_, "TXT", "kqz", "second"));
  EXPECT_EQ(a_.Code(), SqlCode::kNoDatabaseNamed);

  const int32_t first =
      RuntimeCreateDatabase(a_, ("DBF=" + home_.File("s.zdb").string()).c_str(), nullptr);
  ASSERT_NE(first, kNoSlot) << a_.sqlcode;
  ASSERT_TRUE(RuntimeConnectUser(a_, "TXT", "kqz", "second")) << a_.sqlcode;
  const uint8_t second = a_.ConnectionSlot();
  EXPECT_NE(second, first);
  // For this call a null name means the unnamed connection, so the current slot goes from second
  // back to first.
  EXPECT_EQ(RuntimeSetConnection(a_, nullptr), first);
  EXPECT_EQ(a_.ConnectionSlot(), first);
  EXPECT_EQ(RuntimeSetConnectionWide(a_, u"second"), second);
  RuntimeDisconnectCurrent(a_, "nobody");
  EXPECT_EQ(a_.Code(), SqlCode::kNotConnected);

  // A synchronizing connection is refused and keeps everything.
  uint8_t number = 0;
  {
    EngineLockGuard lock(a_);
    number = SlotRecord(second)->connection_number;
    CurrentDatabase()->synchronizing_connection = number;
  }
  // For a disconnect a null name means the current connection, which is second here, unlike the
  // null name given to RuntimeSetConnection.
  RuntimeDisconnectCurrent(a_, nullptr);
  EXPECT_EQ(a_.Code(), SqlCode::kDisconnectWhileSynchronizing);
  {
    EngineLockGuard lock(a_);
    ASSERT_NE(SlotRecord(second), nullptr);
    EXPECT_EQ(SlotRecord(second)->owner, &a_);
    CurrentDatabase()->synchronizing_connection = kNoConnectionNumber;
  }
  RuntimeDisconnectCurrent(a_, nullptr);
  EXPECT_EQ(a_.sqlcode, 0);
  // Closing the current connection does not fall back to another: first is still open but has to
  // be chosen again.
  EXPECT_EQ(a_.ConnectionSlot(), kNoConnectionSlot);
  RuntimeDisconnectCurrentWide(a_, u"second");
  EXPECT_EQ(a_.Code(), SqlCode::kNotConnected);
  EXPECT_EQ(RuntimeSetConnection(a_, nullptr), first);

  // Texts convert and compare in the database's terms.
  const char* narrow = "h\xC3\xA9llo \xF0\x9F\x98\x80";
  // With no buffer the call only measures. Six characters up to the space take one UTF-16 unit
  // each and the last takes a surrogate pair, so the result is 8, without the terminator.
  EXPECT_EQ(RuntimeToWideText(a_, nullptr, 0, narrow, kTextNulTerminated), 8u);
  std::array<char16_t, 16> wide{};
  EXPECT_EQ(RuntimeToWideText(a_, wide.data(), wide.size(), narrow, kTextNulTerminated), 8u);
  EXPECT_EQ(std::u16string(wide.data()), u"h\u00e9llo \U0001F600");
  std::array<char, 16> back{};
  EXPECT_EQ(RuntimeToNarrowText(a_, nullptr, 0, wide.data(), kTextNulTerminated),
            std::string(narrow).size());
  // The length of 3 counts UTF-16 units of the input, and those three characters become 4 bytes
  // because the accented one takes two.
  RuntimeToNarrowText(a_, back.data(), back.size(), wide.data(), 3);
  EXPECT_EQ(std::string(back.data()), "h\xC3\xA9l");
  // Neither letter case nor trailing blanks make a difference in this comparison.
  EXPECT_EQ(RuntimeCompareText(a_, "abc", "ABC  ", kTextNulTerminated, kTextNulTerminated), 0);
  EXPECT_LT(RuntimeCompareText(a_, "abc", "abd", 3, 3), 0);
  // The lengths stop the comparison after "ab", before the letters that differ.
  EXPECT_EQ(RuntimeCompareText(a_, "abX", "abY", 2, 2), 0);
  RuntimeDisconnectCurrent(a_, nullptr);
}

}  // namespace
}  // namespace zm::runtime
