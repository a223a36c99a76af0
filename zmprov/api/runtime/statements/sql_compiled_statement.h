#pragma once

#include <memory>
#include <string_view>

#include "zmprov/api/runtime/statements/compiled_statement.h"

namespace zm::runtime {

// The SQL layer's statement record behind the runtime's statement interface. Null with the
// error raised when the text does not prepare.
std::unique_ptr<CompiledStatement> CompileSqlStatement(std::string_view text, uint8_t option);

}  // namespace zm::runtime
