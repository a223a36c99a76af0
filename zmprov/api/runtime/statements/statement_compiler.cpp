#include "zmprov/api/runtime/statements/compiled_statement.h"

#include "zmprov/api/runtime/statements/sql_compiled_statement.h"

namespace zm::runtime {

StatementCompiler InstalledStatementCompiler() { return CompileSqlStatement; }

}  // namespace zm::runtime
