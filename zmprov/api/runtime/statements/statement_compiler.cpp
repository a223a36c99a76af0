#include "zmprov/api/runtime/statements/compiled_statement.h"

#include "zmprov/api/runtime/statements/sql_compiled_statement.h"

namespace zm::runtime {
namespace {

StatementCompiler installed_compiler = nullptr;

}  // namespace

void SetStatementCompiler(StatementCompiler compiler) { installed_compiler = compiler; }
StatementCompiler InstalledStatementCompiler() {
  return installed_compiler != nullptr ? installed_compiler : CompileSqlStatement;
}

}  // namespace zm::runtime
