#pragma once

#include <cstdint>
#include <string>

#include "zmprov/query/statement_tree/sql_statement.h"

namespace zm {

// One raw token of the lexer.
struct DsRawToken {
  uint8_t kind;
  const char* start;
  uint32_t length;          // quotes excluded
  uint32_t decoded_length;  // string literals
  uint32_t value;
};

// A token as the parser sees it (the value-stack entry of a shifted token).
struct DsToken {
  uint8_t kind;
  const char* start;
  uint32_t length;  // the decoded length for string literals
  uint32_t offset;  // of the first byte from the start of the statement text
  uint32_t value;
  uint32_t raw_length;  // quotes excluded, before decoding
};

// A host-variable marker; the list runs from the last marker to the first.
struct DsHostVarEntry {
  DsHostVarEntry* next;
  uint32_t offset;  // of the name in the statement text; 0 for ?
  uint32_t length;  // 0 for ?
};

// Statement-wide limits of the front end.
inline constexpr uint32_t kMaxTokenLength = 32752;
inline constexpr uint32_t kMaxNameLength = 128;
inline constexpr int kMaxHashSize = 32;
inline constexpr uint32_t kMaxErrorParam = 256;

// State of lexing and parsing one statement. The statement owns what is built; the context is
// a local of the caller and dies when the parse ends.
struct DsParseContext {
  explicit DsParseContext(SqlStatement& s);

  SqlStatement& statement;
  DsArena& arena;
  const char* text = nullptr;
  const char* pos = nullptr;
  const uint8_t* char_class;
  bool utf8;

  DsRawToken raw{};
  DsToken token{};
  DsHostVarEntry* host_vars = nullptr;

  // Grammar state.
  bool in_alter_table = false;
  // The column definition being parsed and what its attributes have said so far.
  DsColumnDef* column = nullptr;
  bool column_null_seen = false;
  bool column_null_written = false;
  bool column_key_seen = false;
  bool column_primary = false;
  bool column_default_seen = false;
  DsColumnDef* columns_tail = nullptr;
  DsIndexDef* constraints_tail = nullptr;
  bool has_constraint_name = false;
  DsName constraint_name{};

  std::string error_param;
};

// Records the status in the statement and unwinds to its recovery point.
[[noreturn]] void DsRaise(DsParseContext& context, int32_t sqlcode, uint32_t position,
                          const char* param = nullptr, uint32_t param_length = 0);
[[noreturn]] void DsRaiseAtToken(DsParseContext& context, int32_t sqlcode, const DsToken& token);

// Lexer.
void DsLexStart(DsParseContext& context);
uint8_t DsLexToken(DsParseContext& context);
// The next token for the parser, multi-word keywords and named host variables merged.
void DsNextToken(DsParseContext& context);
// Decodes literal content ('' and \xHH) into `destination`; returns the decoded length.
uint32_t DsDecodeStringLiteral(const DsParseContext& context, char* destination, const char* source,
                               uint32_t length);
const char* DsSkipWhiteSpace(const DsParseContext& context, const char* position);
const char* DsStepChar(const DsParseContext& context, const char* position);

bool NamesEqualNoCase(const char* name1, uint32_t length1, const char* name2, uint32_t length2);

}  // namespace zm

namespace zm {

// Equal under the database collation, case ignored.
bool NamesEqualCollation(const char* name1, uint32_t length1, const char* name2, uint32_t length2);
// The input's marker name in the statement text equals the given name.
bool DsInputMatchesName(const DsExpr* input, const SqlStatement& statement, const char* name,
                        uint32_t length);

}  // namespace zm
