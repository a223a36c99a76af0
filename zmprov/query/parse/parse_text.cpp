/*
 * Runs one parse from text to filled statement. DsParseText copies the text into the arena, starts
 * the lexer, runs the generated parser and turns its result codes into raised errors.
 * DsParseStatement wraps this with a context of its own and turns the unwinding into a return
 * code.
 */
#include "zmprov/query/parse/parse_text.h"

#include <cstring>

#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/value/sql_type.h"

namespace zm {

int DsRunParser(DsParseContext& context);

namespace {
constexpr int kParseRejected = 1;
constexpr int kParseStackExhausted = 2;
constexpr int32_t kParseStackFull = -685;
constexpr char kParseStackParam[] = "parse stack";
// Leaves room for the length and one byte more in 32 bits.
constexpr size_t kMaxTextLength = UINT32_MAX - 1;
}  // namespace

void DsParseText(DsParseContext& context, std::string_view text) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  if (text.size() > kMaxTextLength) {
    DsRaise(context, static_cast<int32_t>(SqlCode::kSyntaxError), 0);
  }
  SqlStatement& s = context.statement;
  // Offsets and token pointers refer to this copy, so the caller's buffer may go away after the
  // parse.
  s.text = context.arena.CopyText(text.data(), text.size());
  s.text_length = static_cast<uint32_t>(text.size());
  context.text = s.text;
  DsLexStart(context);
  const int result = DsRunParser(context);
  if (result == kParseRejected) {
    // context.token is the token the parser stopped at, so the error shows its text and position.
    DsRaiseAtToken(context, static_cast<int32_t>(SqlCode::kSyntaxError), context.token);
  }
  if (result == kParseStackExhausted) {
    DsRaise(context, kParseStackFull, context.token.offset, kParseStackParam,
            sizeof(kParseStackParam) - 1);
  }
  DsLexStart(context);
}

int32_t DsParseStatement(SqlStatement& statement, std::string_view text, std::string* param) {
  DsParseContext context(statement);
  try {
    DsParseText(context, text);
  } catch (const StatementUnwind& unwind) {
    if (param != nullptr) *param = context.error_param;
    // Set here as well, so the statement holds the code even if the unwinding did not start in
    // DsRaise.
    statement.sqlcode = unwind.sqlcode;
    return unwind.sqlcode;
  }
  if (param != nullptr) param->clear();
  return 0;
}

uint32_t DsHostVariableCount(const DsParseContext& context) {
  uint32_t count = 0;
  for (const DsHostVarEntry* e = context.host_vars; e != nullptr; e = e->next) ++count;
  return count;
}

}  // namespace zm
