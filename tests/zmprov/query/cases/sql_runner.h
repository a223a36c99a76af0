#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zmprov/engine/error/sqlca.h"

namespace zm {

// One value of a result row as text; nothing for NULL.
using SqlText = std::optional<std::string>;
using SqlRow = std::vector<SqlText>;

// What one statement did: its SQLCODE (0, a warning or an error) and, for a query, the rows
// fetched before it ended. The end of a query's rows (100) reads as 0.
struct SqlOutcome {
  int32_t code = 0;
  bool query = false;
  std::vector<SqlRow> rows;
  // When asked for: the rows read again from the end backwards, in the order read.
  std::vector<SqlRow> backward_rows;
  std::string first_param;
};

// Prepares and runs one statement on the current database and connection, under the engine
// lock that the caller holds: a query is opened and read forward to its end (at most max_rows
// rows), and with `backward` then back from its end to its start; anything else is executed by
// its kind. The statement is dropped and the status
// cleared afterwards, so that the next statement starts clean.
SqlOutcome RunSqlStatement(SQLCA& sqlca, const std::string& text, size_t max_rows = 100000,
                           bool backward = false);

// A row as one line: values joined by " | ", NULL for a null value.
std::string FormatSqlRow(const SqlRow& row);

}  // namespace zm
