#include "zmprov/query/prepare/compiled_bridge.h"

#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/operators/dfo_operator.h"

namespace zm {

// Queries and data changes need the query compiler, which is not linked into this build yet.
DsCompiledPtr NewCompiledStatement() { return DsCompiledPtr(nullptr, nullptr); }

bool CompileStatementText(std::string_view, DsCompiledStatement&, PrepareMode, uint32_t&) {
  SetError(SqlCode::kStatementInvalid);
  return false;
}

void ResetCompiledRun(DsCompiledStatement&) {}

std::string CompiledPlanText(const DsCompiledStatement&) { return DsDfoPlanString(nullptr); }

}  // namespace zm
