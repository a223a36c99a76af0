/*
 * Checks who may connect to a database after direct grants and revokes, after SQL user statements
 * and under different default credentials, and tests the stored table's byte layout on its own.
 * Each fixture test works on one file in a temporary home with one attached SQLCA. Create makes
 * the file and disconnects, Connected makes changes on an open connection, and TryConnect then
 * shows as an SQLCODE whether they took hold. The default credentials belong to the process, not
 * to the fixture, so a test that changes them has to put them back.
 */
#include "zmprov/api/runtime/users/users.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_home.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/api/runtime/statements/runtime_statements.h"
#include "zmprov/api/runtime/users/user_table.h"
#include "zmprov/engine/database/transaction_hooks.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

class UsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallUserHooks();
    ASSERT_TRUE(AttachSqlca(a_));
  }
  void TearDown() override {
    DetachSqlca(a_);
    RemoveUserHooks();
  }
  std::string Dbf() const { return "DBF=" + home_.File("u.zdb").string(); }
  // Connects with the extra parameters and disconnects again; the SQLCODE of the connect.
  int32_t TryConnect(const std::string& more) {
    const int32_t slot =
        RuntimeConnect(a_, (Dbf() + ";" + more).c_str(), nullptr, nullptr, nullptr);
    const int32_t code = a_.sqlcode;
    // The code is copied before this call, which is given the same SQLCA. A refused connect yields
    // kNoSlot, and then there is nothing to disconnect.
    if (slot != kNoSlot) RuntimeDisconnectSlot(a_, static_cast<uint8_t>(slot));
    return code;
  }
  // UID and PWD in the extra parameters become the first user of the new database; without them it
  // takes the default credentials.
  void Create(const std::string& more = "") {
    const int32_t slot = RuntimeCreateDatabase(a_, (Dbf() + ";" + more).c_str(), nullptr);
    ASSERT_NE(slot, kNoSlot) << a_.sqlcode;
    RuntimeDisconnectSlot(a_, static_cast<uint8_t>(slot));
  }
  // Runs body on a connection of the database; keeps the database running meanwhile.
  template <typename Body>
  void Connected(const std::string& credentials, Body body) {
    const int32_t slot =
        RuntimeConnect(a_, (Dbf() + ";" + credentials).c_str(), nullptr, nullptr, nullptr);
    // A fatal assertion leaves only this helper: the body is skipped, but the calling test goes on
    // with its next statement.
    ASSERT_NE(slot, kNoSlot) << a_.sqlcode;
    body();
    RuntimeDisconnectSlot(a_, static_cast<uint8_t>(slot));
  }

  qv_test::TempHome home_;
  // Shared by all calls of a test, so a_.Code() has to be checked right after the call it belongs
  // to.
  SQLCA a_{};
};

constexpr int32_t kOk = 0;
// A wrong password and an unknown user id give this same code, so the caller cannot tell which of
// the two was wrong.
constexpr int32_t kRefused = static_cast<int32_t>(SqlCode::kInvalidUserOrPassword);

TEST_F(UsersTest, ANewDatabaseTakesTheDefaultCredentials) {
  Create();
  // User ids match in either case, passwords only exactly. An id without a password is refused,
  // while a password without an id is a parameter error, as is a quoted id that contains a
  // semicolon.
  const struct {
    const char* credentials;
    int32_t code;
  } cases[] = {
      {"", kOk},
      {"UID=txt;PWD=kqz", kOk},
      {"UID=TXT;PWD=kqz", kOk},
      {"UID=TXT;PWD=KQZ", kRefused},
      {"UID=TXT", kRefused},
      {"PWD=kqz", static_cast<int32_t>(SqlCode::kInvalidParameter)},
      {"UID=other;PWD=kqz", kRefused},
      {"UID='a;b';PWD=kqz", static_cast<int32_t>(SqlCode::kInvalidParameter)},
  };
  for (const auto& c : cases) EXPECT_EQ(TryConnect(c.credentials), c.code) << c.credentials;
}

TEST_F(UsersTest, GrantAndRevokeKeepAtMostFourUsersAndTheLastOne) {
  Create("UID=admin;PWD=first");
  Connected("UID=admin;PWD=first", [&] {
    for (const char* user : {"u1", "u2", "u3"}) {
      EXPECT_TRUE(GrantConnectToNarrow(a_, user, "pw")) << user << " " << a_.sqlcode;
    }
    // The creator and u1 to u3 fill the four places, so a fifth user fails until one is revoked.
    EXPECT_FALSE(GrantConnectToNarrow(a_, "u4", "pw"));
    EXPECT_EQ(a_.Code(), SqlCode::kUserTableFull);
    // Revoking finds the id regardless of case: U2 removes u2, and its place is free for u4 in the
    // next step.
    EXPECT_TRUE(RevokeConnectFromNarrow(a_, "U2"));
    EXPECT_TRUE(GrantConnectToNarrow(a_, "u4", "pw"));
    // Granting an existing user changes its password.
    EXPECT_TRUE(GrantConnectToNarrow(a_, "admin", "second"));
    EXPECT_FALSE(RevokeConnectFromNarrow(a_, "nobody"));
    EXPECT_EQ(a_.Code(), SqlCode::kUnknownUser);
    EXPECT_FALSE(GrantConnectToNarrow(a_, "bad ", "pw"));
    EXPECT_EQ(a_.Code(), SqlCode::kInvalidParameter);
    // A semicolon separates connection parameters, so a password holding one is refused.
    EXPECT_FALSE(GrantConnectToNarrow(a_, "u5", "x;DBF=other"));
    EXPECT_EQ(a_.Code(), SqlCode::kInvalidParameter);
    EXPECT_FALSE(GrantConnectToNarrow(a_, std::string(32, 'n').c_str(), "pw"));
    EXPECT_EQ(a_.Code(), SqlCode::kUserIdTooLong);
  });
  // The table is stored: the changes hold after the database stopped.
  EXPECT_EQ(TryConnect("UID=admin;PWD=first"), kRefused);
  EXPECT_EQ(TryConnect("UID=admin;PWD=second"), kOk);
  EXPECT_EQ(TryConnect("UID=u2;PWD=pw"), kRefused);
  EXPECT_EQ(TryConnect("UID=u4;PWD=pw"), kOk);

  // u4 was never the creator and can still revoke the others, admin included. Once it is the only
  // user left, revoking it fails, so the table never becomes empty here.
  Connected("UID=u4;PWD=pw", [&] {
    for (const char* user : {"admin", "u1", "u3"}) EXPECT_TRUE(RevokeConnectFromNarrow(a_, user));
    EXPECT_FALSE(RevokeConnectFromNarrow(a_, "u4"));
    EXPECT_EQ(a_.Code(), SqlCode::kSystemTableNotChangeable);
  });
  EXPECT_EQ(TryConnect("UID=u4;PWD=pw"), kOk);
}

TEST_F(UsersTest, UserStatementsChangeWhoMayConnect) {
  Create("UID=admin;PWD=first");
  const auto run = [&](const char* sql) {
    RuntimeExecuteImmediate(a_, sql, nullptr, nullptr);
    return a_.sqlcode;
  };
  Connected("UID=admin;PWD=first", [&] {
    EXPECT_EQ(run("CREATE USER bob IDENTIFIED BY 'pw'"), kOk);
    // Unlike a plain grant, CREATE USER does not replace the password of an existing user: bob
    // still connects with the first one below.
    EXPECT_EQ(run("CREATE USER bob IDENTIFIED BY 'again'"),
              static_cast<int32_t>(SqlCode::kUserExists));
    EXPECT_EQ(run("ALTER USER admin IDENTIFIED BY second"), kOk);
    EXPECT_EQ(run("ALTER USER nobody IDENTIFIED BY x"),
              static_cast<int32_t>(SqlCode::kUnknownUser));
  });
  EXPECT_EQ(TryConnect("UID=bob;PWD=pw"), kOk);
  EXPECT_EQ(TryConnect("UID=admin;PWD=first"), kRefused);
  // A connected user may drop another one. After that even admin's current password is refused,
  // because the id is gone.
  Connected("UID=bob;PWD=pw", [&] { EXPECT_EQ(run("DROP USER admin"), kOk); });
  EXPECT_EQ(TryConnect("UID=admin;PWD=second"), kRefused);
  EXPECT_EQ(TryConnect("UID=bob;PWD=pw"), kOk);
}

TEST_F(UsersTest, ModesOfAGrant) {
  Create();
  Connected("", [&] {
    // GrantConnectTo takes no SQLCA; its errors arrive in the one the guard was given. The guard
    // ends with the lambda, before Connected disconnects.
    EngineLockGuard lock(a_);
    EXPECT_FALSE(GrantConnectTo("new", -1, "pw", -1, GrantMode::kChangePassword));
    EXPECT_EQ(a_.Code(), SqlCode::kUnknownUser);
    // Drops the expected error while the lock is still held, so that the next grant starts without
    // it.
    DiscardPendingError();
    EXPECT_FALSE(GrantConnectTo("TXT", -1, "pw", -1, GrantMode::kCreate));
    EXPECT_EQ(a_.Code(), SqlCode::kUserExists);
    DiscardPendingError();
    // A length of -1 takes the text up to its terminator, any other length cuts it: 3 of "newbie"
    // stores the user new and 2 of "pwd" stores pw, as the connect below confirms.
    EXPECT_TRUE(GrantConnectTo("newbie", 3, "pwd", 2, GrantMode::kCreate));
    EXPECT_TRUE(GrantConnectTo("TXT", -1, "changed", -1, GrantMode::kChangePassword));
  });
  EXPECT_EQ(TryConnect("UID=new;PWD=pw"), kOk);
  EXPECT_EQ(TryConnect("UID=txt;PWD=changed"), kOk);
  // Without credentials the connect still offers the default password, which no longer matches the
  // changed one.
  EXPECT_EQ(TryConnect(""), kRefused);
}

// A UTF-16 grant and an ANSI connect give the same password in the database character set
// (here a single-byte one, while the ANSI code page is UTF-8).
TEST_F(UsersTest, ANonAsciiPasswordGrantedInUtf16CanBeGivenAtConnect) {
  Create();
  Connected("", [&] { EXPECT_TRUE(GrantConnectToWide(a_, u"J\u00f6rg", u"p\u00e4ss")); });
  EXPECT_EQ(TryConnect("UID=j\xc3\xb6rg;PWD=p\xc3\xa4ss"), kOk);
  // The plain letter must not pass for the accented one, which would happen if the conversion
  // dropped the accent.
  EXPECT_EQ(TryConnect("UID=j\xc3\xb6rg;PWD=pass"), kRefused);
}

TEST_F(UsersTest, DefaultCredentialsComeFromTheEnvironment) {
  setenv("ZMPROV_DEFAULT_UID", "owner", 1);
  setenv("ZMPROV_DEFAULT_PWD", "secret", 1);
  // The variables take effect through this call, so it has to come after setenv and before Create.
  LoadDefaultCredentials();
  Create();
  EXPECT_EQ(TryConnect(""), kOk);
  EXPECT_EQ(TryConnect("UID=owner;PWD=secret"), kOk);
  EXPECT_EQ(TryConnect("UID=TXT;PWD=kqz"), kRefused);
  unsetenv("ZMPROV_DEFAULT_UID");
  unsetenv("ZMPROV_DEFAULT_PWD");
  // Reloading after unsetenv brings back the built-in pair; without it later tests in this process
  // would still use owner.
  LoadDefaultCredentials();
  EXPECT_EQ(DefaultUserCredentials().user_id, "TXT");
  EXPECT_EQ(DefaultUserCredentials().password, "kqz");
  // The defaults are the database's first user only: now they are refused.
  EXPECT_EQ(TryConnect(""), kRefused);
}

// Entries start at byte 16 and take 68 bytes each, with the id first and the salt at offset 64.
// The salt 0x01020304 is stored as 04 03 02 01, so byte 64 of the entry is 4 and byte 67 is 1.
TEST(UserTableTest, StoredLittleEndianAndReadDefensively) {
  UserTable table;
  table.count = 1;
  table.entries[0].id = {'a', 'b'};
  table.entries[0].salt = 0x01020304;
  std::array<std::byte, kUserTableSize> record{};
  EncodeUserTable(table, record);
  EXPECT_EQ(record[12], std::byte{4});
  EXPECT_EQ(record[14], std::byte{1});
  EXPECT_EQ(record[16], std::byte{'a'});
  EXPECT_EQ(record[16 + 64], std::byte{4});
  EXPECT_EQ(record[16 + 67], std::byte{1});

  // A damaged record: a count above 4 and an id with no terminator.
  record[14] = std::byte{9};
  std::fill_n(record.begin() + 16 + 68, kUserIdBytes, std::byte{'z'});
  const std::optional<UserTable> read = DecodeUserTable(record);
  ASSERT_TRUE(read);
  // The count of 9 is read as the capacity of 4, so a loop up to count stays inside the entries.
  EXPECT_EQ(read->count, kUserCapacity);
  EXPECT_EQ(read->entries[0].salt, 0x01020304u);
  // An id without a terminator is cut to the longest permitted length instead of running on into
  // the salt.
  EXPECT_EQ(read->entries[1].Id(), std::string(kMaxUserIdBytes, 'z'));
  EXPECT_TRUE(read->Find("AB"));
  // A record even one byte short is rejected as a whole, not decoded in part.
  EXPECT_FALSE(DecodeUserTable(std::span(record).first(kUserTableSize - 1)));
}

}  // namespace
}  // namespace zm::runtime
