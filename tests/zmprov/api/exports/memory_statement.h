#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zmprov/api/runtime/statements/compiled_statement.h"

namespace zm_test {

// A statement compiler over one in-memory table, so that the statement objects and exports can
// be driven before queries compile: "SELECT" reads every row of the table and takes one parameter
// that it ignores (columns a INTEGER, b VARCHAR(40), g UNIQUEIDENTIFIER, l LONG VARCHAR), "SELECT
// EMPTY" reads none, "INSERT" adds a row from four parameters, "BAD" fails with -131. Install with
// Install(), remove with Uninstall(). Values convert through the engine's own conversions.
class MemoryTable {
 public:
  struct Row {
    std::optional<int32_t> a;
    std::optional<std::string> b;
    std::optional<std::string> g;  // 16 stored bytes
    std::optional<std::string> l;
  };
  static std::vector<Row>& Rows();
  static void Install();
  static void Uninstall();
  // Statements of the compiler alive now (each statement counts itself).
  static int& LiveStatements();
};

}  // namespace zm_test
