#include "tests/zmprov/api/exports/connection_fixture.h"

#include "zmprov/api/runtime/engine_manager.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"

namespace zm_test {

std::u16string Wide(std::string_view text) { return std::u16string(text.begin(), text.end()); }
std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

void ConnectionExportsTest::SetUp() {
  if (!zm::runtime::EngineInitialised()) {
    ASSERT_TRUE(zm::runtime::EngineInit());
    started_engine_ = true;
  }
}

void ConnectionExportsTest::TearDown() {
  if (started_engine_) zm::runtime::EngineFini();
}

void ConnectionExportsTest::CreateDatabase(const std::string& more, const std::string& name) {
  zm::SQLCA owner{};
  ASSERT_TRUE(zm::runtime::AttachSqlca(owner));
  const std::string text = "DBF=" + Path(name) + ";" + more;
  EXPECT_NE(zm::runtime::RuntimeCreateDatabase(owner, text.c_str(), nullptr), zm::runtime::kNoSlot)
      << owner.sqlcode;
  zm::runtime::DetachSqlca(owner);
}

ZMConnection* ConnectionExportsTest::OpenText(const std::u16string& text) {
  int32_t status = -1;
  ZMConnString* list = ZMNativeConnStringCreate(text.c_str(), &status);
  EXPECT_EQ(status, ZM_OPTION_OK);
  ZMConnection* connection = ZMNativeConnOpen(list, &code_, text_);
  ZMNativeConnStringDestroy(list);
  return connection;
}

ZMConnection* ConnectionExportsTest::Open(const std::string& more, const std::string& name) {
  return OpenText(Wide("DBF=" + Path(name) + ";" + more));
}

void ConnectionExportsTest::Close(ZMConnection* connection) {
  int32_t code = 1;
  ZMNativeConnClose(connection, &code, nullptr);
  EXPECT_EQ(code, 0);
}

void OpenConnectionTest::SetUp() {
  ConnectionExportsTest::SetUp();
  CreateDatabase();
  connection_ = Open();
  ASSERT_NE(connection_, nullptr) << code_;
}

void OpenConnectionTest::TearDown() {
  if (connection_ != nullptr) Close(connection_);
  ConnectionExportsTest::TearDown();
}

int32_t OpenConnectionTest::Code() { return ZMNativeConnGetErrorCode(connection_); }

ZMPrepStmt* OpenConnectionTest::Prepare(const std::string& sql) {
  ZMPrepStmt* statement = nullptr;
  const std::u16string text = Wide(sql);
  EXPECT_EQ(ZMNativePrepStmtPrepare(connection_, text.c_str(), &statement), 1) << Code();
  return statement;
}

void OpenConnectionTest::Run(const std::string& sql) {
  ZMPrepStmt* statement = Prepare(sql);
  ASSERT_NE(statement, nullptr);
  EXPECT_EQ(ZMNativePrepStmtExecuteStatement(statement), 1) << sql << ": " << Code();
  ZMNativePrepStmtClose(statement);
}

}  // namespace zm_test
