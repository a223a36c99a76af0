/*
 * Prepares a database and one open connection for the table tests, and runs their schema
 * statements directly on the engine rather than through the exported functions. The base set-up
 * comes first and the base teardown last, so the connection lives wholly between them.
 */
#include "tests/zmprov/api/exports/table_fixture.h"

#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/query/compile/schema_statement.h"

namespace zm_test {

void TableExportsTest::SetUp() {
  ConnectionExportsTest::SetUp();
  CreateDatabase();
  connection_ = Open();
  ASSERT_NE(connection_, nullptr) << code_;
}

void TableExportsTest::TearDown() {
  // GoogleTest runs TearDown even after a fatal failure in SetUp, so the connection may still be
  // null here.
  if (connection_ != nullptr) Close(connection_);
  ConnectionExportsTest::TearDown();
}

int32_t TableExportsTest::Run(const std::string& sql) {
  zm::SQLCA& sqlca = zm::api::ConnectionOf(connection_).GetSQLCA();
  zm::EngineLockGuard lock(sqlca);
  if (!zm::runtime::RequireCurrentConnection()) return sqlca.sqlcode;
  zm::SchemaStatement statement(*zm::CurrentDatabase());
  if (statement.Prepare(sql)) statement.Execute();
  // Dropped even when Prepare failed; the code returned is read after the drop.
  statement.Drop();
  return sqlca.sqlcode;
}

ZMTable* TableExportsTest::OpenTable(const char16_t* name, const char16_t* index) {
  ZMTable* table = nullptr;
  EXPECT_EQ(ZMNativeConnOpenTable(connection_, name, index, &table), 1) << Code();
  return table;
}

std::u16string TableExportsTest::ErrorParameter(int32_t index) {
  char16_t text[ZM_ERROR_TEXT_CHARS] = {};
  ZMNativeConnGetErrorParameter(connection_, index, text, ZM_ERROR_TEXT_CHARS);
  return text;
}

}  // namespace zm_test
