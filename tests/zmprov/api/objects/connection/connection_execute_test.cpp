/*
 * Runs SQL through the connection object in narrow and wide text and checks the single values it
 * writes into caller buffers. Each test starts from table x with two rows, one filled (a = -5) and
 * one with nothing but its key (a = 7), so the expected counts and values rest on SetUp. Failures
 * are read from the connection's SQLCA, where a negative code is an error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/zmprov/api/exports/connection_fixture.h"
#include "zmprov/api/objects/connection/connection.h"

namespace zm_test {
namespace {

using zm::api::TypedResult;

class ConnectionExecuteTest : public ConnectionExportsTest {
 protected:
  void SetUp() override {
    ConnectionExportsTest::SetUp();
    CreateDatabase("utf8_encoding=1");
    handle_ = Open("UID=txt;PWD=kqz");
    ASSERT_NE(handle_, nullptr) << code_;
    ASSERT_TRUE(C().ExecuteStatement(
        u"CREATE TABLE x (a INTEGER PRIMARY KEY, b VARCHAR(20) NULL, c DOUBLE NULL, "
        u"d TIMESTAMP NULL, e BINARY(8) NULL, f BIGINT NULL)"))
        << Code();
    // The narrow text carries the accented letter as two UTF-8 bytes; the tests read it back as
    // one wide unit or as the same two bytes.
    ASSERT_TRUE(
        C().ExecuteStatement("INSERT INTO x VALUES (-5, 'caf\xc3\xa9', 2.5, "
                             "'2024-02-29 23:59:59.125', 0x0102ff, 9000000000)"))
        << Code();
    // Every column but the key stays NULL here, which the test for missing values needs.
    ASSERT_TRUE(C().ExecuteStatement(u"INSERT INTO x (a) VALUES (7)")) << Code();
  }
  void TearDown() override {
    Close(handle_);
    ConnectionExportsTest::TearDown();
  }
  zm::api::ZMConnectionImpl& C() { return zm::api::ConnectionOf(handle_); }
  int32_t Code() { return C().GetSQLCA().sqlcode; }
  // Calls the typed query with at most one argument. Char is deduced from the SQL text, so
  // statement and argument share one width.
  template <typename Char>
  bool Typed(void* buffer, size_t size, TypedResult type, const Char* sql,
             const Char* argument = nullptr) {
    // The list ends at its first null, so a call without an argument passes an empty list.
    const Char* arguments[] = {argument, nullptr};
    return C().ExecuteWithTypedResult(buffer, size, static_cast<uint8_t>(type), sql, arguments);
  }

  ZMConnection* handle_ = nullptr;
};

TEST_F(ConnectionExecuteTest, StatementsRunAndFailuresAreReported) {
  // SetUp has already inserted key 7, so this breaks the primary key.
  EXPECT_FALSE(C().ExecuteStatement(u"INSERT INTO x (a) VALUES (7)"));
  EXPECT_LT(Code(), 0);
  EXPECT_FALSE(C().ExecuteStatement("SELEC nothing"));
  EXPECT_LT(Code(), 0);
  EXPECT_TRUE(C().ExecuteStatement("DELETE FROM x WHERE a = 7")) << Code();
  int32_t count = -1;
  EXPECT_TRUE(Typed(&count, sizeof(count), TypedResult::kInt32, u"SELECT count(*) FROM x"));
  // Only row -5 is left: the failed insert added nothing and the delete took row 7.
  EXPECT_EQ(count, 1);
}

TEST_F(ConnectionExecuteTest, TypedResultsLandWithTheirWidth) {
  int32_t i32 = 0;
  EXPECT_TRUE(
      Typed(&i32, sizeof(i32), TypedResult::kInt32, u"SELECT a FROM x WHERE b = ?", u"caf\u00e9"))
      << Code();
  EXPECT_EQ(i32, -5);
  // A 16-bit result touches only its two bytes.
  uint32_t word = 0xAAAAAAAAu;
  EXPECT_TRUE(Typed(&word, sizeof(word), TypedResult::kUInt16, "SELECT 513"));
  // 513 is 0x0201; on a little-endian machine it replaces the low two bytes and the upper 0xAAAA
  // stays.
  EXPECT_EQ(word, 0xAAAA0201u);
  int64_t i64 = 0;
  EXPECT_TRUE(Typed(&i64, sizeof(i64), TypedResult::kInt64, u"SELECT f FROM x WHERE a = -5"));
  EXPECT_EQ(i64, 9000000000);
  double d = 0;
  // The argument is passed as text and compared with an integer column.
  EXPECT_TRUE(Typed(&d, sizeof(d), TypedResult::kDouble, "SELECT c FROM x WHERE a = ?", "-5"));
  EXPECT_EQ(d, 2.5);
  zm::DateTimeParts when;
  EXPECT_TRUE(Typed(&when, sizeof(when), TypedResult::kTimestamp, u"SELECT d FROM x WHERE a = -5"))
      << Code();
  EXPECT_EQ(when.year, 2024);
  EXPECT_EQ(when.day, 29);
  // The fraction .125 of a second is 125000 microseconds.
  EXPECT_EQ(when.microsecond, 125000u);
  uint8_t bytes[8] = {};
  EXPECT_TRUE(Typed(bytes, sizeof(bytes), TypedResult::kBinary, u"SELECT e FROM x WHERE a = -5"))
      << Code();
  // The hexadecimal literal is an integer, stored as its four bytes; the length comes first.
  const uint8_t expected[] = {4, 0, 0, 1, 2, 0xff};
  // The length takes two bytes, low byte first, and 0x0102ff widens to 00 01 02 ff, so six of the
  // eight bytes are compared.
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof(expected)), 0);
  // Text of the call's width, and either width on request.
  char16_t wide[8] = {};
  EXPECT_TRUE(Typed(wide, sizeof(wide), TypedResult::kString, u"SELECT b FROM x WHERE a = -5"));
  EXPECT_EQ(std::u16string(wide), u"caf\u00e9");
  char narrow[8] = {};
  EXPECT_TRUE(
      Typed(narrow, sizeof(narrow), TypedResult::kNarrowString, u"SELECT b FROM x WHERE a = -5"));
  EXPECT_EQ(std::string(narrow), "caf\xc3\xa9");
  EXPECT_TRUE(Typed(wide, sizeof(wide), TypedResult::kWideString, "SELECT b FROM x WHERE a = -5"));
  EXPECT_EQ(std::u16string(wide), u"caf\u00e9");
}

TEST_F(ConnectionExecuteTest, NoValueIsFalseAndBadRequestsAreRefused) {
  int32_t value = 42;
  // No row and a NULL are no errors; the buffer is left alone.
  EXPECT_FALSE(Typed(&value, sizeof(value), TypedResult::kInt32, u"SELECT a FROM x WHERE a > 99"));
  // Zero or a positive code passes, as only negative ones are errors.
  EXPECT_GE(Code(), 0);
  EXPECT_FALSE(Typed(&value, sizeof(value), TypedResult::kInt32, u"SELECT c FROM x WHERE a = 7"));
  EXPECT_GE(Code(), 0);
  EXPECT_EQ(value, 42);

  struct Case {
    uint8_t type;
    size_t size;
  };
  int64_t room = 0;
  // The first two cases have room enough and are refused for their type; the last two name a valid
  // type but give too few bytes, such as four for a 64-bit integer.
  for (const Case& c : {Case{0, sizeof(room)}, Case{16, sizeof(room)},
                        Case{static_cast<uint8_t>(TypedResult::kInt64), sizeof(int32_t)},
                        Case{static_cast<uint8_t>(TypedResult::kTimestamp), sizeof(room)}}) {
    const char16_t* none[] = {nullptr};
    EXPECT_FALSE(C().ExecuteWithTypedResult(&room, c.size, c.type, u"SELECT f FROM x", none));
    EXPECT_EQ(Code(), ZM_SQLE_BAD_ARGUMENT) << int{c.type};
  }
  EXPECT_FALSE(Typed(&value, sizeof(value), TypedResult::kInt32, u"SELECT nothing FROM x"));
  EXPECT_LT(Code(), 0);
}

// A text or binary value is read up to the buffer's size however large the buffer is: a piece
// has at most 32,767 units, so a larger buffer takes that many.
TEST_F(ConnectionExecuteTest, LargeBuffersTakeTheValue) {
  // Filled with x rather than zeros, so the comparison holds only if the call writes the
  // terminator itself.
  std::string narrow(70000, 'x');
  EXPECT_TRUE(Typed(narrow.data(), narrow.size(), TypedResult::kNarrowString,
                    u"SELECT b FROM x WHERE a = -5"))
      << Code();
  EXPECT_STREQ(narrow.c_str(), "caf\xc3\xa9");
  // 40000 units are 80000 bytes; the size passed is in bytes for wide text too.
  std::u16string wide(40000, u'x');
  EXPECT_TRUE(Typed(wide.data(), wide.size() * sizeof(char16_t), TypedResult::kWideString,
                    u"SELECT b FROM x WHERE a = -5"))
      << Code();
  EXPECT_EQ(std::u16string(wide.c_str()), u"caf\u00e9");
  std::string bytes(70000, '\0');
  EXPECT_TRUE(
      Typed(bytes.data(), bytes.size(), TypedResult::kBinary, u"SELECT e FROM x WHERE a = -5"))
      << Code();
  uint16_t length = 0;
  std::memcpy(&length, bytes.data(), sizeof(length));
  EXPECT_EQ(length, 4);
  // The count of 4 is needed because the value begins with a zero byte, which would end a plain C
  // string.
  EXPECT_EQ(bytes.substr(sizeof(length), 4), std::string("\x00\x01\x02\xff", 4));
}

TEST_F(ConnectionExecuteTest, OptionsAreSetInEitherWidthAndNamesCannotCarrySql) {
  char text[16] = {};
  EXPECT_TRUE(C().SetDatabaseOptionInt("global_database_id", 100)) << Code();
  // Reads the option back through a query, with its name as the argument, to show that the set
  // took effect.
  EXPECT_TRUE(Typed(text, sizeof(text), TypedResult::kString, "SELECT db_property(?)",
                    "global_database_id"))
      << Code();
  EXPECT_EQ(std::string(text), "100");
  EXPECT_TRUE(C().SetDatabaseOptionInt(u"global_database_id", 250)) << Code();
  EXPECT_TRUE(Typed(text, sizeof(text), TypedResult::kNarrowString, u"SELECT db_property(?)",
                    u"global_database_id"));
  EXPECT_EQ(std::string(text), "250");
  EXPECT_TRUE(C().SetDatabaseOption("isolation_level", "read_committed")) << Code();

  // Refused in turn: no name, a space, a quote, and a semicolon that would start a second
  // statement.
  for (const char* name :
       {static_cast<const char*>(nullptr), "isolation level", "a'b", "x;DROP TABLE x"}) {
    EXPECT_FALSE(C().SetDatabaseOption(name, "1"));
    EXPECT_EQ(Code(), ZM_SQLE_BAD_ARGUMENT);
  }
  int32_t count = 0;
  EXPECT_TRUE(Typed(&count, sizeof(count), TypedResult::kInt32, u"SELECT count(*) FROM x"));
  // Table x still has both its rows, so the DROP TABLE inside the last name was not run.
  EXPECT_EQ(count, 2);
}

TEST_F(ConnectionExecuteTest, NarrowFormsAnswerAsTheWideOnes) {
  EXPECT_GT(C().GetDatabasePropertyInt("PageSize"), 0u);
  EXPECT_EQ(C().GetDatabasePropertyInt("PageSize"), C().GetDatabasePropertyInt(u"PageSize"));
  EXPECT_EQ(C().CountUploadRows("", 100), C().CountUploadRows(u"", 100));

  constexpr uint16_t kFull = zm::runtime::kValidateTables | zm::runtime::kValidatePages;
  EXPECT_TRUE(C().ValidateDatabase(kFull, nullptr, nullptr, "x")) << Code();
  // The same flags with an unknown table name, so the failure comes from the name alone.
  EXPECT_FALSE(C().ValidateDatabase(kFull, nullptr, nullptr, "nope"));
  EXPECT_EQ(Code(), ZM_SQLE_TABLE_NOT_FOUND);

  ASSERT_TRUE(C().GrantConnectTo("bob", "pw1")) << Code();
  ZMConnection* bob = Open("UID=bob;PWD=pw1");
  ASSERT_NE(bob, nullptr) << code_;
  Close(bob);
  EXPECT_TRUE(C().RevokeConnectFrom("bob")) << Code();
  // The same login worked before the revoke, so its failure now shows that the right to connect is
  // gone.
  EXPECT_EQ(Open("UID=bob;PWD=pw1"), nullptr);
}

}  // namespace
}  // namespace zm_test
