#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database/driver.h"

namespace platform::database {

// One statement of a batch, written for an engine.
struct TranslatedStatement {
  enum class Kind {
    kSql,           // run sql
    kNoOp,          // a session option the engines have no use for
    kNextIdentity,  // take the next identity value of table
  };
  Kind kind = Kind::kSql;
  std::string sql;  // UTF-8
  std::string table;
  size_t first_parameter = 0;  // this statement's markers bind parameters from here on
  size_t parameter_count = 0;
  std::vector<size_t> date_columns;
};

// Rewrites the SQL that the layer above writes for its two products into what SQLite or
// PostgreSQL run. It works on tokens and knows string literals, quoted names, comments and
// parameter markers, so that no literal is ever changed by a rewrite meant for SQL text:
//   - a batch splits at ';' into statements;
//   - "SET TEMPORARY OPTION ..." is a no-op, "select GET_IDENTITY('T')" takes T's next id and
//     "select LASTAUTOINC(STATEMENT)" reads the id of the last INSERT;
//   - CURRENT_TIMESTAMP and NOW() become the local time (whole seconds), "from system.iota"
//     goes; alone in a SELECT they are typed as a date;
//   - in the Trelm dialect a doubled backslash in a literal stands for one;
//   - for PostgreSQL quoted names are lower-cased, markers are numbered, True/False are 1/0
//     and IIF(c, a, b) becomes a CASE.
// Throws ComError kInvalidArgument for an unterminated literal, name or comment, or a literal
// or name that holds a zero character.
std::vector<TranslatedStatement> TranslateSql(std::u16string_view sql, Engine engine,
                                              Dialect dialect);

}  // namespace platform::database
