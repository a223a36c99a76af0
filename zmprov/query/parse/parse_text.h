#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zmprov/query/parse/parse_context.h"

namespace zm {

// Copies the text (up to its first NUL) into the statement's arena and parses it as one
// statement, filling the statement and the context. An error records the SQLCODE and error
// position in the statement and unwinds through RaiseAtStatement: the caller's recovery point
// catches it. Afterwards the lexer is started on the text again for later re-scans.
void DsParseText(DsParseContext& context, std::string_view text);

// Parses into `statement` and catches the unwinding: returns 0 or the SQLCODE; `param` receives
// the error parameter (the offending token's text) when given.
int32_t DsParseStatement(SqlStatement& statement, std::string_view text,
                         std::string* param = nullptr);

// The host-variable markers in order of appearance.
uint32_t DsHostVariableCount(const DsParseContext& context);

}  // namespace zm
