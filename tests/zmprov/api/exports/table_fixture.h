#pragma once

#include <string>

#include "quorvane/zmprov.h"
#include "tests/zmprov/api/exports/connection_fixture.h"
#include "zmprov/api/objects/table/result_set_interface.h"

namespace zm_test {

// A database with one open connection, for the table and schema functions. Tables are made with
// schema statements run on the connection's database.
class TableExportsTest : public ConnectionExportsTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs one schema statement; its SQLCODE (0 on success).
  int32_t Run(const std::string& sql);
  void Exec(const std::string& sql) { ASSERT_EQ(Run(sql), 0) << sql; }
  // Opens a table (null index: the primary key), expecting success.
  ZMTable* OpenTable(const char16_t* name, const char16_t* index = nullptr);
  zm::api::ZMTable& T(ZMTable* table) { return zm::api::TableOf(table); }
  int32_t Code() { return ZMNativeConnGetErrorCode(connection_); }
  std::u16string ErrorParameter(int32_t index = 0);

  ZMConnection* connection_ = nullptr;
};

}  // namespace zm_test
