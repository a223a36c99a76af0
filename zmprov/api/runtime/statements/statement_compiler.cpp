#include "zmprov/api/runtime/statements/compiled_statement.h"

namespace zm::runtime {
namespace {

StatementCompiler installed_compiler = nullptr;

}  // namespace

void SetStatementCompiler(StatementCompiler compiler) { installed_compiler = compiler; }
StatementCompiler InstalledStatementCompiler() { return installed_compiler; }

}  // namespace zm::runtime
