#pragma once

#include <memory>
#include <string>

#include "zmprov/query/prepare/statement_services.h"

namespace zm {

class DsCompiledStatement;
using DsCompiledPtr = std::unique_ptr<DsCompiledStatement, void (*)(DsCompiledStatement*)>;

// The statement layer's way into the query compiler: a new compiled-statement holder, the
// compile of a query, data change, LOAD or row filter parsed into the holder already
// (CompiledParse), and the reset of the run-time state before an execution. False with the error
// pending; `position` gets the error's offset in the text.
DsCompiledPtr NewCompiledStatement();
bool CompileParsedStatement(DsCompiledStatement& out, PrepareMode mode, uint32_t& position);
// The holder's own statement record, which its parse fills.
SqlStatement& CompiledParse(DsCompiledStatement& compiled);
void ResetCompiledRun(DsCompiledStatement& compiled);
std::string CompiledPlanText(const DsCompiledStatement& compiled);

}  // namespace zm
