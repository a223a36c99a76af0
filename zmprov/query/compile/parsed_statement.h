#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zm {

struct SqlStatement;

// A schema statement as the parser left it, copied out of the statement arena into owned
// values so that the schema compiler works apart from the parser's records. Names keep the
// byte offset of their token in the statement text for error positions.
struct DsSqlName {
  std::string text;
  uint32_t position = 0;
  bool given = false;
};

struct DsSqlKey {
  std::string name;
  bool descending = false;
};

// Index flags as written: 1 unique index, 2 unique constraint, 3 primary key, 4 foreign key,
// 16 checked at commit, 32 a foreign key that allows nulls.
struct DsSqlIndex {
  DsSqlName name;
  uint8_t flags = 0;
  std::optional<uint8_t> hash_size;
  std::vector<DsSqlKey> columns;
  DsSqlName referenced_table;
  std::vector<DsSqlKey> referenced_columns;
  DsSqlName table;  // CREATE INDEX and a qualified DROP INDEX
  uint32_t position = 0;
};

inline constexpr uint8_t kSqlDefaultNone = 0;
inline constexpr uint8_t kSqlDefaultAutoIncrement = 1;
inline constexpr uint8_t kSqlDefaultGlobalAutoIncrement = 2;
inline constexpr uint8_t kSqlDefaultNewId = 6;
inline constexpr uint8_t kSqlDefaultNull = 7;
inline constexpr uint8_t kSqlDefaultLiteral = 255;

struct DsSqlColumn {
  DsSqlName name;
  bool has_type = false;
  uint8_t type = 0;  // type code, bit 7 nullable
  uint16_t width = 0;
  uint8_t default_kind = kSqlDefaultNone;
  std::string default_text;  // decoded literal, or the partition size of GLOBAL AUTOINCREMENT
};

struct DsSqlArticle {
  DsSqlName table;
  bool has_condition = false;
  std::string condition;  // source text of the row condition
  uint32_t condition_position = 0;
};

struct DsParsedStatement {
  uint8_t kind = 0;
  bool if_exists = false;
  bool if_not_exists = false;
  DsSqlName table;
  DsSqlName new_name;
  DsSqlName name_operand;  // column, constraint, option, user or file name
  bool has_value = false;
  std::string value;  // option value, password
  std::vector<DsSqlColumn> columns;
  std::vector<DsSqlIndex> constraints;
  std::optional<DsSqlIndex> index;
  std::vector<DsSqlArticle> articles;
  DsSqlName publication;
  std::vector<DsSqlName> publication_names;
  DsSqlName profile_name;
  bool has_profile_text = false;
  std::string profile_text;
  uint8_t alter_nullability = 0;  // bit 0 NULL asked, bit 1 NOT NULL asked
  bool has_sync_type = false;
  uint8_t sync_type = 0;
};

// Parses one statement into `out`. Returns 0 or the SQLCODE of the parse (recorded in the
// current SQLCA); `position` gets the error's byte offset.
int32_t DsReadStatement(std::string_view text, DsParsedStatement& out, uint32_t* position);
// The same from a statement parsed already.
void DsCopyParsedStatement(const SqlStatement& parsed, DsParsedStatement& out);

}  // namespace zm
