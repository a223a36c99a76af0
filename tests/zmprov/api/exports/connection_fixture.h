#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "quorvane/zmprov.h"
#include "tests/support/temp_home.h"

namespace zm_test {

// A database created for the test, and connections opened on it through the exports. A new
// database has the default user "txt" with the password "kqz".
class ConnectionExportsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name = "c.zdb") const { return home_.File(name).string(); }
  // Creates the database (stopped again afterwards).
  void CreateDatabase(const std::string& more = "", const std::string& name = "c.zdb");
  // Opens with "DBF=<path>;" followed by more; the status and text go to code_ and text_.
  ZMConnection* Open(const std::string& more = "", const std::string& name = "c.zdb");
  ZMConnection* OpenText(const std::u16string& text);
  void Close(ZMConnection* connection);

  qv_test::TempHome home_;
  int32_t code_ = 1;
  char16_t text_[ZM_ERROR_TEXT_CHARS] = {};
  bool started_engine_ = false;
};

// A database with one connection open on it for the whole test, and shorthands for statements
// run through the exports.
class OpenConnectionTest : public ConnectionExportsTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  int32_t Code();
  ZMPrepStmt* Prepare(const std::string& sql);
  // Prepares, executes and closes a statement that returns no rows.
  void Run(const std::string& sql);

  ZMConnection* connection_ = nullptr;
};

std::u16string Wide(std::string_view text);
std::string Narrow(std::u16string_view text);

}  // namespace zm_test
